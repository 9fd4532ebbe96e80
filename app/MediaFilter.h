#pragma once
// The rows the converter's list shows: every item whose title holds the search box's text,
// whatever the letter case, in the order of the item list. The player walks the same rows,
// so what the search hides is skipped by playback too.
#include <QSortFilterProxyModel>
#include <QString>

namespace ViewModel {

class MediaItem;

class MediaFilter : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(QString filterPhrase READ filterPhrase WRITE setFilterPhrase NOTIFY filterPhraseChanged)
public:
    explicit MediaFilter(QObject* parent = nullptr);
    ~MediaFilter() override;

    QString filterPhrase() const { return m_filterPhrase; }
    // Used exactly as typed: no trimming, no patterns.
    void setFilterPhrase(const QString& phrase);

    // The item shown at a row of this model; null when the row holds none.
    MediaItem* itemAt(int row) const;

signals:
    void filterPhraseChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString m_filterPhrase;
};

}  // namespace ViewModel
