#pragma once
// Rich text built to crash, hold or swell a reader of outside rich text (a notice, release
// notes): background pictures whose removal split the text under a walk over it, style sheets
// over deep nesting (style resolution walks every element's ancestors, once more per rule),
// column spans (each makes a document build up to 20,480 cells) and nesting of thousands of
// elements. Each once crashed the program, held its window for seconds to minutes or took
// gigabytes; bounded, each costs tens of milliseconds at most.
#include <QString>

#include <chrono>
#include <vector>

namespace tralume::test {

struct hostile_rich_text {
    const char* what;
    QString html;
};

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
    };
}

// Far above what any of these costs bounded (under a second, also under the sanitizers), far
// below what they cost before (tens of seconds to minutes, or for good); counted in the reading
// thread's processor time.
constexpr std::chrono::seconds rich_text_hang_bound{5};

}  // namespace tralume::test
