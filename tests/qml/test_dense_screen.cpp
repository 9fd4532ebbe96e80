// Tinted icons on a dense screen (this test runs with a scale factor of 1.5): the painted picture
// has the pixels of the one the plain image chose, its "@2x" twin, and is not scaled again.
#include "GuiQmlTypes.h"

#include "qml_scene.h"

#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace tralume::test;

TEST(DenseScreen, TintedIconsTakeTheTwinsPixelsAsThePlainOnes) {
    Gui::registerGuiQmlTypesStartup();
    qml_window_scene view(R"(
import QtQuick 2.15
import corvane.gui 1.1 as Gui
Item {
    width: 100
    height: 100
    Gui.ColoredImage { objectName: "plain"; source: "qrc:/image/bin.png" }
    Gui.ColoredImage { objectName: "tinted"; x: 50; source: "qrc:/image/bin.png"; color: "red" }
}
)");
    ASSERT_TRUE(view.ready()) << view.errors.toStdString();
    ASSERT_GT(view.window.effectiveDevicePixelRatio(), 1.0) << "QT_SCALE_FACTOR is not set";
    ASSERT_LT(view.window.effectiveDevicePixelRatio(), 2.0);
    // The shown image of each: its pixel size and its size on screen.
    auto shown = [&](const char* name) {
        QQuickItem* holder = view.item(QString::fromLatin1(name));
        QQuickItem* found = nullptr;
        if (holder)
            settle([&] {
                for (QQuickItem* child : holder->childItems())
                    if (child->inherits("QQuickImage") && child->isVisible() && child->property("status").toInt() == 1)
                        found = child;
                return found != nullptr;
            });
        return found;
    };
    QQuickItem* plain = shown("plain");
    QQuickItem* tinted = shown("tinted");
    ASSERT_TRUE(plain && tinted);
    EXPECT_EQ(plain->property("sourceSize").toSize(), QSize(32, 32)) << "the twin of a 16-px icon";
    EXPECT_EQ(tinted->property("sourceSize").toSize(), plain->property("sourceSize").toSize());
    EXPECT_EQ(view.item(QStringLiteral("tinted"))->size(), view.item(QStringLiteral("plain"))->size());
    EXPECT_EQ(view.item(QStringLiteral("plain"))->size(), QSizeF(16, 16));
}
