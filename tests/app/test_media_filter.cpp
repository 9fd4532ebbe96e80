// The list's search: rows whose title holds the phrase in any letter case, in list order; the same phrase twice announces once; hidden rows come back in place; a row without an item is not shown.
#include "MediaFilter.h"
#include "MediaItem.h"

#include "base/NotifyList.h"
#include "base/NotifyListModel.h"

#include <QDomDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

using ViewModel::MediaFilter;
using ViewModel::MediaItem;

namespace {

// A restored item has its title before it enters the list, as every item does; its output
// file is the test program itself, which surely exists.
QSharedPointer<MediaItem> titled(const QString& title) {
    QDomDocument document;
    QDomElement element = document.createElement(QStringLiteral("Item"));
    element.setAttribute(QStringLiteral("title"), title);
    element.setAttribute(QStringLiteral("outputPath"), QCoreApplication::applicationFilePath());
    auto item = MediaItem::createRestored(nullptr, nullptr);
    EXPECT_TRUE(item->read(element));
    return item;
}

struct filtered_list {
    filtered_list() { filter.setSourceModel(&model); }
    QStringList shown() const {
        QStringList titles;
        for (int row = 0; row < filter.rowCount(); ++row) titles << filter.itemAt(row)->title();
        return titles;
    }
    Base::NotifyList list;
    Base::NotifyListModel model{&list};
    MediaFilter filter;
};

}  // namespace

TEST(MediaFilter, ShowsTitlesHoldingThePhraseInAnyCase) {
    filtered_list f;
    for (const char* title : {"Holiday Video", "concert", "Wedding", "a holidays trip"}) f.list.append(titled(title));
    EXPECT_EQ(f.shown(), (QStringList{"Holiday Video", "concert", "Wedding", "a holidays trip"})) << "empty phrase";

    struct Case {
        const char* phrase;
        QStringList shown;
    } cases[] = {
        {"HOLIDAY", {"Holiday Video", "a holidays trip"}},
        {"ert", {"concert"}},
        {"edd", {"Wedding"}},
        {" ", {"Holiday Video", "a holidays trip"}},
        {"*", {}},
        {"y v", {"Holiday Video"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        f.filter.setFilterPhrase(QString::fromUtf8(c.phrase));
        EXPECT_EQ(f.shown(), c.shown);
    }
}

TEST(MediaFilter, SamePhraseAnnouncesOnceAndHiddenRowsComeBackInPlace) {
    filtered_list f;
    for (const char* title : {"one", "two", "three"}) f.list.append(titled(title));
    QSignalSpy changes(&f.filter, &MediaFilter::filterPhraseChanged);
    f.filter.setFilterPhrase(QStringLiteral("T"));
    f.filter.setFilterPhrase(QStringLiteral("T"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(f.filter.property("filterPhrase").toString(), QStringLiteral("T"));
    EXPECT_EQ(f.shown(), (QStringList{"two", "three"}));

    f.list.prepend(titled("seven"));
    EXPECT_EQ(f.list.count(), 4);
    EXPECT_EQ(f.shown(), (QStringList{"two", "three"})) << "a new item that does not match stays hidden";
    f.list.prepend(titled("eighT"));
    EXPECT_EQ(f.shown(), (QStringList{"eighT", "two", "three"}));

    f.filter.setFilterPhrase(QString());
    EXPECT_EQ(f.shown(), (QStringList{"eighT", "seven", "one", "two", "three"}));
}

TEST(MediaFilter, ARowWithoutAnItemIsNotShown) {
    filtered_list f;
    f.list.append(QSharedPointer<QObject>::create());
    f.list.append(titled("item"));
    EXPECT_EQ(f.filter.rowCount(), 2) << "no phrase: every row";
    f.filter.setFilterPhrase(QStringLiteral("i"));
    EXPECT_EQ(f.shown(), QStringList{"item"});
}
