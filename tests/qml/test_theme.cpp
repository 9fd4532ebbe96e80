// The corvane.gui theme: default palette and text metrics without "themeContext", the context object's own with it.
#include "GuiQmlTypes.h"
#include "qstring_print.h"

#include "qml_scene.h"

#include <QColor>
#include <QPalette>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace tralume::test;

namespace {

// Checks the values that Gui.Theme hands out, first with no "themeContext" set and then with a
// context object that brings its own palette and metrics. This document holds the theme's two
// objects as properties of a plain object, from which the first test reads each value by name. The
// second test sets the context property before it loads a document that uses the theme, then
// follows the values into a label.
const char* const readTheme =
    "import QtQuick 2.15\nimport corvane.gui 1.0 as Gui\n"
    "QtObject {\n"
    " property QtObject palette: Gui.Theme.palette\n"
    " property QtObject metrics: Gui.Theme.textMetrics\n"
    "}";

class Theme : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Gui::registerGuiQmlTypesStartup(); }
    void SetUp() override { addBundleImportPaths(engine); }
    // A new engine for each test, so the context property set in one test cannot reach the
    // defaults checked in the other.
    QQmlEngine engine;
};

}  // namespace

TEST_F(Theme, WithoutContextTheDefaultsHold) {
    // Created before the document is loaded, so that warnings raised while loading and reading
    // count in the check at the end.
    qml_warnings warnings;
    QString errors;
    QScopedPointer<QObject> object(createQml(engine, readTheme, &errors));
    ASSERT_TRUE(object) << errors.toStdString();
    QObject* palette = object->property("palette").value<QObject*>();
    QObject* metrics = object->property("metrics").value<QObject*>();
    ASSERT_TRUE(palette && metrics);

    // The desktop's palette differs between machines, so colours that follow it are compared with
    // the running application's, not with fixed values.
    const QPalette system = QGuiApplication::palette();
    struct ColourCase {
        const char* name;
        QColor expected;
    };
    // The first three rows follow the system palette; the others are fixed and hold on light and
    // dark desktops alike.
    const ColourCase colours[] = {
        {"baseColor", system.color(QPalette::Active, QPalette::Base)},
        {"windowColor", system.color(QPalette::Active, QPalette::Window)},
        {"textColor", system.color(QPalette::Active, QPalette::WindowText)},
        {"errorColor", QColor("#FC461E")},
        {"fadeLightColor", QColor("#36384A")},
        {"linkColor", QColor("#4090db")},
        {"grayFixedBaseColor", QColor("#e9e9e9")},
        {"textSelectionColor", QColor("#ffffff")},
    };
    for (const ColourCase& c : colours)
        EXPECT_EQ(palette->property(c.name).value<QColor>(), c.expected) << c.name;

    // Derived colours follow the merge rule of the script.
    const QColor text = system.color(QPalette::Active, QPalette::WindowText);
    const QColor base = system.color(QPalette::Active, QPalette::Base);
    const QColor alternate = palette->property("alternateTextColor").value<QColor>();
    // Four parts text to six parts base: black text on a white base gives 0.6. The tolerance is a
    // little over one step of an 8-bit channel, 1/255 or about 0.004, so rounding does not fail
    // it.
    EXPECT_NEAR(alternate.redF(), text.redF() * 0.4 + base.redF() * 0.6, 0.005);
    EXPECT_NEAR(palette->property("delimiterColor").value<QColor>().alphaF(), 0.18, 0.005);
    // Any base other than pure white counts as dark, even a light grey one. A dark theme then
    // keeps the base as its muted colour, and a white one takes the fixed near-white.
    const bool dark = base != QColor("#ffffff");
    EXPECT_EQ(palette->property("darkTheme").toBool(), dark);
    EXPECT_EQ(palette->property("mutedBaseColor").value<QColor>(), dark ? base : QColor("#f7f7f8"));
    EXPECT_DOUBLE_EQ(palette->property("disabledOpacity").toDouble(), 0.4);
    EXPECT_DOUBLE_EQ(palette->property("iconOpacity").toDouble(), 0.6);

    struct MetricCase {
        const char* name;
        double expected;
    };
    // The weight is an enum value and is compared as a number like the sizes.
    const MetricCase sizes[] = {{"pixelSize", 8},     {"h1PixelSize", 18},  {"h2PixelSize", 14}, {"h3PixelSize", 14},
                                {"h4PixelSize", 14},  {"h1LineHeight", 24}, {"h2LineHeight", 20}, {"h4LineHeight", 20},
                                {"pixelSizeCorrection", 1}, {"fontWeightMedium", QFont::DemiBold}};
    for (const MetricCase& c : sizes) EXPECT_DOUBLE_EQ(metrics->property(c.name).toDouble(), c.expected) << c.name;
    // The height depends on the font in use, so only its being positive can be checked.
    EXPECT_GT(metrics->property("textHeight").toDouble(), 0);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.messages().join('\n').toStdString();
}

TEST_F(Theme, ContextObjectGivesPaletteAndMetrics) {
    QString errors;
    QScopedPointer<QObject> context(createQml(engine,
                                              "import QtQuick 2.15\nimport corvane.gui 1.0 as Gui\n"
                                              "QtObject {\n"
                                              " property QtObject palette: Gui.Palette { textColor: '#123456' }\n"
                                              " property QtObject textMetrics: Gui.TextMetrics { pixelSize: 11 }\n"
                                              "}",
                                              &errors));
    ASSERT_TRUE(context) << errors.toStdString();
    // The engine does not take ownership. The context is declared before the object that uses it,
    // so it is destroyed after that object.
    engine.rootContext()->setContextProperty(QStringLiteral("themeContext"), context.data());

    QScopedPointer<QObject> object(createQml(engine,
                                             "import QtQuick 2.15\nimport corvane.gui 1.1 as Gui\n"
                                             "Item {\n"
                                             " property QtObject palette: Gui.Theme.palette\n"
                                             " Gui.Label { objectName: 'label'; text: 'x' }\n"
                                             "}",
                                             &errors));
    ASSERT_TRUE(object) << errors.toStdString();
    // The pointers are compared: the theme passes on the context's own palette, not a copy with
    // equal colours.
    EXPECT_EQ(object->property("palette").value<QObject*>(), context->property("palette").value<QObject*>());
    auto* label = object->findChild<QObject*>(QStringLiteral("label"));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->property("color").value<QColor>(), QColor("#123456"));
    // The label takes 11 from the context, where the default is 8. The h1 size moves with it, from
    // 18 to 21, staying 10 above the base.
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 11);
    // A derived size follows the context's base size.
    EXPECT_EQ(context->property("textMetrics").value<QObject*>()->property("h1PixelSize").toInt(), 21);
}
