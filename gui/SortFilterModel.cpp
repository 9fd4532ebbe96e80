/*
 * Decides row by row what a view sees and in what order. A row's object is fetched through the
 * source model's object role and shown to the enabled filters, then to filterAcceptsObject, while
 * lessThan hands pairs of objects to the selected sorter. A filter's own change arrives in
 * filtersHaveChanged, which announces it and filters again; a new sorter or order goes through the
 * apply methods, which sort and invalidate. filtersChanged also notifies for resetAvailable, which
 * depends on sorter and order, so those methods emit it too.
 */
#include "SortFilterModel.h"

namespace Gui {

namespace {

// The object a row carries; null when it carries none.
QObject* rowObject(const QModelIndex& index) {
    return qvariant_cast<QObject*>(index.data(Base::NotifyListModel::ObjectRole));
}

// Null both for a row without an object and for an object that is no Filter.
Filter* rowFilter(const QAbstractItemModel* model, int sourceRow, const QModelIndex& sourceParent) {
    return qobject_cast<Filter*>(rowObject(model->index(sourceRow, 0, sourceParent)));
}

const QString SwitchFilterType = QStringLiteral("switchfilter");

}  // namespace

bool BasicFilters::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const Filter* filter = rowFilter(sourceModel(), sourceRow, sourceParent);
    return filter && filter->type() == SwitchFilterType;
}

// Not the plain opposite of BasicFilters: a row without a filter shows in neither view.
bool AdvancedFilters::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const Filter* filter = rowFilter(sourceModel(), sourceRow, sourceParent);
    return filter && filter->type() != SwitchFilterType;
}

// Members are initialised in the order the header declares them, which must keep each list ahead
// of the model built on it.
SortFilterModel::SortFilterModel(QObject* parent)
    : QSortFilterProxyModel(parent),
      m_filterList(new Base::NotifyList),
      m_filterModel(new Base::NotifyListModel(m_filterList)),
      m_sorterList(new Base::NotifyList),
      m_sorterModel(new Base::NotifyListModel(m_sorterList)),
      m_basicFilters(new BasicFilters),
      m_advancedFilters(new AdvancedFilters) {
    m_basicFilters->setSourceModel(m_filterModel);
    m_advancedFilters->setSourceModel(m_filterModel);
    m_basicFilters->invalidate();
    m_advancedFilters->invalidate();
}

SortFilterModel::~SortFilterModel() {
    // In a destructor the virtual call reaches this class's disconnectFilter, not an override, so
    // a subclass that connects more has to undo that in its own destructor.
    for (const auto& filter : *m_filterList) disconnectFilter(filter);
    // Users go before what they use: the proxies before their source model, each model before its
    // list.
    delete m_advancedFilters;
    delete m_basicFilters;
    delete m_sorterModel;
    delete m_sorterList;
    delete m_filterModel;
    delete m_filterList;
}

void SortFilterModel::addFilter(const QSharedPointer<Filter>& filter) {
    m_filterList->append(filter.staticCast<QObject>());
    connectFilter(filter);
    emit filtersCountChanged();
    // The newcomer may be on already.
    filtersHaveChanged();
}

void SortFilterModel::removeFilter(int index) {
    // A copy of the shared pointer, so the filter lives until this call returns even if the list
    // held the last reference.
    const auto filter = m_filterList->at(index);
    if (!filter) return;
    disconnectFilter(filter);
    m_filterList->removeAt(index);
    emit filtersCountChanged();
    // Rows the removed filter hid show again.
    filtersHaveChanged();
}

// Leaves the selection alone: it starts at -1, so a first sorter orders nothing until index 0 is
// selected.
void SortFilterModel::addSorter(const QSharedPointer<Sorter>& sorter) {
    m_sorterList->append(sorter.staticCast<QObject>());
    emit sortersCountChanged();
}

void SortFilterModel::setSelectedSorterIndex(int index) {
    if (index == m_selectedSorterIndex || index < 0) return;
    applySelectedSorterIndex(index);
}

