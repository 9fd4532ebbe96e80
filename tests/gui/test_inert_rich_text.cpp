// Rich text from outside as the views get it: a short list of elements (and the content of a few
// harmless wrappers, preformatted text as lines) and a link's address pass, every named reference
// of HTML 4 is decoded, pictures go (the text around them kept), every bound (markup, length,
// elements, nesting, tables and lists, table cells, the longest word) turns the text into its
// plain text, hostile markup costs little processor time, and what comes out asks for nothing
// when it is read and laid out.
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

#include <iterator>

namespace {

using namespace tralume::test;

// A document that records every resource its markup and layout ask for.
class RecordingDocument : public QTextDocument {
public:
    // Filled during setHtml as well as during layout, so the tests read it only after both; an
    // empty list means that nothing was asked for.
    QStringList asked;

protected:
    QVariant loadResource(int, const QUrl& name) override {
        asked << name.toString();
        return QVariant();
    }
};

// Repeats whole strings: two levels of bold around x open two elements, then close two. An opening
// made of several tags, such as table, row and cell, therefore needs a closing text that already
// lists their ends in reverse order.
QString nested(const QString& open, const QString& close, int levels, const QString& inside) {
    return open.repeated(levels) + inside + close.repeated(levels);
}

// `count` characters of words of four letters.
QString words(int count) {
    // One repetition more than count / 5 makes the text at least as long as asked before it is
    // cut: for 3,999 that is 800 words or 4,000 characters, cut to 3,999.
    QString text = QStringLiteral("word ").repeated(count / 5 + 1).left(count);
    // A cut that falls just after a word leaves a space at the end, which would be trimmed away
    // and make the text one character short. For 4,000 the last character is such a space and
    // becomes an s, so the text really has the length that the bound is tested with.
    if (text.endsWith(QLatin1Char(' '))) text[text.size() - 1] = QLatin1Char('s');
    return text;
}

// Whether anything of the markup shows: tables, lists, links, bold or italic text.
bool formatted(const QTextDocument& document) {
    // A table is a frame of its own under the root frame, so one child frame settles it, whatever
    // its cells hold.
    if (!document.rootFrame()->childFrames().isEmpty()) return true;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.textList()) return true;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // Header cells and headings show up here as well, by their weight above normal.
            // Underlined text alone does not count, so a case that expects formatting needs one of
            // the other signs.
            if (format.isAnchor() || format.fontItalic() || format.fontWeight() > QFont::Normal) return true;
        }
    }
    return false;
}

// The tags of markup that are not of the short list, or carry an attribute other than a link's
// address and a table's own cell padding.
QStringList foreignTags(const QString& html) {
    // Captures a closing slash, the name up to a space, slash or angle bracket, and whatever is
    // left before the end of the tag. The names are compared as written, so upper case counts as
    // foreign, and so does a comment, whose name begins with an exclamation mark. Text with its
    // angle brackets escaped does not match.
    static const QRegularExpression tag(QStringLiteral("<(/?)([^\\s>/]*)([^>]*)>"));
    // Anchored at both ends, with exactly one space and double quotes: a second attribute, or
    // another way of quoting, fails the match.
    static const QRegularExpression link(QStringLiteral("^ href=\"[^\"]*\"$"));
    static const QRegularExpression padding(QStringLiteral("^ cellpadding=\"[0-9]+\"$"));
    // Cases below feed in h4, h6, pre, div, span and img, none of which stands here: the reader
    // has to turn them into admitted elements or leave the tags out. An h6, for instance, must
    // come back bold under one of the names in this list.
    static const QStringList admitted = {"p",  "br",    "b",  "i",  "u",  "em", "strong", "a",  "ul", "ol",
                                         "li", "table", "tr", "td", "th", "h1", "h2",     "h3", "hr"};
    QStringList foreign;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        const QString attributes = match.captured(3);
        // Attributes pass only on an opening tag, and only the one that belongs to its element: an
        // address on a link is fine, the same address on a paragraph is not, nor is anything after
        // the name of a closing tag. The slash of a self-closed tag lands in the same capture, so
        // a line break written that way is reported too.
        const bool allowedAttributes =
            attributes.isEmpty() ||
            (match.captured(1).isEmpty() &&
             ((match.captured(2) == QLatin1String("a") && link.match(attributes).hasMatch()) ||
              (match.captured(2) == QLatin1String("table") && padding.match(attributes).hasMatch())));
        if (!admitted.contains(match.captured(2)) || !allowedAttributes) foreign << match.captured(0);
    }
    return foreign;
}

