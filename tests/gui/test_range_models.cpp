// The range and slider models: tolerance, clamping, rounding on read and the order of what they announce.
#include "RangeModel.h"
#include "SliderModel.h"

#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Events = std::vector<std::string>;

// Records the notify notifiers of a model by name, in order.
class Recorder : public QObject {
public:
    // Events land in the order of the emissions, since model and recorder live on one thread and
    // the connections are direct. With this as the receiver, a connection ends when either side is
    // destroyed.
    template <typename Model>
    void follow(Model* model, std::vector<std::pair<void (Model::*)(), std::string>> notifiers) {
        // The init-capture copies the name into the lambda, because the list of notifiers is gone
        // when follow() returns.
        for (auto& [signal, name] : notifiers) connect(model, signal, this, [this, name = name] { events.push_back(name); });
    }
    // Empties the record while reading it, so each check sees just what was announced since the
    // previous take().
    Events take() { return std::exchange(events, {}); }
    Events events;
};

// The recorder is a child of the model and is deleted with it: callers use the pointer while the
// model lives and don't delete it.
Recorder* record(Gui::RangeModel* model) {
    auto* recorder = new Recorder;
    recorder->setParent(model);
    recorder->follow<Gui::RangeModel>(model, {{&Gui::RangeModel::leftValueChanged, "left"},
                                              {&Gui::RangeModel::rightValueChanged, "right"},
                                              {&Gui::RangeModel::setChanged, "set"}});
    return recorder;
}

TEST(RangeModel, StartsOnTheFullSpan) {
    Gui::RangeModel range(0, 100, true, false);
    EXPECT_EQ(range.leftValue(), 0);
    EXPECT_EQ(range.rightValue(), 100);
    EXPECT_FALSE(range.set());
    EXPECT_TRUE(range.maxDefined());
    // Each bound is an optional: a handle still resting on its end yields no value, rather than 0
    // or 100.
    const auto bounds = range.bounds();
    EXPECT_FALSE(bounds.first);
    EXPECT_FALSE(bounds.second);
}

// All steps run on one model, so each row starts from what the row before it left behind;
// reordering rows changes the expected events.
TEST(RangeModel, WholeNumberHandlesMoveBeyondTheToleranceAndReadRoundedOutwards) {
    struct Step {
        const char* what;
        bool left;
        double value;
        Events events;
        double readBack;
    };
    // The distance is measured from the stored value, not the one read back. From 10, 10.05 is
    // 0.05 away and ignored; 10.4 is 0.4 away, so it is stored and announced although it still
    // reads 10. Left is held at the minimum only, right at the maximum only.
    const std::vector<Step> steps = {
        {"left to 10", true, 10, {"left", "set"}, 10},
        {"left within 0.1", true, 10.05, {}, 10},
        {"left 10.4 reads down", true, 10.4, {"left", "set"}, 10},
        {"right 89.2 reads up", false, 89.2, {"right", "set"}, 90},
        {"right past max is clamped", false, 150, {"right", "set"}, 100},
        {"left past max is kept", true, 150, {"left", "set"}, 150},
        {"left below min: the test comes before clamping", true, -5, {"left", "set"}, 0},
        {"left -5 again: stored 0 is 5 away", true, -5, {"left", "set"}, 0},
    };
    Gui::RangeModel range(0, 100, false, false);
    Recorder* recorder = record(&range);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.left) {
            range.setLeftValue(step.value);
            EXPECT_EQ(range.leftValue(), step.readBack);
        } else {
            range.setRightValue(step.value);
            EXPECT_EQ(range.rightValue(), step.readBack);
        }
        // An empty list is an expectation too: the step must have announced nothing.
        EXPECT_EQ(recorder->take(), step.events);
    }
}

TEST(RangeModel, DecimalHandlesReadTwoDecimalsWithAFinerTolerance) {
    Gui::RangeModel range(0, 1, true, true);
    Recorder* recorder = record(&range);
    range.setLeftValue(0.1234);
    EXPECT_DOUBLE_EQ(range.leftValue(), 0.12);
    // The record is taken after both calls, so a single left/set pair shows that the second one
    // was silent.
    range.setLeftValue(0.1239);  // 0.0005 away
    EXPECT_EQ(recorder->take(), (Events{"left", "set"}));
    range.setRightValue(0.5678);
    EXPECT_DOUBLE_EQ(range.rightValue(), 0.57);
}

