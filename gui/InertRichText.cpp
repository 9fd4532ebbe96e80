#include "InertRichText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <vector>

namespace Gui {

QVariant InertTextDocument::loadResource(int, const QUrl&) { return QVariant(); }

namespace {

// Markup read at most, per character of text allowed: a longer markup is read only this far
// and shown as plain text.
constexpr int kMarkupPerCharacter = 16;

// Remembers whether the markup asked for anything at all.
class ProbeDocument : public InertTextDocument {
public:
    bool asked = false;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        asked = true;
        return InertTextDocument::loadResource(type, name);
    }
};

bool isPicture(const QTextFormat& format) {
    return format.isImageFormat() || format.hasProperty(QTextFormat::BackgroundImageUrl);
}

// How deeply tables and lists lie inside one another at the deepest block.
int nesting(const QTextDocument& document) {
    int deepest = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        int level = block.textList() ? block.textList()->format().indent() : 0;
        for (QTextFrame* frame = QTextCursor(block).currentFrame(); frame && frame->parentFrame();
             frame = frame->parentFrame())
            ++level;
        deepest = std::max(deepest, level);
    }
    return deepest;
}

bool namesAPicture(const QTextDocument& document) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (isPicture(block.blockFormat()) || isPicture(block.charFormat())) return true;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (isPicture(it.fragment().charFormat())) return true;
    }
    return false;
}

bool withinBounds(const QTextDocument& document, const RichTextBounds& bounds) {
    return document.characterCount() <= bounds.length && nesting(document) <= bounds.depth;
}

template <class Format>
Format withoutBackgroundPicture(Format format) {
    format.clearProperty(QTextFormat::BackgroundImageUrl);
    return format;
}

// Background pictures of the page, of tables and their cells, of paragraphs and of text.
void dropBackgroundPictures(QTextDocument& document) {
    std::vector<QTextFrame*> frames{document.rootFrame()};
    while (!frames.empty()) {
        QTextFrame* frame = frames.back();
        frames.pop_back();
        if (frame->frameFormat().hasProperty(QTextFormat::BackgroundImageUrl))
            frame->setFrameFormat(withoutBackgroundPicture(frame->frameFormat()));
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            for (int row = 0; row < table->rows(); ++row)
                for (int column = 0; column < table->columns(); ++column) {
                    QTextTableCell cell = table->cellAt(row, column);
                    if (cell.format().hasProperty(QTextFormat::BackgroundImageUrl))
                        cell.setFormat(withoutBackgroundPicture(cell.format()));
                }
        }
        for (QTextFrame* child : frame->childFrames()) frames.push_back(child);
    }
    QTextCursor cursor(&document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        if (block.blockFormat().hasProperty(QTextFormat::BackgroundImageUrl))
            cursor.setBlockFormat(withoutBackgroundPicture(block.blockFormat()));
        if (block.charFormat().hasProperty(QTextFormat::BackgroundImageUrl))
            cursor.setBlockCharFormat(withoutBackgroundPicture(block.charFormat()));
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().hasProperty(QTextFormat::BackgroundImageUrl)) continue;
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(withoutBackgroundPicture(fragment.charFormat()));
        }
    }
}

// Pictures go with the place they took.
void dropPictures(QTextDocument& document) {
    std::vector<std::pair<int, int>> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                pictures.emplace_back(it.fragment().position(), it.fragment().length());
    QTextCursor cursor(&document);
    for (auto it = pictures.rbegin(); it != pictures.rend(); ++it) {
        cursor.setPosition(it->first);
        cursor.setPosition(it->first + it->second, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    dropBackgroundPictures(document);
}

QString asPlainRichText(QString text, int length) {
    if (text.size() > length) {
        text.truncate(length);
        if (!text.isEmpty() && text.at(text.size() - 1).isHighSurrogate()) text.chop(1);
        text += QChar(0x2026);
    }
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

}  // namespace

QString boundedRichText(const QString& html, const RichTextBounds& bounds) {
    const int markup = bounds.length * kMarkupPerCharacter;
    InertTextDocument document;
    document.setHtml(html.left(markup));
    dropPictures(document);
    if (html.size() > markup || !withinBounds(document, bounds))
        return asPlainRichText(document.toPlainText(), bounds.length);

    // What the view gets is read once more as the view reads it: it must ask for nothing and
    // stay within the bounds, or the plain text goes instead.
    const QString written = QTextDocumentFragment(&document).toHtml();
    ProbeDocument probe;
    probe.setHtml(written);
    if (probe.asked || namesAPicture(probe) || !withinBounds(probe, bounds))
        return asPlainRichText(document.toPlainText(), bounds.length);
    return written;
}

}  // namespace Gui
