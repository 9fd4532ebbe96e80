/*
 * Edits an ordered list of shared objects and announces each edit twice, with equal arguments
 * before and after the content changes. An editing method first drops empty input and positions
 * out of range, then describes the edit from the still old content and hands it to change()
 * together with a lambda that performs it. The arguments hold shared pointers, so an object
 * leaving the list lives at least until the second signal has gone out.
 */
#include "NotifyList.h"

#include "BaseMetaTypes.h"

namespace {
// The constant exists for its initializer: the call runs during static initialization, and the
// comma then yields true.
const bool metaTypesInstalled = (Base::addBaseMetaTypesPreRoutine(), true);
}

namespace Base {

NotifyList::NotifyList(QObject* parent) : QObject(parent) {}

NotifyList::~NotifyList() = default;

NotifyList::Item NotifyList::at(int index) const {
    return validIndex(index) ? items_.at(index) : Item();
}

int NotifyList::indexOf(const QObject* object, int from) const {
    for (int i = qMax(from, 0); i < items_.count(); ++i) {
        if (items_.at(i).data() == object) return i;
    }
    return -1;
}

int NotifyList::indexOf(const Item& item, int from) const {
    return indexOf(item.data(), from);
}

// Both emissions carry equal arguments; receivers connected directly see the old content
// during the first and the new content during the second.
template <typename Change>
void NotifyList::change(const ListChangedSignalArgs& args, Change&& apply) {
    emit listAboutToBeChanged(args);
    apply();
    emit listChanged(args);
}

void NotifyList::append(const Item& item) {
    append(Items{item});
}

void NotifyList::append(const Items& items) {
    // An empty batch would announce an Add whose last row lies before its first.
    if (items.isEmpty()) return;
    // The count is read before the edit: two items added to three get index 3 and end up at 3 and
    // 4.
    change(ListChangedSignalArgs(this, ListChangedSignalArgs::Add, items_.count(), items),
           [&] { items_.append(items); });
}

void NotifyList::prepend(const Item& item) {
    insert(0, item);
}

void NotifyList::prepend(const Items& items) {
    if (items.isEmpty()) return;
    change(ListChangedSignalArgs(this, ListChangedSignalArgs::Add, 0, items),
           [&] { items_ = items + items_; });
}

void NotifyList::insert(int index, const Item& item) {
    // An index equal to the count is allowed and appends, so prepending to an empty list works
    // too.
    if (index < 0 || index > items_.count()) return;
    change(ListChangedSignalArgs(this, ListChangedSignalArgs::Add, index, Items{item}),
           [&] { items_.insert(index, item); });
}

void NotifyList::replace(int index, const Item& item) {
    if (!validIndex(index)) return;
    change(ListChangedSignalArgs(this, ListChangedSignalArgs::Replace, index, Items{item}, index,
                                 Items{items_.at(index)}),
           [&] { items_.replace(index, item); });
}

void NotifyList::removeAt(int index) {
    if (!validIndex(index)) return;
    change(ListChangedSignalArgs(this, ListChangedSignalArgs::Remove, -1, Items(), index,
                                 Items{items_.at(index)}),
           [&] { items_.removeAt(index); });
}

NotifyList::const_iterator NotifyList::erase(const_iterator position) {
    const int index = int(position - items_.constBegin());
    if (!validIndex(index)) return items_.constEnd();
    removeAt(index);
    // The removal may invalidate `position`, so the result is rebuilt from the index: erasing B
    // from [A, B, C] returns the iterator to C.
    return items_.constBegin() + index;
}

void NotifyList::move(int from, int to) {
    if (from == to || !validIndex(from) || !validIndex(to)) return;
    const Items moved{items_.at(from)};
    // Moving 0 to 2 in [A, B, C, D] announces index 2 and target 0, and leaves [B, C, A, D].
    change(ListChangedSignalArgs(this, ListChangedSignalArgs::Move, to, moved, from, moved),
           [&] { items_.move(from, to); });
}

void NotifyList::swap(int i, int j) {
    if (i == j || !validIndex(i) || !validIndex(j)) return;
    change(ListChangedSignalArgs(this, ListChangedSignalArgs::Swap, j, Items{items_.at(i)}, i,
                                 Items{items_.at(j)}),
           [&] { items_.swapItemsAt(i, j); });
}

void NotifyList::clear() {
    if (items_.isEmpty()) return;
    change(ListChangedSignalArgs(this, ListChangedSignalArgs::Reset, -1, Items(), -1, items_),
           [&] { items_.clear(); });
}

}  // namespace Base
