// The mappings between a 0..100 scale and a value range: values at both ends, inversion and when a change is announced.
#include "RangeFunction.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LinearFunc, MapsAndReversesWithoutClamping) {
    Gui::Qml::LinearFunc f(10, 20);
    EXPECT_DOUBLE_EQ(f.map(50), 15);
    EXPECT_DOUBLE_EQ(f.reverse(15), 50);
    EXPECT_DOUBLE_EQ(f.map(150), 25);
    QSignalSpy aChanged(&f, &Gui::Qml::LinearFunc::aChanged);
    f.setA(10);
    EXPECT_EQ(aChanged.count(), 0);
    f.setA(0);
    EXPECT_EQ(aChanged.count(), 1);
    EXPECT_DOUBLE_EQ(f.map(50), 10);
    // Equal ends: floating-point division by zero, no exception.
    Gui::Qml::LinearFunc flat;
    EXPECT_TRUE(std::isnan(flat.reverse(0)));
    EXPECT_TRUE(std::isinf(flat.reverse(1)));
}

TEST(SlowGrowthHyperbole, PassesThroughBothEndsAndInvertsItself) {
    Gui::Qml::SlowGrowthHyperbole f(0, 100, 0.01);
    EXPECT_NEAR(f.map(0), 0, 1e-9);
    EXPECT_NEAR(f.map(50), 27.64, 0.005);
    EXPECT_NEAR(f.map(100), 100, 1e-9);
    EXPECT_NEAR(f.reverse(f.map(30)), 30, 1e-9);

    QSignalSpy cChanged(&f, &Gui::Qml::SlowGrowthHyperbole::cChanged);
    f.setC(0.01);
    EXPECT_EQ(cChanged.count(), 0);
    f.setC(1);
    EXPECT_EQ(cChanged.count(), 1);
    EXPECT_NEAR(f.map(50), 0.97, 0.005);
    EXPECT_NEAR(f.map(100), 100, 1e-9);

    // Moving an end recomputes the curve through the new end.
    f.setB(200);
    EXPECT_NEAR(f.map(100), 200, 1e-9);
    EXPECT_NEAR(f.reverse(f.map(70)), 70, 1e-9);
}

TEST(SlowGrowthHyperbole, EqualEndsGiveNoNumber) {
    Gui::Qml::SlowGrowthHyperbole f;
    EXPECT_FALSE(std::isfinite(f.map(50)));
    f.setB(10);
    EXPECT_NEAR(f.map(100), 10, 1e-9);
}

}  // namespace
