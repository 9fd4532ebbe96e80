// The offer dialog: its texts, the requirement block in light and dark palettes, the buttons'
// signals, and release notes from the feed that read and fetch nothing, show every version's
// notes formatted and whole (references decoded, common markup read, table columns apart), stay
// bounded version by version and all together, and cost little when built to harm; the feed's
// system requirement shows as it is written, bounded alike.
#include "UpdateView.h"
#include "update_test_support.h"

#include "hang_guard.h"
#include "hostile_rich_text.h"
#include "resident_memory.h"
#include "thread_cpu_time.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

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

// The notes of one version as an appcast writes them: a heading and a list of seven changes,
// about 720 characters.
QString versionNotes(int minor) {
    QString notes = QStringLiteral("<h2>Version 1.%1</h2>\n<ul>\n").arg(minor);
    for (int i = 1; i <= 7; ++i)
        notes += QStringLiteral("  <li>Change %1 of version 1.%2: long files convert faster, use less memory and keep their tags</li>\n")
                     .arg(i)
                     .arg(minor);
    return notes + QStringLiteral("</ul>");
}

// The notes the dialog shows, once it has been shown and drawn (a hang stops the test), and the
// processor time that took.
struct shown_notes {
    explicit shown_notes(const QStringList& descriptions, const std::string& what,
                         const QString& minimumSystemVersion = QString()) {
        Patch p = patch();
        p.descriptions = descriptions;
        p.minimumSystemVersion = minimumSystemVersion;
        hang_guard guard("showing the notes with " + what, rich_text_hang_limit);
        const auto start = thread_cpu_time();
        view = std::make_unique<UpdateView>("Tralume", "1.0", p);
        view->show();
        (void)view->grab();
        spent = thread_cpu_time() - start;
        document = view->findChild<QTextEdit*>("releaseNotes")->document();
        text = document->toPlainText();
    }
    // The lists shown, and the blocks of text that stand in a table.
    int lists() const {
        QSet<QTextList*> found;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            if (block.textList()) found.insert(block.textList());
        return found.size();
    }
    bool inATable(const QString& text) const { return QTextCursor(document->find(text)).currentTable() != nullptr; }
    // The cells the document built: each table's rows times its columns.
    int cells() const { return cellsIn(document->rootFrame()); }
    static int cellsIn(const QTextFrame* frame) {
        int cells = 0;
        if (const auto* table = qobject_cast<const QTextTable*>(frame)) cells = table->rows() * table->columns();
        for (const QTextFrame* child : frame->childFrames()) cells += cellsIn(child);
        return cells;
    }
    // The least gap, in pixels of the laid out document, between the text of two neighbouring
    // cells of a row, over every table that holds text in two of them.
    qreal leastGapBetweenColumns() const {
        qreal least = std::numeric_limits<qreal>::max();
        for (const QTextFrame* frame : document->rootFrame()->childFrames()) {
            const auto* table = qobject_cast<const QTextTable*>(frame);
            if (!table) continue;
            for (int row = 0; row < table->rows(); ++row) {
                for (int column = 0; column + 1 < table->columns(); ++column) {
                    const auto left = textExtent(table->cellAt(row, column));
                    const auto right = textExtent(table->cellAt(row, column + 1));
                    if (left && right) least = std::min(least, right->first - left->second);
                }
            }
        }
        return least;
    }
    // Where the text of a cell starts and ends across the document, if it holds any.
    std::optional<std::pair<qreal, qreal>> textExtent(const QTextTableCell& cell) const {
        std::optional<std::pair<qreal, qreal>> extent;
        const QAbstractTextDocumentLayout* layout = document->documentLayout();
        for (QTextBlock block = document->findBlock(cell.firstPosition());
             block.isValid() && block.position() <= cell.lastPosition(); block = block.next()) {
            const QTextLayout* lines = block.layout();
            const qreal origin = layout->blockBoundingRect(block).left() - lines->boundingRect().left();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QRectF text = lines->lineAt(i).naturalTextRect().translated(origin, 0);
                if (text.width() <= 0) continue;
                extent = extent ? std::make_pair(std::min(extent->first, text.left()), std::max(extent->second, text.right()))
                                : std::make_pair(text.left(), text.right());
            }
        }
        return extent;
    }

    std::unique_ptr<UpdateView> view;
    const QTextDocument* document = nullptr;
    QString text;
    std::chrono::nanoseconds spent{};
};

