#include "InertRichText.h"

#include "NamedCharacterReferences.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <utility>
#include <vector>

namespace Gui {

QVariant InertTextDocument::loadResource(int, const QUrl&) { return QVariant(); }

namespace {

// The padding of the cells of every table written, in pixels.
constexpr int kCellPadding = 4;

// The elements written, and what the bounds count of them.
struct Element {
    QLatin1String name;
    // Starts a paragraph, a list item or a cell (or breaks a line): one more character, and a
    // place where a word ends.
    bool block;
    // A table or a list, counted for `depth`.
    bool structure;
};

const Element kElements[] = {
    {QLatin1String("p"), true, false},      {QLatin1String("br"), true, false},    {QLatin1String("b"), false, false},
    {QLatin1String("i"), false, false},     {QLatin1String("u"), false, false},    {QLatin1String("em"), false, false},
    {QLatin1String("strong"), false, false}, {QLatin1String("a"), false, false},   {QLatin1String("ul"), true, true},
    {QLatin1String("ol"), true, true},      {QLatin1String("li"), true, false},    {QLatin1String("table"), true, true},
    {QLatin1String("tr"), true, false},     {QLatin1String("td"), true, false},    {QLatin1String("th"), true, false},
    {QLatin1String("h1"), true, false},     {QLatin1String("h2"), true, false},    {QLatin1String("h3"), true, false},
    {QLatin1String("hr"), true, false},
    // Preformatted text, written as a paragraph whose line ends are line breaks: a document lays
    // its own preformatted lines out unbroken, however long.
    {QLatin1String("pre"), true, false},
};

// Elements read as one of the list: a division, a section and a block quote are a paragraph,
// the smaller headings the last heading there is.
struct Alias {
    QLatin1String name;
    QLatin1String writtenAs;
};
const Alias kAliases[] = {
    {QLatin1String("div"), QLatin1String("p")},
    {QLatin1String("section"), QLatin1String("p")},
    {QLatin1String("blockquote"), QLatin1String("p")},
    {QLatin1String("h4"), QLatin1String("h3")},
    {QLatin1String("h5"), QLatin1String("h3")},
    {QLatin1String("h6"), QLatin1String("h3")},
};

// Wrappers whose content is kept without them: a page's own, a table's groups of rows, and
// inline runs that only style their text.
bool passedOver(const QString& name) {
    for (const char* wrapper :
         {"html", "body", "thead", "tbody", "tfoot", "span", "font", "code", "small", "sup", "sub", "s", "del", "ins"})
        if (name == QLatin1String(wrapper)) return true;
    return false;
}

// The element an admitted name is written as; null for any other name.
const Element* admitted(const QString& name) {
    for (const Alias& alias : kAliases)
        if (name == alias.name) return admitted(alias.writtenAs);
    for (const Element& element : kElements)
        if (name == element.name) return &element;
    return nullptr;
}

bool is(const Element* element, const char* name) { return element && element->name == QLatin1String(name); }

bool isCell(const Element* element) { return is(element, "td") || is(element, "th"); }

// The name an element is written with.
QLatin1String writtenName(const Element* element) { return is(element, "pre") ? QLatin1String("p") : element->name; }

// Elements without content or end tag.
bool isVoid(const Element* element) { return is(element, "br") || is(element, "hr"); }

// Rows stand only in tables and cells only in rows, and a table or a row holds nothing else.
bool fits(const Element* element, const Element* parent) {
    if (is(element, "tr")) return is(parent, "table");
    if (isCell(element)) return is(parent, "tr");
    return !is(parent, "table") && !is(parent, "tr");
}

// Elements whose content is not text, skipped in the plain text as well.
bool holdsNoText(const QString& name) {
    for (const char* raw : {"script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes"})
        if (name == QLatin1String(raw)) return true;
    return false;
}

// Elements that start a line of the plain text.
bool startsALine(const QString& name) {
    for (const char* block :
         {"br",         "p",       "div",     "li",         "ul",      "ol",     "dl",     "dt",  "dd",
          "table",      "tr",      "caption", "h1",         "h2",      "h3",     "h4",     "h5",  "h6",
          "blockquote", "pre",     "hr",      "section",    "article", "header", "footer", "nav", "aside",
          "main",       "address", "figure",  "figcaption", "center",  "form"})
        if (name == QLatin1String(block)) return true;
    return false;
}

bool isAsciiLetter(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }
bool isHtmlSpace(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\f');
}

// One piece of the markup: text (its character references decoded), a start tag or an end tag.
struct Token {
    enum Type { Text, Start, End } type = Text;
    QString text;
    // Lower case.
    QString name;
    // The first href attribute's value, decoded.
    QString href;
    bool hasHref = false;
    bool selfClosing = false;
};

// Reads markup the way a browser reads its body, on the raw characters and once: comments,
// declarations and processing instructions are passed over, the content of a script, a style
// sheet or a title is passed over whole, a '<' that starts no tag is text, a tag left open at
// the end is dropped.
class MarkupReader {
public:
    explicit MarkupReader(const QString& markup) : s_(markup), n_(markup.size()) {}

