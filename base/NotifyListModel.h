#pragma once
// Item model over a NotifyList: one row per item, the item itself under the role "object",
// and optionally chosen item properties as extra roles that follow the items' changes.
#include "NotifyList.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStringList>

namespace Base {

class NotifyListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ObjectRole = Qt::UserRole + 1 };
    Q_ENUM(Role)

    // The watched property at position i gets the role ObjectRole + 1 + i. list must not be
    // null; the model does not own it.
    NotifyListModel(NotifyList* list, const QStringList& watchedProperties = QStringList(),
                    QObject* parent = nullptr);
    ~NotifyListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Emits dataChanged (all roles) for the item's row when the list holds it.
    void refreshItem(QObject* item);

protected slots:
    void onListChanged(Base::ListChangedSignalArgs args);
    void onListAboutToBeChanged(Base::ListChangedSignalArgs args);
    void notifyObjectPropertyChanged(Base::PropertyChangedSignalArgs args);
    void notifyObjectUpdateRequested();
    virtual void metaObjectPropertyChanged();

private:
    void connectItem(QObject* item);
    void disconnectItem(QObject* item);
    // Connects (or disconnects) whatever connectItem follows on the item.
    void followItem(QObject* item, bool follow);
    void emitRowChanged(int row, const QVector<int>& roles = QVector<int>());

    QPointer<NotifyList> list_;
    QStringList watchedProperties_;
};

}  // namespace Base