// The notes of one version as appcasts write them: besides the heading and the list, a page's
// wrapper, German and French words written as references, a table with header cells, code,
// styled runs, a division, a smaller heading, a rule.
QString writtenVersionNotes(int minor) {
    QString notes = versionNotes(minor);
    switch (minor) {
    case 10:
        return QStringLiteral("<html><body>%1<p>Verbesserungen f&uuml;r gro&szlig;e Dateien &ndash; sch&ouml;n</p>"
                              "</body></html>")
            .arg(notes);
    case 8: return QStringLiteral("<div class=\"notes\">%1</div>").arg(notes);
    case 6:
        return notes + QStringLiteral("<table border=\"1\" cellpadding=\"4\"><thead><tr><th>Format</th><th>Before</th>"
                                      "<th>After</th></tr></thead><tbody><tr><td>MP3</td><td>12 s</td><td>8 s</td></tr>"
                                      "</tbody></table>");
    case 5: return notes.replace(QStringLiteral("h2>"), QStringLiteral("h4>"));
    case 4:
        return notes.replace(QStringLiteral("long files"),
                             QStringLiteral("<span style=\"color: #c00\">long files</span>"));
    case 3: return notes.replace(QStringLiteral("keep their tags"), QStringLiteral("keep <code>ID3v2.4</code> tags"));
    case 2: return notes + QStringLiteral("<hr>");
    case 1: return notes + QStringLiteral("<p><font color=\"gray\">Caf&eacute; &agrave; la carte</font></p>");
    }
    return notes;
}

// A user several versions behind gets the notes of every version, formatted and whole: ten
// versions of a heading and a list of seven changes each (about 7,200 characters), written as
// appcasts write them.
TEST(UpdateView, TheNotesOfTenVersionsShowFormattedAndWhole) {
    QStringList descriptions;
    for (int minor = 10; minor >= 1; --minor) descriptions << writtenVersionNotes(minor);
    ASSERT_GT(descriptions.join(QString()).size(), 7000);
    const shown_notes notes(descriptions, "ten versions");
    EXPECT_EQ(notes.lists(), 10);
    for (int minor = 10; minor >= 1; --minor) {
        SCOPED_TRACE(minor);
        EXPECT_TRUE(notes.text.contains(QStringLiteral("Version 1.%1\n").arg(minor)));
        EXPECT_TRUE(notes.text.contains(QStringLiteral("Change 7 of version 1.%1:").arg(minor)));
    }
    EXPECT_TRUE(notes.text.contains(QStringLiteral("Verbesserungen f\u00fcr gro\u00dfe Dateien \u2013 sch\u00f6n")));
    EXPECT_TRUE(notes.text.contains(QStringLiteral("Caf\u00e9 \u00e0 la carte")));
    EXPECT_TRUE(notes.inATable(QStringLiteral("After")));
    EXPECT_TRUE(notes.text.contains(QStringLiteral("keep ID3v2.4 tags")));
}

// Release notes as they are written: a version with small print, a block quote, preformatted
// lines and a table with header cells shows formatted (not as bare lines), its preformatted lines
// as lines, and the text of neighbouring columns apart, every attribute from outside dropped.
TEST(UpdateView, NotesAsWrittenShowFormattedWithTheirColumnsApart) {
    const QString current = QStringLiteral(
        "<h2>Version 9.6</h2><ul><li><strong>New:</strong> dark mode</li><li>Faster start</li></ul>"
        "<blockquote><p>&bdquo;Endlich!&ldquo; &ndash; a user</p></blockquote>"
        "<pre>\ntralume --to mp3 talk.mp4\n  --bitrate 192k\n</pre>"
        "<table cellpadding=\"0\" cellspacing=\"0\"><thead><tr><th>Area</th><th>Change</th></tr></thead>"
        "<tbody><tr><td>Player</td><td>faster</td></tr><tr><td>Strg+O</td><td>Dateien hinzuf&uuml;gen</td></tr>"
        "</tbody></table><p><small>Released 1 March</small></p>");
    const QString earlier = QStringLiteral(
        "<section><h2>Version 9.5</h2><ul><li>Tags<sup>1</sup> kept</li></ul>"
        "<p><sub>1</sub> <del>ID3v1</del> <ins>ID3v2.4</ins> <s>only</s></p></section>"
        "<table><tr><td>Format</td><td>Vorher</td><td>Jetzt</td></tr><tr><td>MP3</td><td>12 s</td><td>8 s</td></tr>"
        "</table>");
    const shown_notes notes({current, earlier}, "notes as written");
    EXPECT_EQ(notes.lists(), 2);
    for (const char* heading : {"Version 9.6", "Version 9.5"})
        EXPECT_EQ(notes.document->find(heading).block().blockFormat().headingLevel(), 2) << heading;
    EXPECT_GT(notes.document->find(QStringLiteral("New:")).charFormat().fontWeight(), QFont::Normal);
    EXPECT_TRUE(notes.text.contains(QStringLiteral("\u201eEndlich!\u201c \u2013 a user"))) << notes.text.toStdString();
    EXPECT_TRUE(notes.text.contains(QStringLiteral("tralume --to mp3 talk.mp4\n  --bitrate 192k")));
    EXPECT_TRUE(notes.text.contains(QStringLiteral("Released 1 March")));
    EXPECT_TRUE(notes.text.contains(QStringLiteral("Tags1 kept\n1 ID3v1 ID3v2.4 only")));
    EXPECT_TRUE(notes.inATable(QStringLiteral("Dateien hinzuf\u00fcgen")));
    EXPECT_TRUE(notes.inATable(QStringLiteral("Jetzt")));
    EXPECT_GT(notes.document->find(QStringLiteral("Change")).charFormat().fontWeight(), QFont::Normal);
    EXPECT_GE(notes.leastGapBetweenColumns(), 6);
}