    bool next(Token& token) {
        token = Token();
        if (!skipTo_.isEmpty()) skipRawText();
        QString text;
        while (pos_ < n_) {
            const QChar c = s_.at(pos_);
            if (c == QLatin1Char('&')) {
                decodeReference(text);
                continue;
            }
            if (c != QLatin1Char('<') || pos_ + 1 >= n_) {
                text += c;
                ++pos_;
                continue;
            }
            const QChar after = s_.at(pos_ + 1);
            if (isAsciiLetter(after) ||
                (after == QLatin1Char('/') && pos_ + 2 < n_ && isAsciiLetter(s_.at(pos_ + 2)))) {
                if (!text.isEmpty()) break;
                if (readTag(token)) return true;
                continue;  // a tag cut off by the end
            }
            if (after == QLatin1Char('!') || after == QLatin1Char('?') || after == QLatin1Char('/')) {
                passOver();
                continue;
            }
            text += c;
            ++pos_;
        }
        if (text.isEmpty()) return false;
        token.type = Token::Text;
        token.text = text;
        return true;
    }

private:
    // Comments to their end, other declarations, instructions and bogus end tags to the next '>'.
    void passOver() {
        if (s_.midRef(pos_, 4) == QLatin1String("<!--")) {
            const int end = s_.indexOf(QLatin1String("-->"), pos_ + 4);
            pos_ = end < 0 ? n_ : end + 3;
            return;
        }
        const int end = s_.indexOf(QLatin1Char('>'), pos_ + 1);
        pos_ = end < 0 ? n_ : end + 1;
    }

    void skipRawText() {
        const QString closing = QLatin1String("</") + skipTo_;
        for (int at = s_.indexOf(closing, pos_, Qt::CaseInsensitive); at >= 0;
             at = s_.indexOf(closing, at + 1, Qt::CaseInsensitive)) {
            const int after = at + closing.size();
            if (after >= n_ || isHtmlSpace(s_.at(after)) || s_.at(after) == QLatin1Char('/') ||
                s_.at(after) == QLatin1Char('>')) {
                pos_ = at;
                skipTo_.clear();
                return;
            }
        }
        pos_ = n_;
        skipTo_.clear();
    }

    void skipSpaces() {
        while (pos_ < n_ && isHtmlSpace(s_.at(pos_))) ++pos_;
    }