// Unlike the single setters above, -5 first becomes 0, which equals the stored value, so nothing
// is announced; likewise 130 becomes 100. When both handles move, each is followed by its own
// "set".
TEST(RangeModel, SetValuesTestsAfterClamping) {
    Gui::RangeModel range(0, 100, false, false);
    Recorder* recorder = record(&range);
    range.setValues(-5, 100);
    EXPECT_EQ(recorder->take(), Events{});
    range.setValues(20, 130);
    EXPECT_EQ(recorder->take(), (Events{"left", "set"}));
    range.setValues(20, 60);
    EXPECT_EQ(recorder->take(), (Events{"right", "set"}));
    EXPECT_EQ(range.rightValue(), 60);
    range.setValues(0, 100);
    EXPECT_EQ(recorder->take(), (Events{"left", "set", "right", "set"}));
}

TEST(RangeModel, SetFollowsTheFirstRealMoveAndResetAlwaysAnnouncesAll) {
    Gui::RangeModel range(0, 100, false, false);
    Recorder* recorder = record(&range);
    range.reset();
    EXPECT_EQ(recorder->take(), (Events{"left", "right", "set"}));
    // 0.05 from the end is within the tolerance, so the range still counts as untouched.
    range.setRightValue(99.95);
    EXPECT_FALSE(range.set());
    range.setRightValue(80);
    EXPECT_TRUE(range.set());
    range.reset();
    EXPECT_FALSE(range.set());
    EXPECT_EQ(range.rightValue(), 100);
    range.setLeftValue(1);
    EXPECT_TRUE(range.set());
}

TEST(RangeModel, BoundsNeedAMoveOfMoreThanHalfAUnit) {
    struct Case {
        double left, right;
        bool lower, upper;
    };
    // Distances from the ends: 0.4 and 0.3 give no bound, 0.6 on either side (0.6 or 99.4) gives
    // one.
    const Case cases[] = {{0.4, 99.7, false, false}, {0.6, 99.7, true, false}, {0.4, 99.4, false, true}, {30, 70, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ".." << c.right);
        Gui::RangeModel range(0, 100, false, true);
        range.setValues(c.left, c.right);
        const auto bounds = range.bounds();
        // Asserted, not expected: the optionals are dereferenced below, and an empty one must stop
        // the test first.
        ASSERT_EQ(bounds.first.has_value(), c.lower);
        ASSERT_EQ(bounds.second.has_value(), c.upper);
        // A bound carries the value as it was set, 0.6 and not a whole number.
        if (c.lower) EXPECT_DOUBLE_EQ(*bounds.first, c.left);
        if (c.upper) EXPECT_DOUBLE_EQ(*bounds.second, c.right);
    }
}

TEST(SliderModel, NarrowedLimitsPullTheValueInButSetValueDoesNotClamp) {
    Gui::SliderModel slider(0, 10, 8);
    // Declared after the slider, so it is destroyed first and needs no parent.
    Recorder recorder;
    recorder.follow<Gui::SliderModel>(&slider, {{&Gui::SliderModel::minChanged, "min"},
                                                {&Gui::SliderModel::maxChanged, "max"},
                                                {&Gui::SliderModel::valueChanged, "value"}});
    // The value 8 is above the new limit and is pulled to 5; the limit is announced before the
    // value.
    slider.setMax(5);
    EXPECT_EQ(recorder.take(), (Events{"max", "value"}));
    EXPECT_EQ(slider.value(), 5);
    slider.setMax(5.05);
    EXPECT_EQ(recorder.take(), Events{});
    // Widening the limit leaves the value at 5, hence no "value".
    slider.setMax(7);
    EXPECT_EQ(recorder.take(), Events{"max"});
    slider.setMin(6);
    EXPECT_EQ(recorder.take(), (Events{"min", "value"}));
    EXPECT_EQ(slider.value(), 6);
    slider.setValue(20);
    EXPECT_EQ(slider.value(), 20);
    slider.setValue(20.05);
    EXPECT_EQ(recorder.take(), Events{"value"});
    // The value 20 lies above the maximum of 7, yet moving the minimum down does not pull it in.
    slider.setMin(-3);
    EXPECT_EQ(recorder.take(), Events{"min"});
}

}  // namespace
