// Selection gestures that QML drives on a list.
#include "NotifySelectionModel.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

using Base::NotifySelectionModel;

namespace {

// Runs selection commands on small item models and compares the selected rows of one column with
// the expected list. Row numbers are sorted first because selectedIndexes follows the order of the
// selection ranges, not that of the rows. Each test builds up one selection step by step, so every
// expectation depends on the calls before it.
QList<int> selectedRows(const QItemSelectionModel& selection, int column = 0) {
    QList<int> rows;
    for (const QModelIndex& index : selection.selectedIndexes())
        if (index.column() == column) rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

}  // namespace

TEST(NotifySelectionModel, SelectAndUnselectAllRowsOfColumnZero) {
    QStandardItemModel empty;
    NotifySelectionModel none(&empty);
    none.selectAll();
    none.unselectAll();
    EXPECT_FALSE(none.hasSelection());

    QStandardItemModel model(5, 2);
    NotifySelectionModel selection(&model);
    // Seeds a cell outside column 0 and a current index, so that a change to either by selectAll
    // or unselectAll would show.
    selection.select(model.index(1, 1), QItemSelectionModel::Select);
    selection.setCurrentIndex(model.index(3, 0), QItemSelectionModel::NoUpdate);
    selection.selectAll();
    EXPECT_EQ(selectedRows(selection), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(selectedRows(selection, 1), QList<int>{1});  // other columns stay as they were
    EXPECT_EQ(selection.currentIndex(), model.index(3, 0));
    selection.unselectAll();
    EXPECT_TRUE(selectedRows(selection).isEmpty());
    EXPECT_EQ(selectedRows(selection, 1), QList<int>{1});
}

TEST(NotifySelectionModel, SelectFromCurrent) {
    QStandardItemModel model(8, 1);
    NotifySelectionModel selection(&model);
    selection.selectFromCurrent(model.index(5, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_FALSE(selection.hasSelection());  // no current index

    // Row 7 lies outside the range 2 to 5, so ClearAndSelect has to drop it.
    selection.select(model.index(7, 0), QItemSelectionModel::Select);
    selection.setCurrentIndex(model.index(2, 0), QItemSelectionModel::NoUpdate);
    selection.selectFromCurrent(model.index(5, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(selectedRows(selection), (QList<int>{2, 3, 4, 5}));

    // The current index is still row 2, so this adds rows 0 to 2 to the selected 2 to 5.
    selection.selectFromCurrent(model.index(0, 0), QItemSelectionModel::Select);  // upwards
    EXPECT_EQ(selectedRows(selection), (QList<int>{0, 1, 2, 3, 4, 5}));

    // As QML names the command.
    EXPECT_TRUE(QMetaObject::invokeMethod(
        &selection, "selectFromCurrent", Q_ARG(QModelIndex, model.index(3, 0)),
        Q_ARG(QItemSelectionModel::SelectionFlags,
              QItemSelectionModel::SelectionFlags(NotifySelectionModel::Toggle))));
    // Toggling runs from current row 2 to row 3; both were selected and drop out of 0 to 5.
    EXPECT_EQ(selectedRows(selection), (QList<int>{0, 1, 4, 5}));
}