// The text a document shows, without the invisible places to break that a plain text gets in
// its long words (and, as a document gives it, with no-break spaces as spaces).
QString shownText(const QTextDocument& document) { return document.toPlainText().remove(QChar(0x200B)).trimmed(); }

// Each case goes the same way: boundedRichText reads the markup, the result is searched for
// foreign tags, and a recording document parses and lays it out; only then are the requests, the
// text and the formatting compared. The expectations are thus about what a view shows, not about
// the exact markup handed to it, except for the one link address checked at the end.
TEST(InertRichText, OnlyTheShortListPassesAndEveryBoundHolds) {
    // An opening and its ending hold one whole level for nested(). Tables and lists count
    // together: two tables around two lists make four levels and pass, two around three lists make
    // five and do not. Five tables open only 15 elements, fewer than the 24 that pass as bold, so
    // it is the bound on tables and lists that stops them.
    const QString table = QStringLiteral("<table><tr><td>"), tableEnd = QStringLiteral("</td></tr></table>");
    const QString list = QStringLiteral("<ul><li>"), listEnd = QStringLiteral("</li></ul>");
    // For nesting alone: 24 open elements pass and 25 do not, also where none of them is closed.
    const QString bold = QStringLiteral("<b>"), boldEnd = QStringLiteral("</b>");
    struct Case {
        const char* what;
        QString html;
        // False means that the view gets plain text, as for a bound passed, a style sheet or text
        // in a table outside its cells. The fallback is for the whole text: with 401 bold elements
        // none stays bold, not just the last.
        bool rich;         // the markup shows
        // A formatted table reads back with a line for each cell. Its plain text has the cells of
        // a row joined by spaces and the rows by line ends, so the same inner table is expected as
        // four lines in one case and as two lines in the next.
        QString text;      // the text shown, as the view reads it back
        QString bold = {};  // a piece of it shown in bold: a header cell, a heading
    };
    // Several bounds are tested from both sides, so that moving one by a single step fails a case:
    // 400 and 401 elements, 3,999 and 4,000 characters, words of 1,000 and 1,001. Cells count as
    // rows times the widest row: a row of 51 and an empty one make 102, over the 100 that pass.
    // For a table inside a cell, 4 inner cells in a table of 5 by 4 give 20 + 4 * 20 = 100 and
    // pass; in one of 7 by 3 they give 21 + 84 = 105 and do not.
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
        {"release notes with runs that only style their text",
         QStringLiteral("<h2>Version 9.6</h2><ul><li><strong>New:</strong> dark mode</li></ul>"
                        "<p><small style=\"color: gray\">Released 1 March</small></p>"),
         true, QStringLiteral("Version 9.6\nNew: dark mode\nReleased 1 March"), QStringLiteral("New:")},
        {"small, raised, lowered, struck and inserted text",
         QStringLiteral("<i>a</i> <sup class=x>b</sup><sub>c</sub> <s>d</s> <del datetime=1>e</del> <ins>f</ins>"), true,
         QStringLiteral("a bc d e f")},
        {"a section and a block quote",
         QStringLiteral("<section id=s><h3>Neu</h3><blockquote cite=\"file:///dev/zero\"><p>Zitat</p></blockquote>"
                        "</section>"),
         true, QStringLiteral("Neu\nZitat"), QStringLiteral("Neu")},
        // A document lays its own preformatted lines out unbroken: the reader's keep their line
        // ends and spaces, and break where long.
        {"preformatted text", QStringLiteral("<p>Code:</p><pre style=\"white-space: nowrap\">\n  <b>if</b> (x)\r\n"
                                             "    y();  // z\n</pre>"),
         true, QStringLiteral("Code:\n  if (x)\n    y();  // z")},
        {"a preformatted line of 3,998 characters", QStringLiteral("<pre><i>%1</i></pre>").arg(words(3998)), true,
         words(3998)},
        {"a preformatted word of 1,001 characters",
         QStringLiteral("<pre><i>%1</i></pre>").arg(QString(1001, QLatin1Char('v'))), false,
         QString(1001, QLatin1Char('v'))},
        {"a preformatted run of 1,100 spaces", QStringLiteral("<pre><i>a%1b</i></pre>").arg(QString(1100, QLatin1Char(' '))),
         true, QStringLiteral("a%1b").arg(QString(1100, QLatin1Char(' ')))},
        {"a preformatted indent of 1,001 spaces",
         QStringLiteral("<pre><i>%1b</i></pre>").arg(QString(1001, QLatin1Char(' '))), false, QStringLiteral("b")},
        {"4,000 preformatted lines", QStringLiteral("<pre><i>%1</i></pre>").arg(QStringLiteral("\n").repeated(4000)),
         false, QString()},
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
        // The tags are checked in the markup itself, since a document drops what it does not know
        // without a trace.
        EXPECT_EQ(foreignTags(shown), QStringList()) << shown.left(400).toStdString();
        RecordingDocument view;
        view.setHtml(shown);
        // A width makes the document break its lines as a view would, and asking for its size in
        // the next step forces the layout, in which pictures are looked up. Without that, an empty
        // list of requests would prove little.
        view.setTextWidth(300);
        (void)view.documentLayout()->documentSize();
        EXPECT_EQ(view.asked, QStringList());
        // shownText removes the zero-width breaks first, so a word of 1,001 characters is compared
        // as one word although the reader splits it.
        EXPECT_EQ(shownText(view), c.text.trimmed());
        EXPECT_EQ(formatted(view), c.rich) << shown.left(400).toStdString();
        if (!c.bold.isEmpty()) {
            // find gives the first occurrence, selected, and the format read is that of its last
            // character. Where the piece is missing the cursor is null and its format has the
            // normal weight, so that fails as well.
            const QTextCursor found = view.find(c.bold);
            EXPECT_GT(found.charFormat().fontWeight(), QFont::Normal) << c.bold.toStdString();
        }
        // The address is compared in the markup, where its ampersand must still be escaped; the
        // document's text does not show it.
        if (QString(c.what) == QLatin1String("links and emphasis"))
            EXPECT_TRUE(shown.contains(QLatin1String("href=\"https://news.example.test/a?b=1&amp;c=2\""))) << shown.toStdString();
    }
}