void SortFilterModel::applySelectedSorterIndex(int index) {
    m_selectedSorterIndex = index;
    emit selectedSorterIndexChanged();
    emit filtersChanged();
    onSelectedSorterIndexChanged();
    // The first sort gives the proxy a sort column, without which it keeps the source order. Later
    // calls repeat column and order, which Qt skips while dynamic sorting is on, so invalidate is
    // what brings in the new sorter.
    sort(0, sortOrder());
    invalidate();
}

void SortFilterModel::setSortOrder(Qt::SortOrder order) {
    if (order == sortOrder()) return;
    applySortOrder(order);
}

void SortFilterModel::applySortOrder(Qt::SortOrder order) {
    // Sorted before the signals, unlike a sorter change: sortOrder() reads the base proxy, so
    // slots would otherwise still get the old order.
    sort(0, order);
    emit sortOrderChanged();
    emit filtersChanged();
    onSortOrderChanged();
    invalidate();
}

// The list stores plain QObjects and the casts in this class are unchecked, so whoever fills
// filterList() directly must put nothing but Filter objects in it.
int SortFilterModel::filtersEnabledCount() const {
    int count = 0;
    for (const auto& item : *m_filterList)
        if (static_cast<Filter*>(item.data())->isEnabled()) ++count;
    return count;
}

int SortFilterModel::selectedSorterKey() const {
    if (m_selectedSorterIndex < 0 || m_selectedSorterIndex >= sortersCount()) return -1;
    return static_cast<Sorter*>(m_sorterList->at(m_selectedSorterIndex).data())->key().value_or(-1);
}

bool SortFilterModel::resetAvailable() const {
    for (const auto& item : *m_filterList)
        if (static_cast<Filter*>(item.data())->isEnabled()) return true;
    // Index -1 counts as neutral like 0, although reset() turns -1 into 0.
    if (!m_sorterList->isEmpty() && m_selectedSorterIndex >= 1) return true;
    return sortOrder() == Qt::DescendingOrder;
}

bool SortFilterModel::filterAcceptsObject(QObject*) const { return true; }

bool SortFilterModel::lessThanDefault(const QModelIndex& left, const QModelIndex& right) const {
    return left.row() < right.row();
}

void SortFilterModel::reset() {
    // A copy: a filter's reset may lead an owner to change the list.
    const auto filters = m_filterList->items();
    for (const auto& item : filters) static_cast<Filter*>(item.data())->reset();
    if (m_selectedSorterIndex != 0) applySelectedSorterIndex(0);
    if (sortOrder() == Qt::DescendingOrder) applySortOrder(Qt::AscendingOrder);
}

void SortFilterModel::connectFilter(const QSharedPointer<QObject>& filter) {
    connect(static_cast<Filter*>(filter.data()), &Filter::filterChanged, this, &SortFilterModel::filtersHaveChanged);
}

void SortFilterModel::disconnectFilter(const QSharedPointer<QObject>& filter) {
    disconnect(static_cast<Filter*>(filter.data()), &Filter::filterChanged, this, &SortFilterModel::filtersHaveChanged);
}

bool SortFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    QObject* object = rowObject(sourceModel()->index(sourceRow, 0, sourceParent));
    for (const auto& item : *m_filterList) {
        const auto* filter = static_cast<Filter*>(item.data());
        // Filters combine by "and", and the first refusal ends the loop. A row without an object
        // is passed on as null, which accept and filterAcceptsObject have to handle.
        if (filter->isEnabled() && !filter->accept(object)) return false;
    }
    return filterAcceptsObject(object);
}

void SortFilterModel::filtersHaveChanged() {
    emit filtersChanged();
    invalidateFilter();
}

// The indexes are source indexes. Qt swaps the two sides for descending order, so a sorter
// compares in the ascending sense only.
bool SortFilterModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    QObject* leftObject = rowObject(left);
    QObject* rightObject = rowObject(right);
    if (!leftObject || !rightObject) return left.row() < right.row();
    // With two sorters, -1 and 2 both land here, while 0 and 1 pick a sorter.
    if (m_selectedSorterIndex < 0 || m_selectedSorterIndex > sortersCount() - 1) return lessThanDefault(left, right);
    return static_cast<Sorter*>(m_sorterList->at(m_selectedSorterIndex).data())->lessThan(leftObject, rightObject);
}

}  // namespace Gui
