// The offer dialog: its texts, the requirement block in light and dark palettes, the buttons'
// signals, and release notes from the feed that read and fetch nothing and stay bounded.
#include "UpdateView.h"
#include "update_test_support.h"

#include "hang_guard.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

using SoftwareUpdate::Patch;
using SoftwareUpdate::UpdateView;
using namespace tralume::test;

namespace {

Patch patch(bool manual = false) {
    Patch p;
    p.version = QStringLiteral("2.1.0.300");
    p.manual = manual;
    p.link = QStringLiteral("https://example.test/download");
    p.descriptions = QStringList{QStringLiteral("<b>first</b>"), QStringLiteral("<i>second</i>")};
    return p;
}

TEST(UpdateView, Texts) {
    UpdateView view("Tralume", "2.0.5.100", patch());
    EXPECT_EQ(view.findChild<QLabel*>("titleLabel")->text(), QStringLiteral("A new version of Tralume is available!"));
    EXPECT_EQ(view.findChild<QLabel*>("descriptionLabel")->text(),
              QStringLiteral("Tralume 2.1 is now available\u2014you have 2.0.5. Would you like to download it now?"));
    EXPECT_EQ(view.findChild<QPushButton*>("actionButton")->text(), QStringLiteral(" Install Update "));
    EXPECT_EQ(view.findChild<QPushButton*>("skipButton")->text(), QStringLiteral(" Skip This Version "));
    EXPECT_EQ(view.findChild<QPushButton*>("laterButton")->text(), QStringLiteral(" Remind Me Later "));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Software Update"));
    const QString notes = view.findChild<QTextEdit*>("releaseNotes")->toPlainText();
    EXPECT_TRUE(notes.contains("first") && notes.contains("second"));
    EXPECT_NE(view.autoUpdateBox(), nullptr);
    EXPECT_NE(view.autoUpdateSpacer(), nullptr);
}

TEST(UpdateView, Buttons) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        UpdateView view("Tralume", "1.0", patch(manual));
        QSignalSpy install(&view, &UpdateView::installSelected);
        QSignalSpy skip(&view, &UpdateView::skipSelected);
        QSignalSpy later(&view, &UpdateView::laterSelected);
        auto* action = view.findChild<QPushButton*>("actionButton");
        EXPECT_EQ(action->text(), manual ? QStringLiteral(" Download Update ") : QStringLiteral(" Install Update "));
        action->click();
        ASSERT_EQ(install.count(), 1);
        EXPECT_EQ(install[0][0].toBool(), manual);
        EXPECT_EQ(install[0][1].toString(), QStringLiteral("https://example.test/download"));
        view.findChild<QPushButton*>("skipButton")->click();
        view.findChild<QPushButton*>("laterButton")->click();
        EXPECT_EQ(skip.count(), 1);
        EXPECT_EQ(later.count(), 1);
    }
}

TEST(UpdateView, RequirementColours) {
    const QPalette original = QApplication::palette();
    const struct {
        int lightness;
        const char* block;
        const char* rule;
    } cases[] = {{99, "#00040e", "#000f2b"}, {100, "#fffbf1", "#fff0d4"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lightness);
        QPalette palette = original;
        palette.setColor(QPalette::Window, QColor::fromHsl(0, 0, c.lightness));
        QApplication::setPalette(palette);
        Patch p = patch();
        p.minimumSystemVersion = QStringLiteral("10.0");
        UpdateView view("Tralume", "1.0", p);
        const QString html = view.findChild<QTextEdit*>("releaseNotes")->toHtml().toLower();
        EXPECT_TRUE(html.contains(c.block)) << html.toStdString();
        EXPECT_TRUE(html.contains(c.rule));
        EXPECT_TRUE(view.findChild<QTextEdit*>("releaseNotes")->toPlainText().contains("Requires Windows 10.0 or higher"));
    }
    QApplication::setPalette(original);
    UpdateView plain("Tralume", "1.0", patch());
    EXPECT_FALSE(plain.findChild<QTextEdit*>("releaseNotes")->toPlainText().contains("Requires"));
}

TEST(UpdateView, NotesReadNothing) {
    temp_folder folder;
    const QString png = QString::fromStdString(folder / "picture.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(png));
    const QUrl local = QUrl::fromLocalFile(png);
    Patch p = patch();
    p.descriptions = QStringList{QStringLiteral("<img src=\"%1\"><a href=\"https://example.test/\">site</a>"
                                                "<img src=\"file:///dev/zero\">")
                                     .arg(local.toString())};
    url_recorder urls;
    UpdateView view("Tralume", "1.0", p);
    view.show();
    auto* notes = view.findChild<QTextEdit*>("releaseNotes");
    (void)view.grab();
    EXPECT_FALSE(notes->document()->resource(QTextDocument::ImageResource, local).isValid());
    EXPECT_FALSE(notes->document()->resource(QTextDocument::ImageResource, QUrl("file:///dev/zero")).isValid());
    EXPECT_FALSE(notes->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse));
    EXPECT_TRUE(urls.opened.isEmpty());
}

// Notes whose tables nest deeply or whose text runs long are shown as their plain text (cut to
// the bound), laid out at once; notes within the bounds keep their markup.
TEST(UpdateView, NotesStayWithinTheBoundsOfOutsideRichText) {
    const QString table = QStringLiteral("<table><tr><td>"), tableEnd = QStringLiteral("</td></tr></table>");
    struct Case {
        const char* what;
        QStringList descriptions;
        bool tables;      // the notes keep their tables
        QString text;     // found in the notes
    };
    const Case cases[] = {
        {"22 nested tables", {table.repeated(22) + QStringLiteral("deep") + tableEnd.repeated(22)}, false,
         QStringLiteral("deep")},
        {"a word of 1 MB", {QString(1 << 20, QLatin1Char('w'))}, false, QString(100, QLatin1Char('w'))},
        {"two entries of 2,500 characters", {QString(2500, QLatin1Char('a')), QString(2500, QLatin1Char('b'))}, false,
         QStringLiteral("a\n")},
        {"two levels in each of two entries", {table.repeated(2) + QStringLiteral("c") + tableEnd.repeated(2),
                                               table.repeated(2) + QStringLiteral("d") + tableEnd.repeated(2)},
         true, QStringLiteral("d")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Patch p = patch();
        p.descriptions = c.descriptions;
        tralume::test::hang_guard guard(std::string("showing the notes with ") + c.what, std::chrono::seconds(5));
        UpdateView view("Tralume", "1.0", p);
        view.show();
        (void)view.grab();
        const QTextDocument* notes = view.findChild<QTextEdit*>("releaseNotes")->document();
        EXPECT_EQ(!notes->rootFrame()->childFrames().isEmpty(), c.tables);
        EXPECT_TRUE(notes->toPlainText().contains(c.text));
        // 4,000 characters, an ellipsis where the text was cut and the end of the document.
        EXPECT_LE(notes->characterCount(), 4002);
    }
}

}  // namespace
