// The offer dialog: its texts, the requirement block in light and dark palettes, the buttons'
// signals, and release notes from the feed that read and fetch nothing.
#include "UpdateView.h"
#include "update_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTextEdit>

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

}  // namespace
