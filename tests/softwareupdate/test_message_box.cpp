// The updater's information box and the once-only centring of its dialogs.
#include "CenterInActiveWindowOnce.h"
#include "MessageBox.h"
#include "update_test_support.h"

#include <QMainWindow>
#include <QVariant>
#include <QWidget>

using namespace tralume::test;

namespace {

// Runs the updater's message box and its centring helper against real widgets. For the box, a
// modal_answerer set up before the blocking call supplies the answer and records what was shown,
// so one call yields both a result and a box to inspect. For centring, a single dialog goes
// through successive calls, and its dynamic property carries the once-only state between them.
TEST(MessageBox, ButtonsAndAnswers) {
    const struct {
        const char* what;
        QString action;
        int press;
        QStringList buttons;
        int result;
    } cases[] = {
        {"OK alone", {}, 0, {"OK"}, 0},
        {"the action", "View Site", 0, {"View Site", "Close"}, 0},
        {"Close", "View Site", 1, {"View Site", "Close"}, 1},
        {"no button", "View Site", -1, {"View Site", "Close"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        modal_answerer answer(c.press);
        EXPECT_EQ(SoftwareUpdate::messageBox("Main text", "Details", c.action), c.result);
        ASSERT_EQ(answer.boxes.size(), 1u);
        EXPECT_EQ(answer.boxes[0].title, QStringLiteral("Software Update"));
        EXPECT_EQ(answer.boxes[0].text, QStringLiteral("Main text"));
        EXPECT_EQ(answer.boxes[0].informative, QStringLiteral("Details"));
        QStringList buttons = answer.boxes[0].buttons;
        // Button order depends on the platform's dialog layout, so both lists are sorted and only
        // the set of labels counts.
        std::sort(buttons.begin(), buttons.end());
        QStringList expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(buttons, expected);
    }
}

TEST(CenterOnce, MovesOnlyTheFirstTime) {
    QWidget dialog;
    // No window of the program: nothing to centre on.
    SoftwareUpdate::centerInActiveWindowOnce(&dialog);
    // An invalid variant means the property was never set, so a call that found no window has not
    // used up the one centring.
    EXPECT_FALSE(dialog.property("isCenteredInActiveWindow").isValid());

    QMainWindow main;
    main.setGeometry(100, 100, 800, 600);
    main.show();
    dialog.resize(200, 100);
    SoftwareUpdate::centerInActiveWindowOnce(&dialog);
    EXPECT_EQ(dialog.property("isCenteredInActiveWindow"), QVariant(true));
    const QPoint placed = dialog.pos();
    dialog.move(0, 0);
    SoftwareUpdate::centerInActiveWindowOnce(&dialog);
    EXPECT_EQ(dialog.pos(), QPoint(0, 0));
    // Guards the check above: had centring itself given (0, 0), a repeated move would go
    // unnoticed.
    EXPECT_NE(placed, QPoint(0, 0));
}

}  // namespace