// Each version's notes are bounded on their own: notes that pass a bound show as their plain
// text and the others keep their markup; all of them together keep within 64,000 characters,
// and an ellipsis stands for the versions left out.
TEST(UpdateView, NotesStayWithinTheBoundsOfOutsideRichText) {
    const QString table = QStringLiteral("<table><tr><td>"), tableEnd = QStringLiteral("</td></tr></table>");
    const QString deep = table.repeated(22) + QStringLiteral("deep") + tableEnd.repeated(22);
    {
        const shown_notes notes({versionNotes(3), deep, versionNotes(1)}, "22 nested tables between two versions");
        EXPECT_EQ(notes.lists(), 2);
        EXPECT_TRUE(notes.text.contains(QStringLiteral("deep")));
        EXPECT_FALSE(notes.inATable(QStringLiteral("deep")));
        EXPECT_TRUE(notes.text.contains(QStringLiteral("Change 7 of version 1.1:")));
    }
    {
        const shown_notes notes({QString(1 << 20, QLatin1Char('w'))}, "a word of 1 MB");
        EXPECT_TRUE(notes.text.contains(QString(100, QLatin1Char('w'))));
        EXPECT_LE(QString(notes.text).remove(QChar(0x200B)).size(), 64000 + 10);
    }
    {
        QStringList descriptions;
        for (int i = 0; i < 30; ++i)
            descriptions << QStringLiteral("<p><b>%1</b> %2</p>").arg(i).arg(QStringLiteral("note ").repeated(500));
        const shown_notes notes(descriptions, "30 versions of 2,500 characters");
        EXPECT_TRUE(notes.text.contains(QStringLiteral("24 note")));
        EXPECT_FALSE(notes.text.contains(QStringLiteral("26 note")));
        EXPECT_TRUE(notes.text.trimmed().endsWith(QChar(0x2026)));
        EXPECT_LE(notes.text.size(), 64000 + 30 * 4);
    }
    {
        // Each within its own bound, together far over the 1,000 cells of all versions: the
        // first shows as a table, the next as their plain text, the rest are left out.
        QStringList grids;
        for (int i = 0; i < 70; ++i) grids << rich_text_table(31, 32);
        const shown_notes notes(grids, "70 versions of a grid of 31 by 32");
        EXPECT_LE(notes.cells(), 1000);
        EXPECT_TRUE(notes.inATable(QStringLiteral("x")));
        EXPECT_TRUE(notes.text.trimmed().endsWith(QChar(0x2026)));
        EXPECT_LT(notes.spent, rich_text_cost_bound);
    }
    {
        QStringList empty;
        for (int i = 0; i < 3000; ++i) empty << QString();
        const shown_notes notes(empty, "3,000 empty versions");
        EXPECT_LT(notes.spent, rich_text_cost_bound);
    }
}

// The feed's system requirement is no markup: it shows as it is written, cut like a notice's
// text, and the forms built to harm cost as little there as in the notes.
TEST(UpdateView, TheRequirementShowsAsItIsWritten) {
    {
        const shown_notes notes({}, "a requirement with markup", QStringLiteral("<b>10</b> &amp; <i>11</i>"));
        EXPECT_TRUE(notes.text.contains(QStringLiteral("Requires Windows <b>10</b> &amp; <i>11</i> or higher")))
            << notes.text.toStdString();
    }
    const long before = resident_kilobytes();
    for (const hostile_rich_text& hostile : hostile_rich_texts()) {
        SCOPED_TRACE(hostile.what);
        const shown_notes notes({QStringLiteral("<b>notes</b>")}, hostile.what, hostile.html);
        EXPECT_LT(notes.spent, rich_text_cost_bound);
        EXPECT_TRUE(notes.text.contains(QStringLiteral("Requires Windows ") + hostile.html.left(20)));
        EXPECT_LE(notes.text.size(), 4000 + 100);
    }
    EXPECT_LT(resident_kilobytes() - before, 256 * 1024);
}

// Release notes built to crash the dialog or hold it: each shown within a bound of processor
// time, alone and all together, memory flat.
TEST(UpdateView, HostileNotesCostLittle) {
    const long before = resident_kilobytes();
    QStringList all;
    for (const hostile_rich_text& hostile : hostile_rich_texts()) {
        SCOPED_TRACE(hostile.what);
        all << hostile.html;
        const shown_notes notes({hostile.html}, hostile.what);
        EXPECT_LT(notes.spent, rich_text_cost_bound);
        EXPECT_TRUE(notes.text.contains(QLatin1Char('x')) || notes.text.contains(QLatin1Char('a')));
    }
    const shown_notes notes(all, "all of them");
    EXPECT_LT(notes.spent, rich_text_cost_bound);
    EXPECT_LT(resident_kilobytes() - before, 256 * 1024);
}

}  // namespace
