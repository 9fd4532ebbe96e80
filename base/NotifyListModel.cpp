/*
 * Presents a NotifyList as rows of a Qt item model and turns the list's two signals into the begin
 * and end calls that Qt requires around a change. The first signal has to arrive while the list
 * still has its old content, the second after the edit. When properties are watched, the model
 * also connects to the items themselves, and a change in an item becomes dataChanged for its row.
 * These connections start with the items present at construction and then follow each Add,
 * Replace, Remove and Reset.
 */
#include "NotifyListModel.h"

#include "BaseMetaTypes.h"
#include "NotifyObject.h"

#include <QMetaProperty>

namespace {
const bool metaTypesInstalled = (Base::addBaseMetaTypesPreRoutine(), true);
}

namespace Base {

NotifyListModel::NotifyListModel(NotifyList* list, const QStringList& watchedProperties,
                                 QObject* parent)
    : QAbstractListModel(parent), list_(list), watchedProperties_(watchedProperties) {
    Q_ASSERT(list);
    // No Add will announce the items already in the list, so they are connected here.
    for (int i = list_->count() - 1; i >= 0; --i) connectItem(list_->at(i).data());
    connect(list_, &NotifyList::listAboutToBeChanged, this,
            &NotifyListModel::onListAboutToBeChanged);
    connect(list_, &NotifyList::listChanged, this, &NotifyListModel::onListChanged);
}

NotifyListModel::~NotifyListModel() {
    // If the list died first, the guarded pointer is null and there is nothing to walk; QObject's
    // destructor drops the connections that remain.
    if (!list_) return;
    for (int i = list_->count() - 1; i >= 0; --i) disconnectItem(list_->at(i).data());
    disconnect(list_, &NotifyList::listAboutToBeChanged, this,
               &NotifyListModel::onListAboutToBeChanged);
    disconnect(list_, &NotifyList::listChanged, this, &NotifyListModel::onListChanged);
}

int NotifyListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children; proxies and views would otherwise look for some under each row.
    if (parent.isValid()) return 0;
    return list_ ? list_->count() : 0;
}

QVariant NotifyListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !list_ || index.row() >= list_->count()) return QVariant();
    QObject* item = list_->at(index.row()).data();
    if (role == ObjectRole) return QVariant::fromValue(item);
    // With the watched properties {a, b}, role ObjectRole + 2 gives 1 and reads b. A built-in role
    // such as Qt::DisplayRole gives a negative number and ends in the empty variant.
    const int watched = role - ObjectRole - 1;
    if (watched >= 0 && watched < watchedProperties_.count() && item)
        return item->property(watchedProperties_.at(watched).toLatin1().constData());
    return QVariant();
}

Qt::ItemFlags NotifyListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? QAbstractItemModel::flags(index) : Qt::ItemFlags(Qt::ItemIsEnabled);
}

QHash<int, QByteArray> NotifyListModel::roleNames() const {
    QHash<int, QByteArray> roles;
    roles.insert(ObjectRole, "object");
    for (int i = 0; i < watchedProperties_.count(); ++i)
        roles.insert(ObjectRole + 1 + i, watchedProperties_.at(i).toLatin1());
    return roles;
}

void NotifyListModel::refreshItem(QObject* item) {
    if (!list_) return;
    const int row = list_->indexOf(item);
    if (row >= 0) emitRowChanged(row);
}

void NotifyListModel::onListAboutToBeChanged(Base::ListChangedSignalArgs args) {
    switch (args.action()) {
    case ListChangedSignalArgs::Add:
        // Qt takes the last row inclusively: two items added at index 3 announce rows 3 to 4.
        beginInsertRows(QModelIndex(), args.index(), args.index() + args.newItems().count() - 1);
        break;
    case ListChangedSignalArgs::Remove:
        beginRemoveRows(QModelIndex(), args.targetIndex(),
                        args.targetIndex() + args.oldItems().count() - 1);
        break;
    case ListChangedSignalArgs::Move: {
        // Qt counts the destination before the rows leave, so a move down lands one further.
        const int destination = args.targetIndex() < args.index() ? args.index() + 1 : args.index();
        // Moving row 0 to 2 passes destination 3, moving row 2 to 0 passes 0. Qt refuses a move
        // onto the same place, which the list rules out by ignoring equal positions.
        beginMoveRows(QModelIndex(), args.targetIndex(),
                      args.targetIndex() + args.oldItems().count() - 1, QModelIndex(), destination);
        break;
    }
    case ListChangedSignalArgs::Reset:
        beginResetModel();
        break;
    // Replace and Swap leave the row count alone and need no begin call; onListChanged() reports
    // them as changed data.
    default:
        break;
    }
}