// A word longer than the bound is shown with invisible places to break, every 1,000 characters
// at most, also in preformatted text: a line is never laid out around a longer one.
TEST(InertRichText, ALongWordGetsPlacesToBreak) {
    // 3,500 characters with at most 1,000 between two places to break need four pieces and so
    // three breaks.
    const QString word(3500, QLatin1Char('w'));
    for (const QString& html : {word, QStringLiteral("<pre>%1</pre>").arg(word)}) {
        SCOPED_TRACE(html.left(10).toStdString());
        const QString shown = Gui::boundedRichText(html);
        // The result itself is split, not the text of a document: shownText would take out the
        // very characters that are looked for.
        const QStringList pieces = shown.split(QChar(0x200B));
        EXPECT_EQ(pieces.size(), 4);
        for (const QString& piece : pieces) EXPECT_LE(piece.size(), 1000);
    }
}

// Every named character reference of HTML 4 (and "apos"), as written here by code point, decodes
// to its character: a name left out of the reader's list, or one out of its order, does not.
TEST(InertRichText, EveryNamedReferenceOfHtml4Decodes) {
    // One char16_t is enough, as the code points listed all lie below 0x10000 and each reference
    // decodes to a single QChar. Case matters in the names: Dagger and dagger are two characters.
    const struct {
        const char* name;
        char16_t character;
    } references[] = {
    {"quot", 0x0022}, {"amp", 0x0026}, {"apos", 0x0027}, {"lt", 0x003C}, {"gt", 0x003E}, {"nbsp", 0x00A0},
    {"iexcl", 0x00A1}, {"cent", 0x00A2}, {"pound", 0x00A3}, {"curren", 0x00A4}, {"yen", 0x00A5}, {"brvbar", 0x00A6},
    {"sect", 0x00A7}, {"uml", 0x00A8}, {"copy", 0x00A9}, {"ordf", 0x00AA}, {"laquo", 0x00AB}, {"not", 0x00AC},
    {"shy", 0x00AD}, {"reg", 0x00AE}, {"macr", 0x00AF}, {"deg", 0x00B0}, {"plusmn", 0x00B1}, {"sup2", 0x00B2},
    {"sup3", 0x00B3}, {"acute", 0x00B4}, {"micro", 0x00B5}, {"para", 0x00B6}, {"middot", 0x00B7}, {"cedil", 0x00B8},
    {"sup1", 0x00B9}, {"ordm", 0x00BA}, {"raquo", 0x00BB}, {"frac14", 0x00BC}, {"frac12", 0x00BD},
    {"frac34", 0x00BE}, {"iquest", 0x00BF}, {"Agrave", 0x00C0}, {"Aacute", 0x00C1}, {"Acirc", 0x00C2},
    {"Atilde", 0x00C3}, {"Auml", 0x00C4}, {"Aring", 0x00C5}, {"AElig", 0x00C6}, {"Ccedil", 0x00C7},
    {"Egrave", 0x00C8}, {"Eacute", 0x00C9}, {"Ecirc", 0x00CA}, {"Euml", 0x00CB}, {"Igrave", 0x00CC},
    {"Iacute", 0x00CD}, {"Icirc", 0x00CE}, {"Iuml", 0x00CF}, {"ETH", 0x00D0}, {"Ntilde", 0x00D1}, {"Ograve", 0x00D2},
    {"Oacute", 0x00D3}, {"Ocirc", 0x00D4}, {"Otilde", 0x00D5}, {"Ouml", 0x00D6}, {"times", 0x00D7},
    {"Oslash", 0x00D8}, {"Ugrave", 0x00D9}, {"Uacute", 0x00DA}, {"Ucirc", 0x00DB}, {"Uuml", 0x00DC},
    {"Yacute", 0x00DD}, {"THORN", 0x00DE}, {"szlig", 0x00DF}, {"agrave", 0x00E0}, {"aacute", 0x00E1},
    {"acirc", 0x00E2}, {"atilde", 0x00E3}, {"auml", 0x00E4}, {"aring", 0x00E5}, {"aelig", 0x00E6},
    {"ccedil", 0x00E7}, {"egrave", 0x00E8}, {"eacute", 0x00E9}, {"ecirc", 0x00EA}, {"euml", 0x00EB},
    {"igrave", 0x00EC}, {"iacute", 0x00ED}, {"icirc", 0x00EE}, {"iuml", 0x00EF}, {"eth", 0x00F0}, {"ntilde", 0x00F1},
    {"ograve", 0x00F2}, {"oacute", 0x00F3}, {"ocirc", 0x00F4}, {"otilde", 0x00F5}, {"ouml", 0x00F6},
    {"divide", 0x00F7}, {"oslash", 0x00F8}, {"ugrave", 0x00F9}, {"uacute", 0x00FA}, {"ucirc", 0x00FB},
    {"uuml", 0x00FC}, {"yacute", 0x00FD}, {"thorn", 0x00FE}, {"yuml", 0x00FF}, {"OElig", 0x0152}, {"oelig", 0x0153},
    {"Scaron", 0x0160}, {"scaron", 0x0161}, {"Yuml", 0x0178}, {"fnof", 0x0192}, {"circ", 0x02C6}, {"tilde", 0x02DC},
    {"Alpha", 0x0391}, {"Beta", 0x0392}, {"Gamma", 0x0393}, {"Delta", 0x0394}, {"Epsilon", 0x0395}, {"Zeta", 0x0396},
    {"Eta", 0x0397}, {"Theta", 0x0398}, {"Iota", 0x0399}, {"Kappa", 0x039A}, {"Lambda", 0x039B}, {"Mu", 0x039C},
    {"Nu", 0x039D}, {"Xi", 0x039E}, {"Omicron", 0x039F}, {"Pi", 0x03A0}, {"Rho", 0x03A1}, {"Sigma", 0x03A3},
    {"Tau", 0x03A4}, {"Upsilon", 0x03A5}, {"Phi", 0x03A6}, {"Chi", 0x03A7}, {"Psi", 0x03A8}, {"Omega", 0x03A9},
    {"alpha", 0x03B1}, {"beta", 0x03B2}, {"gamma", 0x03B3}, {"delta", 0x03B4}, {"epsilon", 0x03B5}, {"zeta", 0x03B6},
    {"eta", 0x03B7}, {"theta", 0x03B8}, {"iota", 0x03B9}, {"kappa", 0x03BA}, {"lambda", 0x03BB}, {"mu", 0x03BC},
    {"nu", 0x03BD}, {"xi", 0x03BE}, {"omicron", 0x03BF}, {"pi", 0x03C0}, {"rho", 0x03C1}, {"sigmaf", 0x03C2},
    {"sigma", 0x03C3}, {"tau", 0x03C4}, {"upsilon", 0x03C5}, {"phi", 0x03C6}, {"chi", 0x03C7}, {"psi", 0x03C8},
    {"omega", 0x03C9}, {"thetasym", 0x03D1}, {"upsih", 0x03D2}, {"piv", 0x03D6}, {"ensp", 0x2002}, {"emsp", 0x2003},
    {"thinsp", 0x2009}, {"zwnj", 0x200C}, {"zwj", 0x200D}, {"lrm", 0x200E}, {"rlm", 0x200F}, {"ndash", 0x2013},
    {"mdash", 0x2014}, {"lsquo", 0x2018}, {"rsquo", 0x2019}, {"sbquo", 0x201A}, {"ldquo", 0x201C}, {"rdquo", 0x201D},
    {"bdquo", 0x201E}, {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022}, {"hellip", 0x2026},
    {"permil", 0x2030}, {"prime", 0x2032}, {"Prime", 0x2033}, {"lsaquo", 0x2039}, {"rsaquo", 0x203A},
    {"oline", 0x203E}, {"frasl", 0x2044}, {"euro", 0x20AC}, {"image", 0x2111}, {"weierp", 0x2118}, {"real", 0x211C},
    {"trade", 0x2122}, {"alefsym", 0x2135}, {"larr", 0x2190}, {"uarr", 0x2191}, {"rarr", 0x2192}, {"darr", 0x2193},
    {"harr", 0x2194}, {"crarr", 0x21B5}, {"lArr", 0x21D0}, {"uArr", 0x21D1}, {"rArr", 0x21D2}, {"dArr", 0x21D3},
    {"hArr", 0x21D4}, {"forall", 0x2200}, {"part", 0x2202}, {"exist", 0x2203}, {"empty", 0x2205}, {"nabla", 0x2207},
    {"isin", 0x2208}, {"notin", 0x2209}, {"ni", 0x220B}, {"prod", 0x220F}, {"sum", 0x2211}, {"minus", 0x2212},
    {"lowast", 0x2217}, {"radic", 0x221A}, {"prop", 0x221D}, {"infin", 0x221E}, {"ang", 0x2220}, {"and", 0x2227},
    {"or", 0x2228}, {"cap", 0x2229}, {"cup", 0x222A}, {"int", 0x222B}, {"there4", 0x2234}, {"sim", 0x223C},
    {"cong", 0x2245}, {"asymp", 0x2248}, {"ne", 0x2260}, {"equiv", 0x2261}, {"le", 0x2264}, {"ge", 0x2265},
    {"sub", 0x2282}, {"sup", 0x2283}, {"nsub", 0x2284}, {"sube", 0x2286}, {"supe", 0x2287}, {"oplus", 0x2295},
    {"otimes", 0x2297}, {"perp", 0x22A5}, {"sdot", 0x22C5}, {"lceil", 0x2308}, {"rceil", 0x2309}, {"lfloor", 0x230A},
    {"rfloor", 0x230B}, {"lang", 0x2329}, {"rang", 0x232A}, {"loz", 0x25CA}, {"spades", 0x2660}, {"clubs", 0x2663},
    {"hearts", 0x2665}, {"diams", 0x2666},
    };
    // HTML 4 defines 252 names, and apos makes 253. The count catches a row lost from this table,
    // which the loop alone could not notice.
    ASSERT_EQ(std::size(references), 253u);
    for (const auto& reference : references) {
        SCOPED_TRACE(reference.name);
        // The result is markup, so the characters that mean something there come back escaped: amp
        // gives an ampersand written as a reference again, while eacute gives the letter itself.
        // The comparison is exact and without trimming, so nbsp or ensp, alone in the text, must
        // also survive.
        EXPECT_EQ(Gui::boundedRichText(QStringLiteral("&%1;").arg(QLatin1String(reference.name))),
                  QString(QChar(reference.character)).toHtmlEscaped());
    }
}