    bool readTag(Token& token) {
        ++pos_;
        token.type = Token::Start;
        if (s_.at(pos_) == QLatin1Char('/')) {
            token.type = Token::End;
            ++pos_;
        }
        const int nameStart = pos_;
        while (pos_ < n_ && !isHtmlSpace(s_.at(pos_)) && s_.at(pos_) != QLatin1Char('/') &&
               s_.at(pos_) != QLatin1Char('>'))
            ++pos_;
        token.name = s_.mid(nameStart, pos_ - nameStart).toLower();
        while (true) {
            skipSpaces();
            if (pos_ >= n_) return false;
            const QChar c = s_.at(pos_);
            if (c == QLatin1Char('>')) {
                ++pos_;
                break;
            }
            if (c == QLatin1Char('/')) {
                ++pos_;
                if (pos_ < n_ && s_.at(pos_) == QLatin1Char('>')) {
                    token.selfClosing = true;
                    ++pos_;
                    break;
                }
                continue;
            }
            const int attributeStart = pos_++;
            while (pos_ < n_ && !isHtmlSpace(s_.at(pos_)) && s_.at(pos_) != QLatin1Char('/') &&
                   s_.at(pos_) != QLatin1Char('>') && s_.at(pos_) != QLatin1Char('='))
                ++pos_;
            const QStringRef attribute = s_.midRef(attributeStart, pos_ - attributeStart);
            const bool href = attribute.compare(QLatin1String("href"), Qt::CaseInsensitive) == 0;
            skipSpaces();
            if (pos_ >= n_ || s_.at(pos_) != QLatin1Char('=')) continue;
            ++pos_;
            skipSpaces();
            if (pos_ >= n_) return false;
            QString value;
            const QChar quote = s_.at(pos_);
            if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
                ++pos_;
                while (pos_ < n_ && s_.at(pos_) != quote) {
                    if (s_.at(pos_) == QLatin1Char('&')) {
                        decodeReference(value);
                    } else {
                        value += s_.at(pos_++);
                    }
                }
                if (pos_ >= n_) return false;
                ++pos_;
            } else {
                while (pos_ < n_ && !isHtmlSpace(s_.at(pos_)) && s_.at(pos_) != QLatin1Char('>')) {
                    if (s_.at(pos_) == QLatin1Char('&')) {
                        decodeReference(value);
                    } else {
                        value += s_.at(pos_++);
                    }
                }
            }
            if (href && !token.hasHref) {
                token.hasHref = true;
                token.href = value;
            }
        }
        if (token.type == Token::Start && !token.selfClosing && holdsNoText(token.name)) skipTo_ = token.name;
        return true;
    }

    // A character reference at '&': decoded into `to` when it is one, otherwise the '&' as text.
    void decodeReference(QString& to) {
        int at = pos_ + 1;
        if (at < n_ && s_.at(at) == QLatin1Char('#')) {
            ++at;
            const bool hex = at < n_ && (s_.at(at) == QLatin1Char('x') || s_.at(at) == QLatin1Char('X'));
            if (hex) ++at;
            const int digitsStart = at;
            // Beyond the last character, the value stops growing and stands for no character.
            uint value = 0;
            for (; at < n_; ++at) {
                const QChar c = s_.at(at);
                int digit;
                if (isAsciiDigit(c))
                    digit = c.unicode() - '0';
                else if (hex && c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))
                    digit = c.toLower().unicode() - 'a' + 10;
                else
                    break;
                if (value <= 0x10FFFF) value = value * (hex ? 16 : 10) + uint(digit);
            }
            if (at == digitsStart) {
                to += QLatin1Char('&');
                ++pos_;
                return;
            }
            if (at < n_ && s_.at(at) == QLatin1Char(';')) ++at;
            pos_ = at;
            if (value == 0 || value > 0x10FFFF || QChar::isSurrogate(value) ||
                (value < 0x20 && value != '\t' && value != '\n' && value != '\r'))
                value = 0xFFFD;
            if (QChar::requiresSurrogates(value)) {
                to += QChar(QChar::highSurrogate(value));
                to += QChar(QChar::lowSurrogate(value));
            } else {
                to += QChar(char16_t(value));
            }
            return;
        }
        while (at < n_ && at - pos_ <= kLongestReferenceName && (isAsciiLetter(s_.at(at)) || isAsciiDigit(s_.at(at))))
            ++at;
        if (at < n_ && s_.at(at) == QLatin1Char(';')) {
            const char16_t character = namedCharacterReference(QStringView(s_).mid(pos_ + 1, at - pos_ - 1));
            if (character) {
                to += QChar(character);
                pos_ = at + 1;
                return;
            }
        }
        to += QLatin1Char('&');
        ++pos_;
    }

