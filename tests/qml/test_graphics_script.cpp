// The colour helpers of the Graphics script on QML colours, as documents that import QtQuick call them.
#include "qml_scene.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>

using namespace tralume::test;

namespace {

// Runs expressions of the Graphics script in a real QML engine and compares what comes back with
// the values in the tables. Before each test the engine gets the import paths of the bundles; the
// helpers evaluate an expression in it, report any QML error as a failure and turn the result into
// a C++ value. Because the expression travels with its expected values, it can be named when a
// check fails.
class GraphicsScript : public ::testing::Test {
protected:
    void SetUp() override { addBundleImportPaths(engine); }

    QColor color(const char* expression) {
        QString errors;
        const QVariant value = evaluateQml(engine, QString::fromLatin1(expression), &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        // The type is checked before the conversion, since a QVariant also turns a text such as
        // "#ff0000" into a QColor: a function that gave text back would pass unnoticed.
        EXPECT_EQ(value.userType(), QMetaType::QColor) << expression << " gave " << value.typeName();
        return value.value<QColor>();
    }
    double number(const char* expression) {
        QString errors;
        const QVariant value = evaluateQml(engine, QString::fromLatin1(expression), &errors);
        EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
        return value.toDouble();
    }

    QQmlEngine engine;
};

// The tolerance is just over half a byte step (1/510 is about 0.00196): a channel rounded to the
// nearest byte passes, one a whole step (0.0039) away from the expected value fails.
void expectColor(const QColor& actual, double r, double g, double b, double a, const char* expression) {
    EXPECT_NEAR(actual.redF(), r, 0.002) << expression;
    EXPECT_NEAR(actual.greenF(), g, 0.002) << expression;
    EXPECT_NEAR(actual.blueF(), b, 0.002) << expression;
    EXPECT_NEAR(actual.alphaF(), a, 0.002) << expression;
}

}  // namespace

TEST_F(GraphicsScript, ColourFunctionsGiveColours) {
    struct Case {
        const char* expression;
        double r, g, b, a;
    };
    // The last argument of mergeColors is the share of the first colour, alpha included: 0.25 of
    // opaque red over clear blue gives red 0.25, blue 0.75 and alpha 0.25. Soft light of 0.2 with
    // 0.75 is 0.324, and 0.324 * 255 = 82.6 becomes 83; with half alpha it is the middle of 51 and
    // 83, so 67.
    const Case cases[] = {
        {"Graphics.mergeColors(Qt.rgba(1, 0, 0, 1), Qt.rgba(0, 0, 1, 0), 1)", 1, 0, 0, 1},
        {"Graphics.mergeColors(Qt.rgba(1, 0, 0, 1), Qt.rgba(0, 0, 1, 0), 0)", 0, 0, 1, 0},
        {"Graphics.mergeColors(Qt.rgba(1, 0, 0, 1), Qt.rgba(0, 0, 1, 0), 0.25)", 0.25, 0, 0.75, 0.25},
        // Colour texts become colours when they go through a color property first.
        {"Graphics.mergeColors(Qt.lighter('#000000', 1), Qt.darker('#ffffff', 1), 0.5)", 0.5, 0.5, 0.5, 1},
        {"Graphics.setAlpha(Qt.rgba(0.2, 0.4, 0.6, 1), 0.18)", 0.2, 0.4, 0.6, 0.18},
        // Opaque soft light: each channel is the blend rounded to a byte.
        {"Graphics.softLightBlend(Qt.rgba(0.2, 0.2, 0.2, 1), Qt.rgba(0.75, 0.75, 0.75, 1))", 83 / 255.0, 83 / 255.0,
         83 / 255.0, 1},
        // Half-transparent source over an opaque backdrop: half of each.
        {"Graphics.softLightBlend(Qt.rgba(0.2, 0.2, 0.2, 1), Qt.rgba(0.75, 0.75, 0.75, 0.5))", 67 / 255.0,
         67 / 255.0, 67 / 255.0, 1},
    };
    for (const Case& c : cases) expectColor(color(c.expression), c.r, c.g, c.b, c.a, c.expression);
}

TEST_F(GraphicsScript, ChannelFunctionsFollowTheirFormulas) {
    struct Case {
        const char* expression;
        double expected;
    };
    // A source under 0.5 darkens: 0.2 - 0.5 * 0.2 * 0.8 = 0.12. In alphaCompose the blended part
    // is rounded (30.4 gives 30) but the final sum is not: half of 100 plus half of 51 stays 75.5.
    const Case cases[] = {
        {"Graphics.colorBrightness(Qt.rgba(1, 1, 1, 1))", 1},
        {"Graphics.colorBrightness(Qt.rgba(0, 1, 0, 1))", 0.7152},
        {"Graphics.softLight(0.5, 0.5)", 0.5},
        {"Graphics.softLight(0.2, 0.25)", 0.12},
        {"Graphics.softLight(0.2, 0.75)", 0.324},
        {"Graphics.softLight(0.64, 1)", 0.8},
        {"Graphics.alphaCompose(1, 1, 1, 10, 20, 30.4)", 30},
        {"Graphics.alphaCompose(0, 0.5, 0.5, 100, 200.4, 50)", 200},
        {"Graphics.alphaCompose(1, 0.5, 1, 100, 0, 51)", 75.5},
    };
    for (const Case& c : cases) EXPECT_NEAR(number(c.expression), c.expected, 1e-9) << c.expression;
}

TEST_F(GraphicsScript, TwinNamesForBothPictureKinds) {
    QString errors;
    EXPECT_EQ(evaluateQml(engine, "Graphics.deviceDependentResource('qrc:/image/spinner.gif', 1.5)", &errors).toString(),
              "qrc:/image/spinner@2x.gif");
    EXPECT_EQ(evaluateQml(engine, "Graphics.deviceDependentResource('qrc:/image/spinner.gif', 1.0)", &errors).toString(),
              "qrc:/image/spinner.gif");
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
}
