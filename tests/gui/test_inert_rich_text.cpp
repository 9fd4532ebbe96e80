// Rich text from outside as the views get it: a short list of elements (and the content of a few
// harmless wrappers) and a link's address pass, every named reference of HTML 4 is decoded,
// pictures go (the text around them kept), every bound (markup, length, elements, nesting, tables
// and lists, table cells, the longest word) turns the text into its plain text, hostile markup
// costs little processor time, and what comes out asks for nothing when it is read and laid out.
#include "InertRichText.h"

#include "hang_guard.h"
#include "hostile_rich_text.h"
#include "thread_cpu_time.h"

#include <QAbstractTextDocumentLayout>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextList>

#include <gtest/gtest.h>

namespace {

using namespace tralume::test;

// A document that records every resource its markup and layout ask for.
class RecordingDocument : public QTextDocument {
public:
    QStringList asked;

protected:
    QVariant loadResource(int, const QUrl& name) override {
        asked << name.toString();
        return QVariant();
    }
};

QString nested(const QString& open, const QString& close, int levels, const QString& inside) {
    return open.repeated(levels) + inside + close.repeated(levels);
}

// `count` characters of words of four letters.
QString words(int count) {
    QString text = QStringLiteral("word ").repeated(count / 5 + 1).left(count);
    if (text.endsWith(QLatin1Char(' '))) text[text.size() - 1] = QLatin1Char('s');
    return text;
}

// Whether anything of the markup shows: tables, lists, links, bold or italic text.
bool formatted(const QTextDocument& document) {
    if (!document.rootFrame()->childFrames().isEmpty()) return true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList()) return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() || format.fontItalic() || format.fontWeight() > QFont::Normal) return true;
        }
    }
    return false;
}

// The tags of markup that are not of the short list, or carry an attribute other than a link's
// address.
QStringList foreignTags(const QString& html) {
    static const QRegularExpression tag(QStringLiteral("<(/?)([^\\s>/]*)([^>]*)>"));
    static const QRegularExpression link(QStringLiteral("^ href=\"[^\"]*\"$"));
    static const QStringList admitted = {"p",  "br",    "b",  "i",  "u",  "em", "strong", "a",  "ul", "ol",
                                         "li", "table", "tr", "td", "th", "h1", "h2",     "h3", "hr"};
    QStringList foreign;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        const QString attributes = match.captured(3);
        const bool allowedAttributes = attributes.isEmpty() ||
                                       (match.captured(2) == QLatin1String("a") && match.captured(1).isEmpty() &&
                                        link.match(attributes).hasMatch());
        if (!admitted.contains(match.captured(2)) || !allowedAttributes) foreign << match.captured(0);
    }
    return foreign;
}

// The text a document shows, without the invisible places to break that a plain text gets in
// its long words (and, as a document gives it, with no-break spaces as spaces).
QString shownText(const QTextDocument& document) { return document.toPlainText().remove(QChar(0x200B)).trimmed(); }

