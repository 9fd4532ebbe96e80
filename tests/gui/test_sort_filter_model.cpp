// The sort and filter proxy over a real notify-list model: switch filters combined with AND, sorters, sort order, the filter groups and reset to the neutral state.
#include "SortFilterModel.h"

#include "base/NotifyList.h"
#include "base/NotifyListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the model tester reports. The notify-list model gives an invalid index the flag
// "enabled" on purpose; the tester's check of that is not counted.
QStringList testerFailures;
// A Qt message handler is a plain function with no context argument, so what it collects and the
// handler it replaces are kept at namespace scope.
QtMessageHandler previousHandler = nullptr;

// Takes the model tester's messages out of the log and keeps them for TearDown(); messages of
// other categories go on to the handler installed before.
void collectTesterFailures(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (qstrcmp(context.category, "qt.modeltest") == 0) {
        if (!message.contains(QLatin1String("flags == Qt::ItemIsDropEnabled"))) testerFailures << message;
        return;
    }
    previousHandler(type, context, message);
}

using Gui::SortFilterModel;
using Gui::Sorter;
using Gui::SwitchFilter;

// Gives -1 for a null object, so a predicate such as "size at least 20" turns it down without
// dereferencing it. An object without the property gives 0.
int sizeOf(QObject* object) { return object ? object->property("size").toInt() : -1; }

// A filter of another kind than the switch, for the advanced group.
class RangeFilter : public Gui::Filter {
public:
    using Gui::Filter::Filter;
    // The fixed answers make this filter inert: it is never enabled, accepts every object and has
    // no state to store, so adding it cannot change the shown rows.
    QString type() const override { return QStringLiteral("rangefilter"); }
    bool isEnabled() const override { return false; }
    bool accept(QObject*) const override { return true; }
    void reset() override {}
    StateValues stateValues() const override { return {}; }
};

