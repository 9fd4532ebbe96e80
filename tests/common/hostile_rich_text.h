#pragma once
// Rich text built to crash, hold or swell a reader of outside rich text (a notice, release
// notes): background pictures whose removal split the text under a walk over it, style sheets
// over deep nesting (style resolution walks every element's ancestors, once more per rule),
// column spans (each makes a document build up to 20,480 cells), grids (a document makes every
// row of a table as wide as its widest, so one long row and many empty ones are a square of
// cells), and nesting of thousands of elements. Each once crashed the program, held its window
// for seconds to minutes or took gigabytes.
#include <QString>

#include <chrono>
#include <vector>

namespace tralume::test {

struct hostile_rich_text {
    const char* what;
    QString html;
};

// A table of `rows` rows of `cells` cells, each holding a word.
inline QString rich_text_table(int rows, int cells) {
    return QStringLiteral("<table>") +
           (QStringLiteral("<tr>") + QStringLiteral("<td>x</td>").repeated(cells) + QStringLiteral("</tr>")).repeated(rows) +
           QStringLiteral("</table>");
}

inline std::vector<hostile_rich_text> hostile_rich_texts() {
    const QString span = QStringLiteral("<span style=\"background-image:url(x)\">%1</span>");
    QString fiftySpans;
    for (int i = 0; i < 50; ++i) fiftySpans += QStringLiteral("b") + span.arg(QString(110, QLatin1Char('a')));
    QString styledBold;
    for (int i = 0; i < 50; ++i) styledBold += QStringLiteral("b<b style=\"background-image:url(x)\">a</b>");
    const auto nested = [](const QString& open, const QString& close, int levels) {
        return open.repeated(levels) + QStringLiteral("x") + close.repeated(levels);
    };
    const QString bold = QStringLiteral("<b>"), boldEnd = QStringLiteral("</b>");
    QString rules;
    for (int i = 0; i < 100; ++i) rules += QStringLiteral("x%1 b{color:red}").arg(i);
    const auto spans = [](int rows) {
        return QStringLiteral("<table>") + QStringLiteral("<tr><td colspan=99999>x</td></tr>").repeated(rows) +
               QStringLiteral("</table>");
    };
    // One row of `cells` cells, the first holding `inside`, then `cells` - 1 empty rows: 2 *
    // `cells` elements, `cells` squared cells.
    const auto grid = [](int cells, const QString& inside) {
        return QStringLiteral("<table><tr><td>") + inside + QStringLiteral("</td>") +
               QStringLiteral("<td></td>").repeated(cells - 1) + QStringLiteral("</tr>") +
               QStringLiteral("<tr></tr>").repeated(cells - 1) + QStringLiteral("</table>");
    };
    const auto table = rich_text_table;
    return {
        {"a background picture in one span", QStringLiteral("b") + span.arg(QStringLiteral("a"))},
        {"background pictures in two spans",
         QStringLiteral("b") + span.arg(QStringLiteral("a")) + QStringLiteral("c") + span.arg(QStringLiteral("d"))},
        {"background pictures in 50 spans (8 KB)", fiftySpans},
        {"background pictures on 50 bold runs", styledBold},
        {"one style rule over 800 levels",
         QStringLiteral("<style>x b{color:red}</style>") + nested(bold, boldEnd, 800)},
        {"one style rule over 1,500 levels",
         QStringLiteral("<style>x b{color:red}</style>") + nested(bold, boldEnd, 1500)},
        {"100 style rules over 1,000 levels",
         QStringLiteral("<style>%1</style>").arg(rules) + nested(bold, boldEnd, 1000)},
        {"300 rows of column spans", spans(300)},
        {"1,000 rows of column spans", spans(1000)},
        {"21,000 nested bold runs", nested(bold, boldEnd, 21000)},
        {"12,700 nested divisions", nested(QStringLiteral("<div>"), QStringLiteral("</div>"), 12700)},
        {"8,000 nested lists", nested(QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>"), 8000)},
        {"a grid of 199 cells by 199 rows (3.5 KB, 399 elements, 39,601 cells)", grid(199, QStringLiteral("x"))},
        {"grids of 40 by 40 nested three deep (2.2 KB, 243 elements)",
         grid(40, grid(40, grid(40, QStringLiteral("x"))))},
        {"a grid of 1,000 by 1,000 (18 KB, 2,001 elements)", grid(1000, QStringLiteral("x"))},
        {"a grid of 1,999 by 1,999 (36 KB, 3,999 elements)", grid(1999, QStringLiteral("x"))},
        {"a table of 1 row of 100 cells (the most cells a notice shows)", table(1, 100)},
        {"a table of 50 rows of 2 cells (the most cells a notice shows)", table(50, 2)},
        {"a table of 31 rows of 32 cells (about the most cells release notes show)", table(31, 32)},
        {"a table of 2 by 2 in each cell of a table of 2 by 20", QStringLiteral("<table>") +
             (QStringLiteral("<tr>") + QStringLiteral("<td>%1</td>").arg(table(2, 2)).repeated(20) +
              QStringLiteral("</tr>")).repeated(2) + QStringLiteral("</table>")},
    };
}

// The processor time of the thread that reads one of these and shows it, in a notice or in
// release notes. Bounded, each took at most a tenth of a second in the optimised program (the
// window, the update dialog). Under the sanitizers the program's own code and every allocation
// are many times slower, and beside a machine busy on every processor each thread is slower
// still: there the plain text of 1,000 rows took up to 2.8 s in the window and the largest
// notice tables 1.2 s, so the bound is set well above that. Unbounded, these took tens of
// seconds to minutes, or held for good.
constexpr std::chrono::seconds rich_text_cost_bound{5};

// A wall-clock limit on the same steps that only stops a hang: far above any normal time on any
// machine, however busy.
constexpr std::chrono::seconds rich_text_hang_limit{60};

}  // namespace tralume::test