TEST(InertRichText, OnlyTheShortListPassesAndEveryBoundHolds) {
    const QString table = QStringLiteral("<table><tr><td>"), tableEnd = QStringLiteral("</td></tr></table>");
    const QString list = QStringLiteral("<ul><li>"), listEnd = QStringLiteral("</li></ul>");
    const QString bold = QStringLiteral("<b>"), boldEnd = QStringLiteral("</b>");
    struct Case {
        const char* what;
        QString html;
        bool rich;         // the markup shows
        QString text;      // the text shown, as the view reads it back
        QString bold = {};  // a piece of it shown in bold: a header cell, a heading
    };
    const Case cases[] = {
        {"links and emphasis", QStringLiteral("<p>Read <a href=\"https://news.example.test/a?b=1&amp;c=2\">the news</a> "
                                              "<b>now</b></p>"),
         true, QStringLiteral("Read the news now")},
        {"pictures from files, devices and the picture providers",
         QStringLiteral("a<img src=\"file:///dev/zero\"><b>b</b><img src=\"file:///dev/ptmx\" width=\"4\" height=\"4\">"
                        "<img src=\"image://tinted/ff000000/4096x4096/qrc%3A%2Fimage%2Fbin.png\">c"
                        "<IMG SRC=\"qrc:/image/bin.png\"/>"),
         true, QStringLiteral("abc")},
        {"styles and backgrounds on admitted elements",
         QStringLiteral("<p style=\"background-image: url(file:///dev/zero)\">d</p>"
                        "<p><b style=\"background: url('file:///dev/ptmx')\" class=x>e</b></p>"
                        "<table background=\"file:///dev/ptmx\"><tr><td colspan=99999 background=\"file:///dev/zero\">f"
                        "</td></tr></table>"),
         true, QStringLiteral("d\ne\nf")},
        {"a division", QStringLiteral("<div style=\"background-image: u\\72l(file:///dev/zero)\">f <b>g</b></div>"),
         true, QStringLiteral("f g")},
        {"a page background", QStringLiteral("<html><body background=\"file:///dev/zero\"><b>g</b></body></html>"),
         true, QStringLiteral("g")},
        {"wrappers with styles and pictures",
         QStringLiteral("<span style=\"background-image: url(file:///dev/zero)\"><b>a</b></span> "
                        "<font face=\"x\" color=\"red\" size=\"99\">b</font> <code class=\"c\">c</code>"),
         true, QStringLiteral("a b c")},
        {"a style sheet", QStringLiteral("<style>b { background-image: url(file:///dev/zero) }</style><b>h</b>"), false,
         QStringLiteral("h")},
        {"a linked style sheet", QStringLiteral("<link rel=stylesheet href=\"file:///dev/zero\"><b>h</b>"), false,
         QStringLiteral("h")},
        {"a script and a comment", QStringLiteral("<i>i</i><script>document.write('<b>x</b>')</script><!-- <b>y</b> -->"),
         false, QStringLiteral("i")},
        {"text in a table outside its cells", QStringLiteral("<table>j<tr><td>k</td></tr></table>"), false,
         QStringLiteral("j\nk")},
        {"a cell outside a row", QStringLiteral("<table><td>l</td></table>"), false, QStringLiteral("l")},
        {"references decoded once", QStringLiteral("&lt;b&gt;m&lt;/b&gt; &amp;lt;i&amp;gt; &#x263A; &#9731; &mdash; &zz;"),
         false, QStringLiteral("<b>m</b> &lt;i&gt; \u263a \u2603 \u2014 &zz;")},
        {"German", QStringLiteral("<p><b>Verbesserungen</b> f&uuml;r gro&szlig;e Dateien &ndash; sch&ouml;n</p>"), true,
         QStringLiteral("Verbesserungen f\u00fcr gro\u00dfe Dateien \u2013 sch\u00f6n")},
        {"French", QStringLiteral("<i>Caf&eacute; &agrave; la carte</i>, &laquo;&nbsp;&OElig;uvre&nbsp;&raquo; "
                                  "&Ccedil;a co&ucirc;te 5&nbsp;&euro;"),
         true, QStringLiteral("Caf\u00e9 \u00e0 la carte, \u00ab \u0152uvre \u00bb \u00c7a co\u00fbte 5 \u20ac")},
        {"symbols, Greek letters and the longest name",
         QStringLiteral("&alpha;&Omega; &rarr; &hearts; &le; &thetasym; &frac12; &sup2;"), false,
         QStringLiteral("\u03b1\u03a9 \u2192 \u2665 \u2264 \u03d1 \u00bd \u00b2")},
        {"names in the wrong case or too long", QStringLiteral("&EACUTE; &Nbsp; &thetasyms; &eacute"), false,
         QStringLiteral("&EACUTE; &Nbsp; &thetasyms; &eacute")},
        // Counted after decoding: 3,996 characters written as 23,000 of references.
        {"3,996 characters written as references",
         QStringLiteral("<i>%1</i>").arg(QStringLiteral("&eacute;&agrave;&ouml; ").repeated(999)), true,
         QStringLiteral("\u00e9\u00e0\u00f6 ").repeated(999).trimmed()},
        {"4,000 characters written as references",
         QStringLiteral("<i>%1</i>").arg(QStringLiteral("&eacute;&agrave;&ouml; ").repeated(1000)), false,
         QStringLiteral("\u00e9\u00e0\u00f6 ").repeated(1000).trimmed()},
        {"a table with header cells and groups of rows",
         QStringLiteral("<table border=1><thead><tr><th>Format</th><th align=left>Vorher</th></tr></thead>"
                        "<tbody><tr><td>MP3</td><td>2&nbsp;s</td></tr></tbody><tfoot><tr><td>OGG</td></tr></tfoot></table>"),
         true, QStringLiteral("Format\nVorher\nMP3\n2 s\nOGG"), QStringLiteral("Vorher")},
        {"headings, a division and a rule",
         QStringLiteral("<h4>Neu</h4><div class=\"notes\">Eine <span>Zeile</span></div><hr style=\"height: 9999px\"><h6>Alt</h6>"),
         true, QStringLiteral("Neu\nEine Zeile\n\nAlt"), QStringLiteral("Alt")},
        {"elements closed as HTML closes them",
         QStringLiteral("<ul><li>n<li>o</ul><p>p<p>q<table><tr><td>r<td>s<tr><td>t</table>"), true,
         QStringLiteral("n\no\np\nq\nr\ns\nt")},
        {"four levels of tables", nested(table, tableEnd, 4, QStringLiteral("h")), true, QStringLiteral("h")},
        {"four levels of tables and lists", nested(table, tableEnd, 2, nested(list, listEnd, 2, QStringLiteral("i"))),
         true, QStringLiteral("i")},
        {"five levels of tables", nested(table, tableEnd, 5, QStringLiteral("j")), false, QStringLiteral("j")},
        {"tables and lists, five levels", nested(table, tableEnd, 2, nested(list, listEnd, 3, QStringLiteral("k"))),
         false, QStringLiteral("k")},
        {"22 nested tables", nested(table, tableEnd, 22, QStringLiteral("&lt;b&gt;deep")), false, QStringLiteral("<b>deep")},
        {"24 nested elements", nested(bold, boldEnd, 24, QStringLiteral("l")), true, QStringLiteral("l")},
        {"25 nested elements", nested(bold, boldEnd, 25, QStringLiteral("l")), false, QStringLiteral("l")},
        {"25 nested elements, none closed", bold.repeated(25) + QStringLiteral("l"), false, QStringLiteral("l")},
        {"400 elements", QStringLiteral("<b>m</b> ").repeated(400), true, QStringLiteral("m ").repeated(400).trimmed()},
        {"401 elements", QStringLiteral("<b>m</b> ").repeated(401), false, QStringLiteral("m ").repeated(401).trimmed()},
        {"3,999 characters", QStringLiteral("<i>%1</i>").arg(words(3999)), true, words(3999)},
        {"4,000 characters", QStringLiteral("<i>%1</i>").arg(words(4000)), false, words(4000)},
        {"a word of 1,000 characters", QStringLiteral("<i>%1</i>").arg(QString(1000, QLatin1Char('v'))), true,
         QString(1000, QLatin1Char('v'))},
        {"a word of 1,001 characters", QStringLiteral("<i>%1</i>").arg(QString(1001, QLatin1Char('v'))), false,
         QString(1001, QLatin1Char('v'))},
        {"a word of 1,001 characters across elements",
         QStringLiteral("<i>%1</i><b>%1</b>").arg(QString(500, QLatin1Char('v'))) + QStringLiteral("v"), false,
         QString(1001, QLatin1Char('v'))},
        {"a word of 1,102 characters joined by no-break spaces",
         QStringLiteral("<i>a%1b</i>").arg(QStringLiteral("&nbsp;").repeated(1100)), false, QStringLiteral("a b")},
        {"3,000 characters of Chinese", QStringLiteral("<i>%1</i>").arg(QString(3000, QChar(0x4E2D))), true,
         QString(3000, QChar(0x4E2D))},
        {"a word of 1 MB", QString(1 << 20, QLatin1Char('w')), false, QString(4000, QLatin1Char('w')) + QChar(0x2026)},
        // A document makes every row of a table as wide as its widest: rows times the widest row.
        {"100 cells", QStringLiteral("<table><tr>%1</tr><tr>%2</tr></table>")
                          .arg(QStringLiteral("<td>n</td>").repeated(50), QStringLiteral("<th>o</th>")),
         true, QStringLiteral("n\n").repeated(50) + QStringLiteral("o")},
        {"102 cells: a row of 51 and an empty one", QStringLiteral("<table><tr>%1</tr><tr></tr></table>")
                                                    .arg(QStringLiteral("<td>n</td>").repeated(51)),
         false, QStringLiteral("n ").repeated(51).trimmed()},
        {"a grid of 199 by 199 (39,601 cells)",
         QStringLiteral("<table><tr>%1</tr>%2</table>")
             .arg(QStringLiteral("<td>p</td>").repeated(199), QStringLiteral("<tr></tr>").repeated(198)),
         false, QStringLiteral("p ").repeated(199).trimmed()},
        // A table inside a cell counts once for each cell of the table around it.
        {"a table of 4 cells in a table of 20 (100 cells)",
         QStringLiteral("<table><tr><td><table><tr><td>q</td><td>r</td></tr><tr><td>s</td><td>t</td></tr></table></td>"
                        "%1</tr>%2</table>")
             .arg(QStringLiteral("<td></td>").repeated(4), QStringLiteral("<tr></tr>").repeated(3)),
         true, QStringLiteral("q\nr\ns\nt")},
        {"a table of 4 cells in a table of 21 (105 cells)",
         QStringLiteral("<table><tr><td><table><tr><td>q</td><td>r</td></tr><tr><td>s</td><td>t</td></tr></table></td>"
                        "%1</tr>%2</table>")
             .arg(QStringLiteral("<td></td>").repeated(6), QStringLiteral("<tr></tr>").repeated(2)),
         false, QStringLiteral("q r\ns t")},
        {"a picture inside a long text", QString(5000, QLatin1Char('y')) + QStringLiteral("<img src=\"file:///dev/zero\">"),
         false, QString(4000, QLatin1Char('y')) + QChar(0x2026)},
        // Markup longer than the bound on markup (16 characters for each of the text) is not read
        // for markup, also where its text and elements keep within their bounds.
        {"markup over its bound", QStringLiteral("<i>start</i> <!-- %1 --> end").arg(QString(64000, QLatin1Char('-'))),
         false, QStringLiteral("start end")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = Gui::boundedRichText(c.html);
        EXPECT_EQ(foreignTags(shown), QStringList()) << shown.left(400).toStdString();
        RecordingDocument view;
        view.setHtml(shown);
        view.setTextWidth(300);
        (void)view.documentLayout()->documentSize();
        EXPECT_EQ(view.asked, QStringList());
        EXPECT_EQ(shownText(view), c.text.trimmed());
        EXPECT_EQ(formatted(view), c.rich) << shown.left(400).toStdString();
        if (!c.bold.isEmpty()) {
            const QTextCursor found = view.find(c.bold);
            EXPECT_GT(found.charFormat().fontWeight(), QFont::Normal) << c.bold.toStdString();
        }
        if (QString(c.what) == QLatin1String("links and emphasis"))
            EXPECT_TRUE(shown.contains(QLatin1String("href=\"https://news.example.test/a?b=1&amp;c=2\""))) << shown.toStdString();
    }
}

// A word longer than the bound is shown with invisible places to break, every 1,000 characters
// at most: a line is never laid out around a longer one.
TEST(InertRichText, ALongWordGetsPlacesToBreak) {
    const QString shown = Gui::boundedRichText(QString(3500, QLatin1Char('w')));
    const QStringList pieces = shown.split(QChar(0x200B));
    EXPECT_EQ(pieces.size(), 4);
    for (const QString& piece : pieces) EXPECT_LE(piece.size(), 1000);
}

// The forms that crashed the program, held its window or took gigabytes: each read (and its
// result laid out) within the bound of processor time.
TEST(InertRichText, HostileMarkupCostsLittle) {
    for (const hostile_rich_text& hostile : hostile_rich_texts()) {
        SCOPED_TRACE(hostile.what);
        hang_guard guard(std::string("reading ") + hostile.what, rich_text_hang_limit);
        const auto start = thread_cpu_time();
        const QString shown = Gui::boundedRichText(hostile.html);
        RecordingDocument view;
        view.setHtml(shown);
        view.setTextWidth(300);
        (void)view.documentLayout()->documentSize();
        const auto spent = thread_cpu_time() - start;
        EXPECT_LT(spent, rich_text_cost_bound);
        EXPECT_EQ(view.asked, QStringList());
        EXPECT_EQ(foreignTags(shown), QStringList());
        // 4,000 characters at most, and an ellipsis where the text was cut.
        EXPECT_LE(shownText(view).size(), 4001);
    }
}

}  // namespace