    const QString& s_;
    const int n_;
    int pos_ = 0;
    // After the start tag of an element that holds no text: its name.
    QString skipTo_;
};

// The longest run of text between two places where a line may break, over pieces of text that
// follow one another in a line.
class WordMeasure {
public:
    int longest = 0;

    void add(const QString& text) {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
        int last = 0;
        for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
            int end = at;
            while (end > last && isHtmlSpace(text.at(end - 1))) --end;
            run_ += end - last;
            longest = std::max(longest, run_);
            // The end of the piece is a place to break only after white space: the next piece
            // may go on with the same word.
            if (at < text.size() || end < at) run_ = 0;
            last = at;
        }
    }
    void breakHere() { run_ = 0; }

private:
    int run_ = 0;
};

// The markup written again from what was admitted, while it keeps within the bounds.
class Admission {
public:
    explicit Admission(const RichTextBounds& bounds) : bounds_(bounds) {}

    // False once the markup is refused.
    bool take(const Token& token) {
        // A line end just after the start of preformatted text is no line of it, as in HTML.
        const bool preStart = std::exchange(preStart_, false);
        switch (token.type) {
        case Token::Text: return text(token.text, preStart);
        case Token::Start: return start(token);
        case Token::End: return end(token.name);
        }
        return false;
    }

    // False when the markup is refused after all: the tables it holds build too many cells.
    bool finish(BoundedText& result) {
        while (!open_.empty()) close();
        if (cells_ > bounds_.cells) return false;
        result.html = out_;
        result.rich = true;
        result.length = length_;
        result.elements = elements_;
        result.cells = int(cells_);
        return true;
    }

private:
    const Element* top() const { return open_.empty() ? nullptr : open_.back(); }

    bool withinLength() const { return length_ <= bounds_.length && words_.longest <= bounds_.word; }

    bool text(const QString& text, bool preStart) {
        // A table holds rows and a row cells, nothing else.
        if (is(top(), "table") || is(top(), "tr")) return std::all_of(text.begin(), text.end(), isHtmlSpace);
        return preformatted_ > 0 ? preformatted(text, preStart) : written(text);
    }

