#pragma once
// Rich text from outside the program (a notice from the message feed, the release notes of an
// update) in a form that loads nothing and costs little to lay out. A text document, and the
// QML Text item, ask for every picture and background the markup names, at any address and on
// the GUI thread (a device or a pipe there blocks it for good), and their layout of nested
// tables costs more with every level. So the text is read once into a document that loads
// nothing, loses its pictures, is measured, and the view gets only the HTML that document
// writes back, or its plain text when it nests too deeply or runs too long.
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
    // Characters of text, counting each paragraph and table cell as one more.
    int length = 4000;
};

// `html` as rich text that names nothing to load (no picture, no background picture) and stays
// within `bounds`; beyond them, its text alone as plain text (cut to the length), escaped so
// that it reads the same as rich text.
QString boundedRichText(const QString& html, const RichTextBounds& bounds = RichTextBounds());

}  // namespace Gui
