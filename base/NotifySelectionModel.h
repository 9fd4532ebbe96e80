#pragma once
// Selection model that QML can drive with the usual list gestures.
#include <QItemSelectionModel>

namespace Base {

class NotifySelectionModel : public QItemSelectionModel {
    Q_OBJECT
public:
    // The selection commands that QML can name (values of QItemSelectionModel::SelectionFlag).
    enum NotifySelectionFlags {
        NoUpdate = QItemSelectionModel::NoUpdate,
        Select = QItemSelectionModel::Select,
        Toggle = QItemSelectionModel::Toggle,
        ClearAndSelect = QItemSelectionModel::ClearAndSelect
    };
    Q_ENUM(NotifySelectionFlags)

    explicit NotifySelectionModel(QAbstractItemModel* model = nullptr);

    // Applies command to the rows from the current index to index; nothing without a current
    // index.
    Q_INVOKABLE void selectFromCurrent(const QModelIndex& index,
                                       QItemSelectionModel::SelectionFlags command);
    // Every row, column 0 only; the current index stays.
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void unselectAll();

private:
    void applyToAllRows(QItemSelectionModel::SelectionFlags command);
};

}  // namespace Base
