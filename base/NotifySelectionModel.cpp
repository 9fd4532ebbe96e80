/*
 * Adds range and whole-list selection to QItemSelectionModel. Each gesture builds a single
 * QItemSelection and hands it to select(), which leaves the current index alone.
 */
#include "NotifySelectionModel.h"

#include "BaseMetaTypes.h"

namespace {
const bool metaTypesInstalled = (Base::addBaseMetaTypesPreRoutine(), true);
}

namespace Base {

NotifySelectionModel::NotifySelectionModel(QAbstractItemModel* model)
    : QItemSelectionModel(model) {}

void NotifySelectionModel::selectFromCurrent(const QModelIndex& index,
                                             QItemSelectionModel::SelectionFlags command) {
    const QModelIndex current = currentIndex();
    if (!current.isValid()) return;
    // The current index stays the anchor, so repeated calls with ClearAndSelect grow or shrink the
    // range from the same row.
    select(QItemSelection(current, index), command);
}

void NotifySelectionModel::selectAll() {
    applyToAllRows(QItemSelectionModel::Select);
}

void NotifySelectionModel::unselectAll() {
    applyToAllRows(QItemSelectionModel::Deselect);
}

void NotifySelectionModel::applyToAllRows(QItemSelectionModel::SelectionFlags command) {
    const QAbstractItemModel* itemModel = model();
    if (!itemModel) return;
    const int rows = itemModel->rowCount(QModelIndex());
    // An empty model has no row 0, and rows - 1 would be -1.
    if (rows <= 0) return;
    select(QItemSelection(itemModel->index(0, 0), itemModel->index(rows - 1, 0)), command);
}

}  // namespace Base