// The forms that crashed the program, held its window or took gigabytes: each read (and its
// result laid out) within the bound of processor time.
TEST(InertRichText, HostileMarkupCostsLittle) {
    for (const hostile_rich_text& hostile : hostile_rich_texts()) {
        SCOPED_TRACE(hostile.what);
        // Made anew for each text, under that text's name and before its reading starts, and gone
        // at the end of the round.
        hang_guard guard(std::string("reading ") + hostile.what, rich_text_hang_limit);
        // Processor time of this thread, not time on the clock: a busy machine that makes the
        // thread wait does not count against the bound.
        const auto start = thread_cpu_time();
        const QString shown = Gui::boundedRichText(hostile.html);
        RecordingDocument view;
        view.setHtml(shown);
        view.setTextWidth(300);
        (void)view.documentLayout()->documentSize();
        // Taken right after the layout and before the checks, whose own cost (a search with
        // regular expressions, the text read back) is not part of the bound. Reading and laying
        // out are both inside, since markup that is quickly read can still be slow to lay out.
        const auto spent = thread_cpu_time() - start;
        EXPECT_LT(spent, rich_text_cost_bound);
        EXPECT_EQ(view.asked, QStringList());
        EXPECT_EQ(foreignTags(shown), QStringList());
        // 4,000 characters at most, and an ellipsis where the text was cut.
        EXPECT_LE(shownText(view).size(), 4001);
    }
}

}  // namespace
