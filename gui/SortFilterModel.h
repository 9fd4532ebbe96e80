#pragma once
// Proxy model for lists of objects shown in QML: hides the rows an enabled filter rejects and
// orders the rest with the sorter the user picked. The filters and sorters are objects in
// observable lists of their own, so a view can list them, count the active ones and offer a
// reset to the neutral state (all filters off, sorter 0, ascending).
//
// The source model's rows carry their object under role 257 (Base::NotifyListModel's "object").
#include "Filter.h"
#include "Sorter.h"

#include "base/NotifyList.h"
#include "base/NotifyListModel.h"

#include <QSharedPointer>
#include <QSortFilterProxyModel>

namespace Gui {

// The filter list seen through its switch filters only.
class BasicFilters : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

// The filter list seen through every filter that is not a switch.
class AdvancedFilters : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
};

class SortFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
    Q_PROPERTY(BasicFilters* filters READ filters CONSTANT)
    Q_PROPERTY(AdvancedFilters* advancedFilters READ advancedFilters CONSTANT)
    Q_PROPERTY(Base::NotifyListModel* sorters READ sorters CONSTANT)
    Q_PROPERTY(int filtersCount READ filtersCount NOTIFY filtersCountChanged)
    Q_PROPERTY(int sortersCount READ sortersCount NOTIFY sortersCountChanged)
    Q_PROPERTY(int selectedSorterIndex READ selectedSorterIndex WRITE setSelectedSorterIndex NOTIFY selectedSorterIndexChanged)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder WRITE setSortOrder NOTIFY sortOrderChanged)
    Q_PROPERTY(int filtersEnabledCount READ filtersEnabledCount NOTIFY filtersChanged)
    Q_PROPERTY(bool resetAvailable READ resetAvailable NOTIFY filtersChanged)
public:
    explicit SortFilterModel(QObject* parent = nullptr);
    ~SortFilterModel() override;

    BasicFilters* filters() const { return m_basicFilters; }
    AdvancedFilters* advancedFilters() const { return m_advancedFilters; }
    Base::NotifyListModel* sorters() const { return m_sorterModel; }
    // The lists themselves; owners that change them directly take on the duties that
    // addFilter, removeFilter and addSorter fulfil.
    Base::NotifyList* filterList() const { return m_filterList; }
    Base::NotifyList* sorterList() const { return m_sorterList; }

    // Appends and connects a filter, announcing the new count and filtering again.
    void addFilter(const QSharedPointer<Filter>& filter);
    // Disconnects and removes the filter at a position, then filters again; out of range
    // changes nothing.
    void removeFilter(int index);
    void addSorter(const QSharedPointer<Sorter>& sorter);

    int filtersCount() const { return m_filterList->count(); }
    int sortersCount() const { return m_sorterList->count(); }
    int selectedSorterIndex() const { return m_selectedSorterIndex; }
    // Negative indexes are ignored; one past the last sorter orders rows by their source row.
    void setSelectedSorterIndex(int index);
    Qt::SortOrder sortOrder() const { return QSortFilterProxyModel::sortOrder(); }
    void setSortOrder(Qt::SortOrder order);
    int filtersEnabledCount() const;
    // The key of the selected sorter, -1 when none is selected or it has no key.
    int selectedSorterKey() const;

    // True when the view differs from the neutral state.
    virtual bool resetAvailable() const;
    virtual bool filterAcceptsObject(QObject* object) const;
    virtual bool lessThanDefault(const QModelIndex& left, const QModelIndex& right) const;
    Q_INVOKABLE virtual void reset();
    virtual void connectFilter(const QSharedPointer<QObject>& filter);
    virtual void disconnectFilter(const QSharedPointer<QObject>& filter);
    virtual void onSelectedSorterIndexChanged() {}
    virtual void onSortOrderChanged() {}

signals:
    void filtersCountChanged();
    void sortersCountChanged();
    void selectedSorterIndexChanged();
    void sortOrderChanged();
    void filtersChanged();

protected slots:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    virtual void filtersHaveChanged();

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    void applySelectedSorterIndex(int index);
    void applySortOrder(Qt::SortOrder order);

    Base::NotifyList* m_filterList;
    Base::NotifyListModel* m_filterModel;
    Base::NotifyList* m_sorterList;
    Base::NotifyListModel* m_sorterModel;
    BasicFilters* m_basicFilters;
    AdvancedFilters* m_advancedFilters;
    int m_selectedSorterIndex = -1;
};

}  // namespace Gui
