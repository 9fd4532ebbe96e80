// Rich text from outside as the views get it: pictures and background pictures gone (the text
// around them kept), links kept, and beyond four levels of tables and lists or 4,000 characters
// its plain text instead; what comes out asks for nothing when it is read and laid out again.
#include "InertRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>

#include <gtest/gtest.h>

#include <functional>

namespace {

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

TEST(InertRichText, PicturesGoBoundsHoldAndNothingIsAskedFor) {
    const QString table = QStringLiteral("<table><tr><td>"), tableEnd = QStringLiteral("</td></tr></table>");
    const QString list = QStringLiteral("<ul><li>"), listEnd = QStringLiteral("</li></ul>");
    struct Case {
        const char* what;
        QString html;
        bool rich;         // the markup shows
        QString text;      // the text shown, as the view reads it back
    };
    const Case cases[] = {
        {"links and emphasis", QStringLiteral("<p>Read <a href=\"https://news.example.test/a\">the news</a> <b>now</b></p>"),
         true, QStringLiteral("Read the news now")},
        {"pictures from files, devices and the picture providers",
         QStringLiteral("a<img src=\"file:///dev/zero\"><b>b</b><img src=\"file:///dev/ptmx\" width=\"4\" height=\"4\">"
                        "<img src=\"image://tinted/ff000000/4096x4096/qrc%3A%2Fimage%2Fbin.png\">c"
                        "<img src=\"qrc:/image/bin.png\">"),
         true, QStringLiteral("abc")},
        {"CSS backgrounds", QStringLiteral("<p style=\"background-image: url(file:///dev/zero)\">d</p>"
                                           "<p><b style=\"background: url('file:///dev/ptmx')\">e</b></p>"
                                           "<div style=\"background-image: u\\72l(file:///dev/zero)\">f</div>"),
         true, QStringLiteral("d\ne\nf")},
        {"table, cell and page backgrounds",
         QStringLiteral("<body background=\"file:///dev/zero\"><table background=\"file:///dev/ptmx\">"
                        "<tr><td background=\"file:///dev/zero\" style=\"background-image: url(file:///dev/zero)\">g"
                        "</td></tr></table></body>"),
         true, QStringLiteral("g")},
        {"four levels of tables", nested(table, tableEnd, 4, QStringLiteral("h")), true, QStringLiteral("h")},
        {"four levels of tables and lists", nested(table, tableEnd, 2, nested(list, listEnd, 2, QStringLiteral("i"))),
         true, QStringLiteral("i")},
        {"five levels of tables", nested(table, tableEnd, 5, QStringLiteral("j")), false, QStringLiteral("j")},
        {"tables and lists, five levels", nested(table, tableEnd, 2, nested(list, listEnd, 3, QStringLiteral("k"))),
         false, QStringLiteral("k")},
        {"22 nested tables", nested(table, tableEnd, 22, QStringLiteral("&lt;b&gt;deep")), false, QStringLiteral("<b>deep")},
        {"3,999 characters", QStringLiteral("<i>%1</i>").arg(QString(3999, QLatin1Char('x'))), true, QString(3999, QLatin1Char('x'))},
        {"4,000 characters", QStringLiteral("<i>%1</i>").arg(QString(4000, QLatin1Char('x'))), false,
         QString(4000, QLatin1Char('x'))},
        {"a word of 1 MB", QString(1 << 20, QLatin1Char('w')), false, QString(4000, QLatin1Char('w')) + QChar(0x2026)},
        {"a picture inside a long text", QString(5000, QLatin1Char('y')) + QStringLiteral("<img src=\"file:///dev/zero\">"),
         false, QString(4000, QLatin1Char('y')) + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString shown = Gui::boundedRichText(c.html);
        RecordingDocument view;
        view.setHtml(shown);
        view.setTextWidth(300);
        (void)view.documentLayout()->documentSize();
        EXPECT_EQ(view.asked, QStringList());
        EXPECT_EQ(view.toPlainText().trimmed(), c.text.trimmed());
        EXPECT_EQ(formatted(view), c.rich);
        if (QString(c.what) == QLatin1String("links and emphasis"))
            EXPECT_TRUE(shown.contains(QLatin1String("href=\"https://news.example.test/a\""))) << shown.toStdString();
    }
}

}  // namespace
