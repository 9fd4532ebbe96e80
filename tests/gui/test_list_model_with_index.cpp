// The choice-list model (what each change announces, in order), the About description and the toolkit's meta types.
#include "About.h"
#include "ComboBoxItemData.h"
#include "GuiMetaTypes.h"
#include "ListModelWithIndex.h"

#include <QCoreApplication>
#include <QDate>
#include <QMetaType>
#include <QSignalSpy>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every signal of a model, in the order emitted; indexChanged carries its argument.
class Recorder : public QObject {
public:
    explicit Recorder(Gui::ListModelWithIndex* model) {
        connect(model, &Gui::ListModelWithIndex::indexChanged, this,
                [this](int previous) { events.push_back("indexChanged(" + std::to_string(previous) + ")"); });
        connect(model, &Gui::ListModelWithIndex::valueChanged, this, [this] { events.push_back("valueChanged"); });
        connect(model, &Gui::ListModelWithIndex::listChanged, this, [this] { events.push_back("listChanged"); });
        connect(model, &Gui::ListModelWithIndex::variantListChanged, this,
                [this] { events.push_back("variantListChanged"); });
    }
    std::vector<std::string> take() { return std::exchange(events, {}); }
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST(ListModelWithIndex, StartsWithNothingChosen) {
    Gui::ListModelWithIndex model({1, 2, 3});
    EXPECT_EQ(model.index(), -1);
    EXPECT_FALSE(model.value().isValid());
    EXPECT_EQ(model.list(), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(model.variantList(), (QVariantList{1, 2, 3}));
    EXPECT_FALSE(Gui::ListModelWithIndex().value().isValid());
}

TEST(ListModelWithIndex, SetIndexAnnouncesOnlyRealMovesWithinTheList) {
    struct Step {
        int index;
        Events events;
        int after;
    };
    const std::vector<Step> steps = {
        {0, {"indexChanged(-1)", "valueChanged"}, 0},
        {0, {}, 0},  // the current index again
        {3, {}, 0},  // past the end
        {-2, {}, 0},
        {1, {"indexChanged(0)", "valueChanged"}, 1},
        {-1, {"indexChanged(1)", "valueChanged"}, -1},
        {2, {"indexChanged(-1)", "valueChanged"}, 2},
    };
    Gui::ListModelWithIndex model({"a", "b", "c"});
    Recorder recorder(&model);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.index);
        model.setIndex(step.index);
        EXPECT_EQ(recorder.take(), step.events);
        EXPECT_EQ(model.index(), step.after);
    }
    EXPECT_EQ(model.value(), QVariant("c"));
    // The QML write path.
    EXPECT_TRUE(model.setProperty("index", 0));
    EXPECT_EQ(recorder.take(), (Events{"indexChanged(2)", "valueChanged"}));
}

TEST(ListModelWithIndex, SetVariantListAnnouncesADifferentListAndMovesToTheFirstEntry) {
    Gui::ListModelWithIndex model({"a", "b", "c"});
    model.setIndex(2);
    Recorder recorder(&model);

    model.setVariantList({"a", "b", "c"});  // equal
    model.setVariantList(model.variantList());  // shared
    EXPECT_EQ(recorder.take(), Events{});

    model.setVariantList({"x", "y"});
    EXPECT_EQ(recorder.take(), (Events{"listChanged", "variantListChanged", "indexChanged(2)", "valueChanged"}));
    EXPECT_EQ(model.index(), 0);
    EXPECT_EQ(model.value(), QVariant("x"));

    // Same shape, index already 0: only the list is announced.
    model.setVariantList({"p", "q"});
    EXPECT_EQ(recorder.take(), (Events{"listChanged", "variantListChanged"}));

    model.setVariantList({});
    EXPECT_EQ(recorder.take(), (Events{"listChanged", "variantListChanged", "indexChanged(0)", "valueChanged"}));
    EXPECT_EQ(model.index(), -1);
    EXPECT_FALSE(model.value().isValid());
}

TEST(ListModelWithIndex, ListShowsTheTextsOfComboBoxEntries) {
    Gui::ComboBoxItemData mp3;
    mp3.text = QStringLiteral("MP3 audio");
    mp3.value = 1;
    Gui::ComboBoxItemData ogg;
    ogg.text = QStringLiteral("OGG audio");
    ogg.value = 3;
    EXPECT_TRUE(ogg.primaryFlag);
    EXPECT_FALSE(ogg.secondaryFlag);
    Gui::ListModelWithIndex model({QVariant::fromValue(mp3), QVariant::fromValue(ogg)});
    EXPECT_EQ(model.list(), (QStringList{"MP3 audio", "OGG audio"}));
    model.setIndex(1);
    EXPECT_EQ(model.value().value<Gui::ComboBoxItemData>().value, QVariant(3));
}

TEST(About, DescribesTheApplicationWithTheStageAfterTheVersion) {
    QCoreApplication::setApplicationName(QStringLiteral("Tralume"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    QCoreApplication::setOrganizationName(QStringLiteral("Tralume Team"));
    EXPECT_EQ(Gui::About().version(), QStringLiteral("1.2.3"));
    const Gui::About beta(QStringLiteral("beta"));
    EXPECT_EQ(beta.version(), QStringLiteral("1.2.3 beta"));
    EXPECT_EQ(beta.name(), QStringLiteral("Tralume"));
    EXPECT_EQ(beta.company(), QStringLiteral("Tralume Team"));
    EXPECT_EQ(beta.years(), QString::number(QDate::currentDate().year()));
    // Through the gadget's meta-object, as QML reads it.
    const QMetaObject& meta = Gui::About::staticMetaObject;
    EXPECT_EQ(meta.property(meta.indexOfProperty("version")).readOnGadget(&beta).toString(), QStringLiteral("1.2.3 beta"));
    EXPECT_EQ(meta.property(meta.indexOfProperty("stage")).readOnGadget(&beta).toString(), QStringLiteral("beta"));
}

// The start-up routine ran with the application object: every name is known, the typedef
// names stand for the types they name, and an entry converts to its text.
TEST(GuiMetaTypes, AreKnownFromTheStartWithTheirNames) {
    const char* const names[] = {"Gui::About",          "AdvancedFilters *",        "BasicFilters *",
                                 "Gui::Filter *",       "Gui::FilterDescription",   "Gui::ListModelWithIndex *",
                                 "Gui::RangeSliderModel", "Gui::SliderModel *",     "Gui::Sorter *",
                                 "Gui::SortFilterModel *", "Gui::Translator *",     "Gui::ComboBoxItemData",
                                 "Base::ListChangedSignalArgs"};
    for (const char* name : names) EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    EXPECT_EQ(QMetaType::type("BasicFilters *"), QMetaType::type("QSortFilterProxyModel*"));
    EXPECT_EQ(QMetaType::type("Gui::Filter *"), QMetaType::type("Gui::SwitchFilter*"));
    EXPECT_EQ(QMetaType::type("Gui::RangeSliderModel"), QMetaType::type("Gui::RangeModel*"));

    Gui::ComboBoxItemData entry;
    entry.text = QStringLiteral("High");
    EXPECT_EQ(QVariant::fromValue(entry).toString(), QStringLiteral("High"));
    // Installing again changes nothing.
    const int id = QMetaType::type("Gui::About");
    Gui::registerGuiMetaTypesStartup();
    EXPECT_EQ(QMetaType::type("Gui::About"), id);
}

}  // namespace