// Source rows "a".."e" with sizes; the proxy, its model tester and a record of its signals.
class SortFilterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The sizes run in neither source nor name order, so sorting by size (b 10, d 20, a 30, e
        // 40, c 50) cannot be mistaken for an unsorted view.
        const std::vector<std::pair<const char*, int>> rows = {{"a", 30}, {"b", 10}, {"c", 50}, {"d", 20}, {"e", 40}};
        for (const auto& [name, size] : rows) {
            auto object = QSharedPointer<QObject>::create();
            object->setObjectName(QString::fromLatin1(name));
            // A dynamic property, which sizeOf() reads back by the same name.
            object->setProperty("size", size);
            list.append(object);
        }
        model.setSourceModel(&source);
        // The list outlives the fixture, so what an earlier test left must go before this one
        // collects.
        testerFailures.clear();
        // Installed before the tester is made, because the tester already checks the model in its
        // constructor.
        previousHandler = qInstallMessageHandler(collectTesterFailures);
        // In Warning mode the tester logs a failed check instead of aborting, which is what lets
        // the handler collect it.
        tester = std::make_unique<QAbstractItemModelTester>(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
        const std::vector<std::pair<void (SortFilterModel::*)(), std::string>> notifiers = {
            {&SortFilterModel::selectedSorterIndexChanged, "sorterIndex"},
            {&SortFilterModel::sortOrderChanged, "order"},
            {&SortFilterModel::filtersChanged, "filters"},
            {&SortFilterModel::filtersCountChanged, "filtersCount"},
            {&SortFilterModel::sortersCountChanged, "sortersCount"}};
        // Connected last, after the source model is set, so events starts empty in each test.
        for (const auto& [signal, name] : notifiers)
            QObject::connect(&model, signal, &model, [this, name = name] { events.push_back(name); });
    }

    // The tester goes first, while its messages are still caught; then the old handler returns,
    // and only then are the collected failures judged.
    void TearDown() override {
        tester.reset();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(testerFailures.isEmpty()) << testerFailures.join('\n').toStdString();
    }

    // The shown rows' names, in order.
    std::string rows() const {
        // Names are one letter long, so the string shows both which rows pass and their order:
        // "bdaec" is five rows.
        std::string out;
        for (int row = 0; row < model.rowCount(); ++row)
            out += model.index(row, 0).data(Base::NotifyListModel::ObjectRole).value<QObject*>()->objectName().toStdString();
        return out;
    }

    // The caller shares ownership with the returned pointer, so a filter can still be switched
    // after the model has dropped it. Without a key the filter has no state values.
    QSharedPointer<SwitchFilter> addSwitch(const QString& name, SwitchFilter::Predicate predicate,
                                           const QString& key = QString()) {
        auto filter = QSharedPointer<SwitchFilter>::create(name, std::move(predicate), key);
        model.addFilter(filter);
        return filter;
    }

    // Sorter 0 by name, sorter 1 by size, sorter 2 by size downwards.
    void addSorters() {
        // Only this sorter has a key, 7; with either of the others selected the model's key reads
        // -1.
        model.addSorter(QSharedPointer<Sorter>::create(
            "name", [](QObject* l, QObject* r) { return l->objectName() < r->objectName(); }, 7));
        model.addSorter(QSharedPointer<Sorter>::create("size", [](QObject* l, QObject* r) { return sizeOf(l) < sizeOf(r); }));
        // The comparison itself is reversed, so in ascending order this sorter puts the largest
        // first, and descending order turns it back to smallest first.
        model.addSorter(QSharedPointer<Sorter>::create("size down", [](QObject* l, QObject* r) { return sizeOf(l) > sizeOf(r); }));
    }

    std::vector<std::string> take() { return std::exchange(events, {}); }

    // Declaration order matters: the source points at the list, and the proxy and its tester build
    // on the source, so destruction in reverse keeps each alive as long as its user.
    Base::NotifyList list;
    Base::NotifyListModel source{&list};
    SortFilterModel model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(SortFilterFixture, AFreshModelShowsEveryRowInSourceOrder) {
    EXPECT_EQ(rows(), "abcde");
    // No sorter is selected at the start, which differs from the state after reset(), where sorter
    // 0 is.
    EXPECT_EQ(model.selectedSorterIndex(), -1);
    EXPECT_EQ(model.sortOrder(), Qt::AscendingOrder);
    EXPECT_FALSE(model.resetAvailable());
    EXPECT_EQ(model.selectedSorterKey(), -1);
}

TEST_F(SortFilterFixture, EnabledSwitchFiltersCombineWithAndAndDisabledOnesAreNeverAsked) {
    // Counts the calls of the predicate, to show that reading the rows does not consult a disabled
    // filter.
    int asked = 0;
    auto big = addSwitch("big", [&asked](QObject* o) { ++asked; return sizeOf(o) >= 20; });
    auto notC = addSwitch("not c", [](QObject* o) { return o && o->objectName() != "c"; });
    EXPECT_EQ(take(), (Events{"filtersCount", "filters", "filtersCount", "filters"}));
    EXPECT_EQ(model.filtersCount(), 2);
    EXPECT_EQ(rows(), "abcde");
    EXPECT_EQ(asked, 0);

    QSignalSpy filterChanged(big.data(), &Gui::Filter::filterChanged);
    big->setEnabled(true);
    EXPECT_EQ(filterChanged.count(), 1);
    EXPECT_EQ(take(), Events{"filters"});
    // Only b, with size 10, falls below 20.
    EXPECT_EQ(rows(), "acde");
    EXPECT_EQ(model.filtersEnabledCount(), 1);

    // Enabled through the property system this time, which must have the same effect as the
    // setter.
    notC->setProperty("enabled", true);
    EXPECT_EQ(rows(), "ade");
    EXPECT_EQ(model.filtersEnabledCount(), 2);
    EXPECT_TRUE(model.resetAvailable());

    big->setEnabled(true);  // unchanged
    // This one event belongs to enabling "not c" above; the repeated setEnabled(true) adds none.
    EXPECT_EQ(take(), Events{"filters"});

    // A removed filter no longer reaches the model.
    model.removeFilter(0);
    // Index 0 is "big", the first one added. With it gone b comes back, and c stays hidden by the
    // other filter.
    EXPECT_EQ(take(), (Events{"filtersCount", "filters"}));
    EXPECT_EQ(model.filtersEnabledCount(), 1);
    EXPECT_EQ(rows(), "abde");
    // The local pointer keeps the filter alive, so this is a real change of its state that the
    // model must no longer announce.
    big->setEnabled(false);
    EXPECT_EQ(take(), Events{});
}

TEST_F(SortFilterFixture, TheSelectedSorterOrdersRowsInTheChosenOrder) {
    addSorters();
    EXPECT_EQ(model.sortersCount(), 3);
    take();

    model.setSelectedSorterIndex(1);
    // A new sorter or order also announces "filters", after its own signal.
    EXPECT_EQ(take(), (Events{"sorterIndex", "filters"}));
    EXPECT_EQ(rows(), "bdaec");
    EXPECT_TRUE(model.resetAvailable());
    EXPECT_EQ(model.selectedSorterKey(), -1);  // sorter 1 has no key

    model.setSortOrder(Qt::DescendingOrder);
    EXPECT_EQ(take(), (Events{"order", "filters"}));
    EXPECT_EQ(rows(), "ceadb");
    model.setSortOrder(Qt::DescendingOrder);
    EXPECT_EQ(take(), Events{});

    model.setSortOrder(Qt::AscendingOrder);
    model.setSelectedSorterIndex(0);
    EXPECT_EQ(rows(), "abcde");
    EXPECT_EQ(model.selectedSorterKey(), 7);
    // Sorter 0 ascending is neutral even though sorters exist.
    EXPECT_FALSE(model.resetAvailable());
    take();

    // With sorter 0 selected, neither call announces anything: asking for -1 does not undo the
    // selection, and 0 is then no change.
    model.setSelectedSorterIndex(-1);
    model.setSelectedSorterIndex(0);
    EXPECT_EQ(take(), Events{});

    // Past the last sorter: stored, rows in source order.
    model.setSelectedSorterIndex(2);
    // Sorter 2 in ascending order gives c 50, e 40, a 30, d 20, b 10.
    EXPECT_EQ(rows(), "ceadb");
    model.setSelectedSorterIndex(5);
    EXPECT_EQ(model.selectedSorterIndex(), 5);
    EXPECT_EQ(rows(), "abcde");
    EXPECT_EQ(model.selectedSorterKey(), -1);

    // The source changing under a sorted view.
    model.setSelectedSorterIndex(1);
    // Size 5 is the smallest, so the row appended last in the source is shown first.
    auto object = QSharedPointer<QObject>::create();
    object->setObjectName("f");
    object->setProperty("size", 5);
    list.append(object);
    EXPECT_EQ(rows(), "fbdaec");
    // Index 0 counts in the source list: it removes a, not f, which the sorted view shows first.
    list.removeAt(0);
    EXPECT_EQ(rows(), "fbdec");
}

TEST_F(SortFilterFixture, ResetAvailableLeavesTheNeutralStateForAnyOneChange) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas below capture nothing and get the
        // model and filter as arguments.
        void (*change)(SortFilterModel&, SwitchFilter&);
    };
    const Case cases[] = {
        {"neutral", [](SortFilterModel& m, SwitchFilter&) { m.setSelectedSorterIndex(0); }},
        {"one filter on", [](SortFilterModel& m, SwitchFilter& f) { m.setSelectedSorterIndex(0); f.setEnabled(true); }},
        {"sorter 1", [](SortFilterModel& m, SwitchFilter&) { m.setSelectedSorterIndex(1); }},
        {"descending", [](SortFilterModel& m, SwitchFilter&) { m.setSelectedSorterIndex(0); m.setSortOrder(Qt::DescendingOrder); }},
    };
    addSorters();
    auto filter = addSwitch("big", [](QObject* o) { return sizeOf(o) >= 20; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the neutral state, so just its own change can make a reset
        // available.
        model.reset();
        c.change(model, *filter);
        // Compared as a std::string, since comparing two char pointers would compare addresses.
        EXPECT_EQ(model.resetAvailable(), std::string(c.what) != "neutral");
        EXPECT_EQ(model.property("resetAvailable").toBool(), model.resetAvailable());
    }
}