void NotifyListModel::onListChanged(Base::ListChangedSignalArgs args) {
    const auto newItems = args.newItems();
    const auto oldItems = args.oldItems();
    switch (args.action()) {
    case ListChangedSignalArgs::Add:
        endInsertRows();
        for (const auto& item : newItems) connectItem(item.data());
        break;
    case ListChangedSignalArgs::Replace:
        emit dataChanged(index(args.index()), index(args.index() + newItems.count() - 1));
        // Disconnecting comes first: if an item is replaced by itself, the opposite order would
        // leave it unfollowed.
        for (const auto& item : oldItems) disconnectItem(item.data());
        for (const auto& item : newItems) connectItem(item.data());
        break;
    case ListChangedSignalArgs::Remove:
        endRemoveRows();
        // The arguments still hold the removed items, so these pointers are valid even if the list
        // had the last other reference.
        for (const auto& item : oldItems) disconnectItem(item.data());
        break;
    case ListChangedSignalArgs::Move:
        endMoveRows();
        break;
    case ListChangedSignalArgs::Swap:
        emitRowChanged(args.targetIndex());
        emitRowChanged(args.index());
        break;
    case ListChangedSignalArgs::Reset:
        endResetModel();
        for (const auto& item : oldItems) disconnectItem(item.data());
        for (const auto& item : newItems) connectItem(item.data());
        break;
    default:
        break;
    }
}

void NotifyListModel::notifyObjectPropertyChanged(Base::PropertyChangedSignalArgs args) {
    if (!list_) return;
    const int watched = watchedProperties_.indexOf(args.propertyName());
    if (watched < 0) return;
    const int row = list_->indexOf(args.sender());
    // Only the changed property's role is reported: for the one at position 1 that is ObjectRole +
    // 2.
    if (row >= 0) emitRowChanged(row, {ObjectRole + 1 + watched});
}

void NotifyListModel::notifyObjectUpdateRequested() {
    refreshItem(sender());
}

void NotifyListModel::metaObjectPropertyChanged() {
    // The slot is shared by the watched properties and is not told which one changed, so the whole
    // row is refreshed.
    refreshItem(sender());
}

void NotifyListModel::connectItem(QObject* item) {
    followItem(item, true);
}

void NotifyListModel::disconnectItem(QObject* item) {
    followItem(item, false);
}

void NotifyListModel::followItem(QObject* item, bool follow) {
    // A model without watched properties follows no item at all.
    if (watchedProperties_.isEmpty() || !item) return;
    // A NotifyObject reports through two general signals, and the property name is filtered on
    // arrival. Other objects are followed through the NOTIFY signal of each watched property.
    if (auto* notifying = qobject_cast<NotifyObject*>(item)) {
        if (follow) {
            connect(notifying, &NotifyObject::propertyChanged, this,
                    &NotifyListModel::notifyObjectPropertyChanged);
            connect(notifying, &NotifyObject::updateRequested, this,
                    &NotifyListModel::notifyObjectUpdateRequested);
        } else {
            disconnect(notifying, &NotifyObject::propertyChanged, this,
                       &NotifyListModel::notifyObjectPropertyChanged);
            disconnect(notifying, &NotifyObject::updateRequested, this,
                       &NotifyListModel::notifyObjectUpdateRequested);
        }
        return;
    }
    // The slot is looked up by its text signature, so renaming it means changing this string too.
    // Having no parameters, it fits NOTIFY signals with any arguments.
    const QMetaMethod slot =
        metaObject()->method(metaObject()->indexOfSlot("metaObjectPropertyChanged()"));
    const QMetaObject* itemMeta = item->metaObject();
    for (const QString& name : qAsConst(watchedProperties_)) {
        const int propertyIndex = itemMeta->indexOfProperty(name.toLatin1().constData());
        // A name the item's class does not declare is skipped, as is a property without a NOTIFY
        // signal: the remaining names are still followed.
        if (propertyIndex < 0) continue;
        const QMetaProperty property = itemMeta->property(propertyIndex);
        if (!property.hasNotifySignal()) continue;
        // Unique: properties sharing one NOTIFY signal would otherwise report a change twice.
        if (follow)
            connect(item, property.notifySignal(), this, slot, Qt::UniqueConnection);
        else
            disconnect(item, property.notifySignal(), this, slot);
    }
}

void NotifyListModel::emitRowChanged(int row, const QVector<int>& roles) {
    // With `roles` left empty, dataChanged tells views that any role of the row may have changed.
    const QModelIndex at = index(row);
    emit dataChanged(at, at, roles);
}

}  // namespace Base
