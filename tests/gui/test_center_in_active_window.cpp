// Centring a Widgets dialog over the window the user works in: a widget window, a focused QML
// view, or none at all.
#include "CenterInActiveWindow.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QPoint centredAt(const QRect& target, const QSize& size) {
    return target.center() - QPoint(size.width() / 2, size.height() / 2);
}

// A dialog not laid out yet: its size hint and its current size differ.
struct Box : QDialog {
    Box() { resize(90, 70); }
    QSize sizeHint() const override { return {200, 100}; }
};

}  // namespace

TEST(CenterInActiveWindow, CentresOverTheActiveMainWindow) {
    QMainWindow main;
    main.setGeometry(100, 80, 400, 300);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main, 60000));
    for (bool useSizeHint : {true, false}) {
        Box box;
        const QSize size = useSizeHint ? QSize(200, 100) : box.frameGeometry().size();
        EXPECT_TRUE(Gui::centerInActiveWindow(&box, useSizeHint));
        EXPECT_EQ(box.pos(), centredAt(main.frameGeometry(), size)) << "size hint " << useSizeHint;
    }
}

TEST(CenterInActiveWindow, CentresOverTheFocusedQmlView) {
    QQuickView view;
    view.setGeometry(300, 200, 240, 160);
    view.show();
    view.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view, 60000));
    ASSERT_EQ(QApplication::activeWindow(), nullptr) << "no widget window is active";
    Box box;
    EXPECT_TRUE(Gui::centerInActiveWindow(&box, true));
    EXPECT_EQ(box.pos(), centredAt(view.frameGeometry(), QSize(200, 100)));
}

TEST(CenterInActiveWindow, WithoutAnyWindowNothingMoves) {
    Box box;
    box.move(7, 9);
    EXPECT_FALSE(Gui::centerInActiveWindow(&box, true));
    EXPECT_EQ(box.pos(), QPoint(7, 9));
}
