// The notify list: what every change announces, before and after it happens.
#include "NotifyList.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>

using Base::ListChangedSignalArgs;
using Base::NotifyList;
using Items = NotifyList::Items;

namespace {

QSharedPointer<QObject> named(const QString& name) {
    auto object = QSharedPointer<QObject>::create();
    object->setObjectName(name);
    return object;
}

// Joins the names without a separator, so order, count and identity show in one comparison: items
// a, b and c give "abc", no items give "". No item may be null, since each is dereferenced.
QString namesOf(const Items& items) {
    QString names;
    for (const auto& item : items) names += item->objectName();
    return names;
}

QString namesOf(const NotifyList& list) {
    return namesOf(list.items());
}

// One emission as a receiver connected directly sees it.
struct Seen {
    // A copy, so the test can read the arguments after the emission has ended.
    ListChangedSignalArgs args;
    QString content;  // the list's content during the emission
};

// Connects without a receiver object, so the slots run directly inside the emission and namesOf
// reads the list at that very moment. They write to this object through captured references, so it
// must stay where it was built, and the list must emit nothing once it is gone.
struct Recorder {
    QList<Seen> before, after;
    explicit Recorder(NotifyList& list) {
        QObject::connect(&list, &NotifyList::listAboutToBeChanged,
                         [&](const ListChangedSignalArgs& a) { before << Seen{a, namesOf(list)}; });
        QObject::connect(&list, &NotifyList::listChanged,
                         [&](const ListChangedSignalArgs& a) { after << Seen{a, namesOf(list)}; });
    }
};

// [a, b, c] plus two spare items d and e.
struct Abc {
    QSharedPointer<QObject> a = named("a"), b = named("b"), c = named("c"), d = named("d"),
                            e = named("e");
    NotifyList list;
    // Filled before a Recorder can connect, so this append is in no recording.
    Abc() { list.append(Items{a, b, c}); }
};

}  // namespace

// One expected announcement. index is where a new item ends up, and for Move and Swap targetIndex
// is where it came from: move(0, 2) on abc gives 2 and 0 with content bca. Replace names the same
// position twice. Add has no targetIndex and Remove no index, which reads -1. Reset has -1 for
// both, though it still lists the old items.
struct ChangeCase {
    const char* name;
    std::function<void(Abc&)> run;
    ListChangedSignalArgs::Action action;
    int index;
    int targetIndex;
    QString newItems;
    QString oldItems;
    QString after;
};

TEST(NotifyList, EveryChangeAnnouncesItselfTwice) {
    const ChangeCase cases[] = {
        {"append", [](Abc& t) { t.list.append(t.d); }, ListChangedSignalArgs::Add, 3, -1, "d", "", "abcd"},
        {"append list", [](Abc& t) { t.list.append(Items{t.d, t.e}); }, ListChangedSignalArgs::Add, 3, -1, "de", "", "abcde"},
        {"prepend", [](Abc& t) { t.list.prepend(t.d); }, ListChangedSignalArgs::Add, 0, -1, "d", "", "dabc"},
        {"prepend list", [](Abc& t) { t.list.prepend(Items{t.d, t.e}); }, ListChangedSignalArgs::Add, 0, -1, "de", "", "deabc"},
        {"insert middle", [](Abc& t) { t.list.insert(1, t.d); }, ListChangedSignalArgs::Add, 1, -1, "d", "", "adbc"},
        {"insert at end", [](Abc& t) { t.list.insert(3, t.d); }, ListChangedSignalArgs::Add, 3, -1, "d", "", "abcd"},
        {"replace", [](Abc& t) { t.list.replace(1, t.d); }, ListChangedSignalArgs::Replace, 1, 1, "d", "b", "adc"},
        {"removeAt", [](Abc& t) { t.list.removeAt(1); }, ListChangedSignalArgs::Remove, -1, 1, "", "b", "ac"},
        {"erase", [](Abc& t) { t.list.erase(t.list.begin() + 2); }, ListChangedSignalArgs::Remove, -1, 2, "", "c", "ab"},
        {"move down", [](Abc& t) { t.list.move(0, 2); }, ListChangedSignalArgs::Move, 2, 0, "a", "a", "bca"},
        {"move up", [](Abc& t) { t.list.move(2, 0); }, ListChangedSignalArgs::Move, 0, 2, "c", "c", "cab"},
        {"swap", [](Abc& t) { t.list.swap(0, 2); }, ListChangedSignalArgs::Swap, 2, 0, "a", "c", "cba"},
        {"clear", [](Abc& t) { t.list.clear(); }, ListChangedSignalArgs::Reset, -1, -1, "", "abc", ""},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.name);
        Abc t;
        Recorder seen(t.list);
        expected.run(t);
        // Fatal checks, because the lines below read element 0.
        ASSERT_EQ(seen.before.count(), 1);
        ASSERT_EQ(seen.after.count(), 1);
        // The first signal has to come while the list is still untouched, the second once the
        // change is complete.
        EXPECT_EQ(seen.before[0].content, "abc");
        EXPECT_EQ(seen.after[0].content, expected.after);
        // Both emissions must carry the same arguments; only the list's content may differ between
        // them.
        for (const auto& emission : {seen.before[0], seen.after[0]}) {
            const auto& args = emission.args;
            EXPECT_EQ(args.sender(), &t.list);
            EXPECT_EQ(args.action(), expected.action);
            EXPECT_EQ(args.index(), expected.index);
            EXPECT_EQ(args.targetIndex(), expected.targetIndex);
            EXPECT_EQ(namesOf(args.newItems()), expected.newItems);
            EXPECT_EQ(namesOf(args.oldItems()), expected.oldItems);
        }
    }
}