TEST_F(SortFilterFixture, ResetReturnsToTheNeutralStateAnnouncingEachChangeOnce) {
    addSorters();
    auto filter = addSwitch("big", [](QObject* o) { return sizeOf(o) >= 20; }, "big");
    EXPECT_EQ(filter->stateValues(), (Gui::Filter::StateValues{{"big", "false"}}));
    filter->setEnabled(true);
    EXPECT_EQ(filter->stateValues(), (Gui::Filter::StateValues{{"big", "true"}}));
    model.setSelectedSorterIndex(2);
    model.setSortOrder(Qt::DescendingOrder);
    // The filter drops b. Sorter 2 alone would give c, e, a, d; the descending order reverses that
    // to d, a, e, c.
    EXPECT_EQ(rows(), "daec");
    take();

    model.reset();
    // The filters are reset first, then the sorter, then the order. The first "filters" comes from
    // the switch, the other two accompany the sorter and the order.
    EXPECT_EQ(take(), (Events{"filters", "sorterIndex", "filters", "order", "filters"}));
    EXPECT_FALSE(filter->isEnabled());
    EXPECT_EQ(filter->stateValues(), (Gui::Filter::StateValues{{"big", "false"}}));
    EXPECT_EQ(model.selectedSorterIndex(), 0);
    EXPECT_EQ(model.sortOrder(), Qt::AscendingOrder);
    EXPECT_EQ(rows(), "abcde");

    // Everything is neutral already, so a second reset must stay silent.
    model.reset();
    EXPECT_EQ(take(), Events{});
}