    // Preformatted text keeps its line ends, written as line breaks, and the width of its runs
    // of spaces (a tab counting as one): every second space of a run, and all of a line's indent,
    // is a no-break space, so that a document keeps them all and a line may still break at the
    // others. It is counted and measured as it is written.
    bool preformatted(const QString& text, bool atStart) {
        int from = 0;
        if (atStart && text.startsWith(QLatin1Char('\r'))) ++from;
        if (atStart && from < text.size() && text.at(from) == QLatin1Char('\n')) ++from;
        QString line;
        for (int at = from; at <= text.size(); ++at) {
            const QChar c = at < text.size() ? text.at(at) : QChar();
            if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\f')) continue;
            // The run of spaces just before `at`.
            int run = at;
            while (run > from && isHtmlSpace(text.at(run - 1)) && text.at(run - 1) != QLatin1Char('\n') &&
                   text.at(run - 1) != QLatin1Char('\r'))
                --run;
            const bool indent = line.isEmpty() && lineStart_;
            for (int i = run; i < at; ++i)
                line += !indent && (at - 1 - i) % 2 == 0 ? QChar(QLatin1Char(' ')) : QChar(QChar::Nbsp);
            if (at == text.size()) break;
            if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
                line += c;
                continue;
            }
            if (c == QLatin1Char('\r') && at + 1 < text.size() && text.at(at + 1) == QLatin1Char('\n')) ++at;
            if (!written(line) || !lineBreak()) return false;
            line.clear();
            lineStart_ = true;
        }
        if (line.isEmpty()) return true;
        lineStart_ = false;
        return written(line);
    }

    bool lineBreak() {
        ++length_;
        space_ = true;
        words_.breakHere();
        out_ += QLatin1String("<br>");
        return withinLength();
    }

    bool written(const QString& text) {
        // Runs of white space show as one space; a no-break space shows as itself.
        for (const QChar c : text) {
            const bool space = isHtmlSpace(c);
            if (!space || !space_) ++length_;
            space_ = space;
        }
        words_.add(text);
        out_ += text.toHtmlEscaped();
        return withinLength();
    }

    bool start(const Token& token) {
        // A picture goes with the place it took.
        if (token.name == QLatin1String("img")) return true;
        if (passedOver(token.name)) return ++elements_ <= bounds_.elements;
        const Element* element = admitted(token.name);
        if (!element || ++elements_ > bounds_.elements) return false;
        // The places where opening an element closes the one open, as in HTML.
        if ((is(element, "li") || is(element, "p")) && top() == element) close();
        if (isCell(element) && isCell(top())) close();
        if (is(element, "tr")) {
            if (isCell(top())) close();
            if (is(top(), "tr")) close();
        }
        if (!fits(element, top())) return false;
        if (element->block) {
            ++length_;
            space_ = true;
            lineStart_ = true;
            words_.breakHere();
        }
        if (isVoid(element)) {
            out_ += QLatin1Char('<') + writtenName(element) + QLatin1Char('>');
            return withinLength();
        }
        if (!countCells(element)) return false;
        out_ += QLatin1Char('<') + writtenName(element);
        // Cells of their own padding: every attribute from outside is dropped, and without it a
        // document sets the text of neighbouring cells all but together.
        if (is(element, "table")) out_ += QLatin1String(" cellpadding=\"") + QString::number(kCellPadding) + QLatin1Char('"');
        if (is(element, "a") && token.hasHref) {
            length_ += token.href.size();
            out_ += QLatin1String(" href=\"") + token.href.toHtmlEscaped() + QLatin1Char('"');
        }
        out_ += QLatin1Char('>');
        open_.push_back(element);
        if (element->structure) ++structures_;
        if (is(element, "pre")) {
            ++preformatted_;
            preStart_ = true;
            lineStart_ = true;
        }
        if (token.selfClosing) close();
        return withinLength() && structures_ <= bounds_.depth && int(open_.size()) <= bounds_.nesting;
    }

    bool end(const QString& name) {
        if (name == QLatin1String("img") || passedOver(name)) return true;
        const Element* element = admitted(name);
        if (!element) return false;
        if (isVoid(element)) return true;
        const auto found = std::find(open_.rbegin(), open_.rend(), element);
        // An end tag of nothing open is passed over.
        if (found == open_.rend()) return true;
        for (auto count = found - open_.rbegin() + 1; count > 0; --count) close();
        if (element->block) {
            space_ = true;
            lineStart_ = true;
            words_.breakHere();
        }
        return true;
    }

    void close() {
        const Element* element = open_.back();
        open_.pop_back();
        if (element->structure) --structures_;
        if (is(element, "pre")) --preformatted_;
        if (is(element, "table")) {
            const double cells = tables_.back().cells(0);
            tables_.pop_back();
            (tables_.empty() ? cells_ : tables_.back().inner) += cells;
        }
        out_ += QLatin1String("</") + writtenName(element) + QLatin1Char('>');
    }

    // A text document gives every row of a table as many cells as its widest row, and lays a
    // table inside a cell out again with the table around it: so a table counts its rows times
    // its widest row, and a table inside a cell counts once for each cell of the tables around
    // it. False once the tables so far build more cells than the bound.
    bool countCells(const Element* element) {
        if (is(element, "table")) {
            tables_.emplace_back();
            return true;
        }
        if (is(element, "tr")) {
            ++tables_.back().rows;
            tables_.back().inRow = 0;
        } else if (isCell(element)) {
            Table& table = tables_.back();
            table.widest = std::max(table.widest, ++table.inRow);
        } else {
            return true;
        }
        // Rows and cells only grow: what the open tables count already is never less at the end.
        double open = 0;
        for (auto table = tables_.rbegin(); table != tables_.rend(); ++table) open = table->cells(open);
        return cells_ + open <= bounds_.cells;
    }

    struct Table {
        double rows = 0;
        double widest = 0;
        double inRow = 0;
        // The cells of the tables closed inside it.
        double inner = 0;
        // Its own cells, each also counting the tables inside it (those closed and `open`).
        double cells(double open) const { return rows * widest * (1 + inner + open); }
    };

    const RichTextBounds& bounds_;
    QString out_;
    std::vector<const Element*> open_;
    // The open tables, outermost first, and the cells of those closed outside any other (counted
    // in floating point: a product through four levels passes any integer).
    std::vector<Table> tables_;
    double cells_ = 0;
    int structures_ = 0;
    int elements_ = 0;
    // The end of the document counts as one.
    int length_ = 1;
    bool space_ = true;
    // Open preformatted elements; whether the last token opened one; whether its text is at the
    // start of a line.
    int preformatted_ = 0;
    bool preStart_ = false;
    bool lineStart_ = true;
    WordMeasure words_;
};