// Out-of-range positions are ignored (checked before the list is read), as are changes that
// change nothing.
TEST(NotifyList, ChangesThatChangeNothingEmitNothing) {
    // The list holds three items, so positions 0 to 2 exist. insert also takes 3, which appends,
    // so it is tried with 4; for move, swap, replace and removeAt 3 is already out of range.
    const std::pair<const char*, std::function<void(Abc&)>> cases[] = {
        {"append empty", [](Abc& t) { t.list.append(Items()); }},
        {"prepend empty", [](Abc& t) { t.list.prepend(Items()); }},
        {"move 2 to 2", [](Abc& t) { t.list.move(2, 2); }},
        {"move -1 to 0", [](Abc& t) { t.list.move(-1, 0); }},
        {"move 0 to count", [](Abc& t) { t.list.move(0, 3); }},
        {"swap 1 with 1", [](Abc& t) { t.list.swap(1, 1); }},
        {"swap 0 with count", [](Abc& t) { t.list.swap(0, 3); }},
        {"swap -1 with 0", [](Abc& t) { t.list.swap(-1, 0); }},
        {"replace -1", [](Abc& t) { t.list.replace(-1, t.d); }},
        {"replace count", [](Abc& t) { t.list.replace(3, t.d); }},
        {"removeAt -1", [](Abc& t) { t.list.removeAt(-1); }},
        {"removeAt count", [](Abc& t) { t.list.removeAt(3); }},
        {"insert -1", [](Abc& t) { t.list.insert(-1, t.d); }},
        {"insert past count", [](Abc& t) { t.list.insert(4, t.d); }},
        {"erase end", [](Abc& t) { EXPECT_EQ(t.list.erase(t.list.end()), t.list.end()); }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        Abc t;
        Recorder seen(t.list);
        run(t);
        EXPECT_TRUE(seen.before.isEmpty());
        EXPECT_TRUE(seen.after.isEmpty());
        EXPECT_EQ(namesOf(t.list), "abc");
    }

    // Clearing announces a Reset only when there is something to remove, and Abc starts with three
    // items, so this needs a list of its own.
    NotifyList empty;
    Recorder seen(empty);
    empty.clear();
    EXPECT_TRUE(seen.before.isEmpty() && seen.after.isEmpty());
}

TEST(NotifyList, EraseReturnsTheFollowingItem) {
    Abc t;
    auto next = t.list.erase(t.list.begin());
    ASSERT_NE(next, t.list.end());
    EXPECT_EQ(*next, t.b);
    // The list is now b, c, so begin() + 1 is c and nothing follows it. begin() is asked for again
    // because the erase may have invalidated earlier iterators.
    next = t.list.erase(t.list.begin() + 1);
    EXPECT_EQ(next, t.list.end());
    EXPECT_EQ(namesOf(t.list), "b");
}

TEST(NotifyList, Queries) {
    Abc t;
    EXPECT_EQ(t.list.count(), 3);
    EXPECT_FALSE(t.list.isEmpty());
    EXPECT_EQ(t.list.at(1), t.b);
    EXPECT_TRUE(t.list.at(-1).isNull());
    EXPECT_TRUE(t.list.at(3).isNull());
    EXPECT_EQ(t.list.indexOf(t.c.data()), 2);
    EXPECT_EQ(t.list.indexOf(t.d), -1);
    // a stands at 0, before the start of this search, so it is not found. The negative start below
    // finds it, as a search of the whole list would.
    EXPECT_EQ(t.list.indexOf(t.a, 1), -1);
    EXPECT_EQ(t.list.indexOf(t.a, -5), 0);

    t.list.append(t.a);  // the same object twice: the first position at or after from
    // The list is a, b, c, a: starting at 1 passes over the first a and reaches the one at 3.
    EXPECT_EQ(t.list.indexOf(t.a, 1), 3);
}

TEST(NotifyList, RemovedItemLivesAsLongAsTheArguments) {
    NotifyList list;
    QPointer<QObject> b;
    {
        // item leaves scope with this block, so afterwards the list holds the only strong
        // reference to b.
        auto item = named("b");
        b = item.data();
        list.append(Items{named("a"), item, named("c")});
    }
    QList<ListChangedSignalArgs> kept;
    auto connection = QObject::connect(&list, &NotifyList::listChanged,
                                       [&](const ListChangedSignalArgs& args) { kept << args; });
    // The list lets go of b here; from now on only the copied arguments in kept hold it.
    list.removeAt(1);
    ASSERT_EQ(kept.count(), 1);
    EXPECT_EQ(kept[0].index(), -1);
    EXPECT_EQ(kept[0].targetIndex(), 1);
    ASSERT_FALSE(b.isNull());
    EXPECT_EQ(namesOf(kept[0].oldItems()), "b");
    // Drops the last reference, which deletes the object at once and sets the QPointer to null.
    kept.clear();
    EXPECT_TRUE(b.isNull());
    QObject::disconnect(connection);
}

TEST(NotifyList, DestructionEmitsNothingAndReleasesItems) {
    QPointer<QObject> a;
    bool emitted = false;
    {
        NotifyList list;
        auto item = named("a");
        a = item.data();
        list.append(item);
        // Connected after the append, so only an emission during destruction could set the flag.
        QObject::connect(&list, &NotifyList::listAboutToBeChanged, [&] { emitted = true; });
        QObject::connect(&list, &NotifyList::listChanged, [&] { emitted = true; });
    }
    EXPECT_FALSE(emitted);
    // The local item was declared after the list and so went first; the list then held the last
    // reference, and its destruction released it.
    EXPECT_TRUE(a.isNull());
}