TEST_F(SortFilterFixture, ResetOfAFreshModelSelectsSorterZero) {
    addSorters();
    take();
    // Called by name, as QML would. The result of the invocation is not checked here: the events
    // below prove that reset() ran.
    QMetaObject::invokeMethod(&model, "reset");
    // Going from -1 to 0 counts as a change although both show the rows in the same order here.
    EXPECT_EQ(take(), (Events{"sorterIndex", "filters"}));
    EXPECT_EQ(model.selectedSorterIndex(), 0);
    EXPECT_EQ(rows(), "abcde");
}

TEST_F(SortFilterFixture, TheGroupsSplitFiltersBySwitchType) {
    auto keyless = addSwitch("small", [](QObject* o) { return sizeOf(o) < 20; });
    EXPECT_TRUE(keyless->stateValues().isEmpty());
    auto range = QSharedPointer<RangeFilter>::create("size range");
    range->setDescription("Size", "Between two sizes");
    model.addFilter(range);
    addSwitch("big", [](QObject* o) { return sizeOf(o) >= 20; });

    auto names = [](QAbstractItemModel* group) {
        QStringList out;
        for (int row = 0; row < group->rowCount(); ++row)
            out << group->index(row, 0).data(Base::NotifyListModel::ObjectRole).value<QObject*>()->property("name").toString();
        return out;
    };
    // Within a group the filters keep the order they were added in; the range filter added between
    // these two leaves no gap.
    EXPECT_EQ(names(model.filters()), (QStringList{"small", "big"}));
    EXPECT_EQ(names(model.advancedFilters()), (QStringList{"size range"}));
    EXPECT_TRUE(range->hasDescription());
    EXPECT_FALSE(keyless->hasDescription());
    EXPECT_EQ(range->property("description").value<Gui::FilterDescription>().text, QStringLiteral("Between two sizes"));
    auto sorter = QSharedPointer<Sorter>::create("size", [](QObject* l, QObject* r) { return sizeOf(l) < sizeOf(r); });
    EXPECT_FALSE(sorter->property("hasDescription").toBool());
    sorter->setDescription("Size", "Smallest first");
    EXPECT_EQ(sorter->property("description").value<Gui::SorterDescription>().title, QStringLiteral("Size"));
    QSignalSpy sorterChanged(sorter.data(), &Sorter::sorterChanged);
    // Enabled twice, by property and by setter: only the first is a change, so one signal is
    // expected.
    sorter->setProperty("enabled", true);
    sorter->setEnabled(true);
    EXPECT_EQ(sorterChanged.count(), 1);
    // Read through the meta-object as QML reads them.
    EXPECT_EQ(model.property("filters").value<QObject*>(), model.filters());
    EXPECT_EQ(model.property("advancedFilters").value<QObject*>(), model.advancedFilters());
}

}  // namespace
