/*
 * Narrows a list of items to those whose title contains a phrase; a changed phrase makes the proxy
 * ask filterAcceptsRow about the source rows again.
 */
#include "MediaFilter.h"

#include "MediaItem.h"

#include "base/NotifyListModel.h"

namespace ViewModel {

namespace {
MediaItem* itemOf(const QModelIndex& index) {
    // An invalid index yields an empty variant, and the cast turns that, or an object of another
    // class, into null.
    return qobject_cast<MediaItem*>(index.data(Base::NotifyListModel::ObjectRole).value<QObject*>());
}
}  // namespace

MediaFilter::MediaFilter(QObject* parent) : QSortFilterProxyModel(parent) {}

MediaFilter::~MediaFilter() = default;

void MediaFilter::setFilterPhrase(const QString& phrase) {
    if (phrase == m_filterPhrase) return;
    m_filterPhrase = phrase;
    emit filterPhraseChanged();
    invalidateFilter();
}

MediaItem* MediaFilter::itemAt(int row) const { return itemOf(index(row, 0)); }

bool MediaFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    if (m_filterPhrase.isEmpty()) return true;
    const QAbstractItemModel* source = sourceModel();
    if (!source) return false;
    // A row that holds no item is not shown.
    const MediaItem* item = itemOf(source->index(sourceRow, 0, QModelIndex()));
    // A title that starts with the phrase matches at 0, so only -1 means no match.
    return item && item->title().indexOf(m_filterPhrase, 0, Qt::CaseInsensitive) != -1;
}

}  // namespace ViewModel