// A zero-width space in every run longer than `word`, so that no line is laid out around a word
// longer than that.
QString withPlacesToBreak(const QString& text, int word) {
    QString result;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    int last = 0;
    for (int at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
        int run = 0;
        for (int i = last; i < at; ++i) {
            if (run >= word && !text.at(i).isLowSurrogate() && !text.at(i).isSpace()) {
                result += QChar(0x200B);
                run = 0;
            }
            result += text.at(i);
            ++run;
        }
        last = at;
    }
    return result;
}

// `text` cut to `length` characters, with an ellipsis where it was cut.
QString cut(const QString& text, int length) {
    if (text.size() <= length) return text;
    QString kept = text.left(std::max(0, length));
    if (!kept.isEmpty() && kept.at(kept.size() - 1).isHighSurrogate()) kept.chop(1);
    return kept + QChar(0x2026);
}

// The text alone, as plain text: white space collapsed, a line for each paragraph, list item,
// row and line break, cut to `length`.
QString textAlone(const QString& html, int length) {
    MarkupReader reader(html);
    QString text;
    bool lineStart = true;
    bool pendingSpace = false;
    for (Token token; text.size() <= length && reader.next(token);) {
        if (token.type != Token::Text) {
            if (token.name == QLatin1String("br") || (startsALine(token.name) && !lineStart)) {
                text += QLatin1Char('\n');
                lineStart = true;
                pendingSpace = false;
            } else if (token.name == QLatin1String("td") || token.name == QLatin1String("th")) {
                pendingSpace = true;
            }
            continue;
        }
        for (const QChar c : qAsConst(token.text)) {
            if (c.isSpace()) {
                pendingSpace = true;
                continue;
            }
            if (pendingSpace && !lineStart) text += QLatin1Char(' ');
            pendingSpace = false;
            lineStart = false;
            text += c;
            if (text.size() > length) break;
        }
    }
    while (!text.isEmpty() && text.at(text.size() - 1).isSpace()) text.chop(1);
    return cut(text, length);
}

// Plain text as rich text that reads the same: escaped, a line break for each line, places to
// break in its long words.
QString asRichText(const QString& text, int word) {
    return withPlacesToBreak(text, std::max(1, word)).toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

BoundedText plainText(const QString& html, const RichTextBounds& bounds) {
    const QString text = textAlone(html, bounds.length);
    BoundedText result;
    result.length = text.size() + 1;
    result.html = asRichText(text, bounds.word);
    return result;
}

}  // namespace

BoundedText boundRichText(const QString& html, const RichTextBounds& bounds) {
    // Markup far longer than the text it may hold is not read for markup at all.
    if (html.size() > qint64(bounds.length) * kMarkupPerCharacter) return plainText(html, bounds);
    MarkupReader reader(html);
    Admission admission(bounds);
    for (Token token; reader.next(token);)
        if (!admission.take(token)) return plainText(html, bounds);
    BoundedText result;
    if (!admission.finish(result)) return plainText(html, bounds);
    return result;
}

QString boundedRichText(const QString& html, const RichTextBounds& bounds) { return boundRichText(html, bounds).html; }

QString plainTextOf(const QString& html, int length) { return textAlone(html, length); }

QString boundedPlainText(const QString& text, const RichTextBounds& bounds) {
    return asRichText(cut(text, bounds.length), bounds.word);
}

}  // namespace Gui
