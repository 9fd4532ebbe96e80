#pragma once
// Observable ordered list of shared QObjects: every change is announced before and after it
// happens, with arguments that say exactly what changes.
#include "SignalArgs.h"

#include <QList>
#include <QObject>
#include <QSharedPointer>

namespace Base {

class ListChangedSignalArgs : public SignalArgs {
public:
    enum Action { None = 0, Add = 1, Replace = 2, Remove = 3, Move = 4, Swap = 5, Reset = 6 };

    using Items = QList<QSharedPointer<QObject>>;

    ListChangedSignalArgs(QObject* sender = nullptr, Action action = None, int index = -1,
                          const Items& newItems = Items(), int targetIndex = -1,
                          const Items& oldItems = Items())
        : SignalArgs(sender), action_(action), index_(index), targetIndex_(targetIndex),
          newItems_(newItems), oldItems_(oldItems) {}

    Action action() const { return static_cast<Action>(action_); }
    // Where newItems stand after the change.
    int index() const { return index_; }
    // The second position of the change (the removed, moved-from or swapped-with position).
    int targetIndex() const { return targetIndex_; }
    Items newItems() const { return newItems_; }
    // Holding the arguments keeps these alive, so receivers can still use removed items.
    Items oldItems() const { return oldItems_; }

private:
    int action_;
    int index_;
    int targetIndex_;
    Items newItems_;
    Items oldItems_;
};

class NotifyList : public QObject {
    Q_OBJECT
public:
    using Item = QSharedPointer<QObject>;
    using Items = ListChangedSignalArgs::Items;
    using const_iterator = Items::const_iterator;

    explicit NotifyList(QObject* parent = nullptr);
    ~NotifyList() override;

    // Null when index is out of range.
    Item at(int index) const;
    // First position at or after from holding the same object; -1 when none. A negative
    // from counts as 0.
    int indexOf(const QObject* object, int from = 0) const;
    int indexOf(const Item& item, int from = 0) const;
    int count() const { return items_.count(); }
    bool isEmpty() const { return items_.isEmpty(); }

    // Read-only view of the items, for iteration and erase().
    const_iterator begin() const { return items_.constBegin(); }
    const_iterator end() const { return items_.constEnd(); }
    // A copy of the items.
    Items items() const { return items_; }

    void append(const Item& item);
    void append(const Items& items);
    void prepend(const Item& item);
    void prepend(const Items& items);
    // Out-of-range positions are ignored: the list stays as it is and nothing is emitted.
    void insert(int index, const Item& item);
    void replace(int index, const Item& item);
    void removeAt(int index);
    // Returns the iterator to the item that followed the removed one.
    const_iterator erase(const_iterator position);
    void move(int from, int to);
    void swap(int i, int j);
    void clear();

signals:
    void listChanged(Base::ListChangedSignalArgs args);
    void listAboutToBeChanged(Base::ListChangedSignalArgs args);

private:
    bool validIndex(int index) const { return index >= 0 && index < items_.count(); }
    template <typename Change>
    void change(const ListChangedSignalArgs& args, Change&& apply);

    Items items_;
};

}  // namespace Base

Q_DECLARE_METATYPE(Base::ListChangedSignalArgs)
Q_DECLARE_METATYPE(Base::ListChangedSignalArgs::Action)
