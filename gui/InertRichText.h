#pragma once
// Rich text from outside the program (a notice from the message feed, the release notes of an
// update) in a form that loads nothing and costs little to read and lay out. A text document,
// and the QML Text item, ask for every picture and background the markup names, at any address
// and on the GUI thread, resolve styles over every element's ancestors (quadratic in nesting,
// once more per style rule), build every cell a column span asks for and make every row of a
// table as wide as its widest, and break an unbroken word at a cost that grows with the square of
// its length. So no document ever reads the text as it came: it is read once, on its raw
// characters, by a small reader that admits a short list of elements (and the content of a few
// harmless wrappers) and no attribute but a link's address, counts elements, nesting, table cells,
// text and the longest word, and writes the markup again from what it admitted. Beyond any bound
// the text goes as its plain text, taken out by the same reader, never by a document.
#include <QString>
#include <QTextDocument>

namespace Gui {

// A text document that never loads a resource: every picture and style sheet its markup names,
// at any address, is answered with nothing.
class InertTextDocument : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};

struct RichTextBounds {
    // Tables and lists inside one another, counted together.
    int depth = 4;
    // Elements inside one another, every element counted.
    int nesting = 24;
    // Elements in all.
    int elements = 400;
    // Characters of text (a run of white space counting as one), counting each paragraph, list
    // item and table cell and the address of each link as more.
    int length = 4000;
    // Characters between two places where a line may break.
    int word = 1000;
    // Cells of tables: each table's rows times its widest row, a table inside another counting
    // once for each cell of those around it. The QML Text of a notice lays a table out again for
    // each of its cells, a cost that grows with the square of their number: a grid of 40 by 40
    // held it for tens of seconds, 100 cells take it a few hundredths of a second.
    int cells = 100;
};

// What one piece of outside text came to.
struct BoundedText {
    // Markup that names nothing to load and keeps within the bounds, or the escaped plain text.
    QString html;
    // Whether the markup was admitted (otherwise `html` is the plain text).
    bool rich = false;
    // How much of `length`, `elements` and `cells` it took.
    int length = 0;
    int elements = 0;
    int cells = 0;
};

// Text whose markup is longer than this many characters per character of `length` is not
// read for markup: its plain text goes.
constexpr int kMarkupPerCharacter = 16;

// `html` as rich text within `bounds`: the elements p, br, b, i, u, em, strong, a (with its
// href only), ul, ol, li, table, tr, td, th, h1 to h3 and hr; a div, a section and a blockquote
// are written as a paragraph, pre as a paragraph whose line ends are line breaks (its runs of
// spaces kept), h4 to h6 as h3; html, body, thead, tbody, tfoot, span, font, code, small, sup,
// sub, s, del and ins are left out with their content kept; pictures (img) are dropped with the
// place they took, every other attribute is dropped, and every table gets a cell padding of its
// own. Named character references are those of HTML 4. Any other element, a table's or
// row's content that is not a row or cell, or any bound passed: its text alone as plain text (cut
// to the length, over-long words given places to break), escaped so that it reads the same as
// rich text.
BoundedText boundRichText(const QString& html, const RichTextBounds& bounds = RichTextBounds());
QString boundedRichText(const QString& html, const RichTextBounds& bounds = RichTextBounds());

// The text alone of `html`, as the plain text above before it is escaped (for a view that shows
// no markup): cut to `length` characters, an ellipsis where it was cut.
QString plainTextOf(const QString& html, int length);

// `text` as it is written (markup shows as such), as rich text: cut to `bounds.length`, places
// to break in words longer than `bounds.word`, escaped.
QString boundedPlainText(const QString& text, const RichTextBounds& bounds = RichTextBounds());

}  // namespace Gui
