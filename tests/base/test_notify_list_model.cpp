// The item model over a notify list: rows follow every list change consistently, and watched
// item properties become roles that follow their changes.
#include "NotifyListModel.h"
#include "NotifyObject.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using Base::NotifyList;
using Base::NotifyListModel;
using Items = NotifyList::Items;

// Item that announces its properties through the generic signal only.
class NotifyItem : public Base::NotifyObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(int state READ state)
public:
    QString title() const { return title_; }
    int state() const { return state_; }
    // Stores first, then announces, so a receiver that reads the property back gets the new value.
    // Setting the same state again is announced too.
    void setState(int state) {
        state_ = state;
        notifyPropertyChanged("state", state);
    }
    QString title_ = "notify";
    int state_ = 7;
};

// Plain QObject item: title has a NOTIFY signal, state has none.
class PlainItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(int state MEMBER state_)
public:
    QString title() const { return title_; }
    void setTitle(const QString& title) {
        title_ = title;
        emit titleChanged();
    }
    QString title_;
    int state_ = 0;
signals:
    void titleChanged();
};

namespace {

// Collects the complaints of the model tester. The model reports its root index as enabled
// by design, where the tester would rather see no flags: that one complaint is let through.
class TesterWarnings {
public:
    // A message handler is a plain function pointer, so the lambda can capture nothing and the
    // texts go to a static list. That list outlives each instance and is cleared here, or one case
    // would see the complaints of the one before.
    TesterWarnings() {
        messages().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&,
                                              const QString& text) {
            // Debug and info messages are dropped, and so is the one accepted complaint; the rest
            // is stored and not passed on to the previous handler.
            if (type != QtDebugMsg && type != QtInfoMsg &&
                !text.contains("flags == Qt::ItemIsDropEnabled"))
                messages() << text;
        });
    }
    ~TesterWarnings() { qInstallMessageHandler(previous_); }
    static QStringList& messages() {
        static QStringList list;
        return list;
    }

private:
    QtMessageHandler previous_;
};

QSharedPointer<QObject> plain(const QString& title) {
    auto item = QSharedPointer<PlainItem>::create();
    item->title_ = title;
    return item;
}

// Reads through the model's rows and object role, not from the list, so that a row out of step
// with the list shows up.
QStringList titles(const QAbstractItemModel& model) {
    QStringList result;
    for (int row = 0; row < model.rowCount(); ++row)
        result << model.index(row, 0).data(NotifyListModel::ObjectRole).value<QObject*>()
                      ->property("title").toString();
    return result;
}

// Watched names get roles in the order they are passed, starting right after ObjectRole: title and
// state become 258 and 259. The two constants fit only models built with the names in that order.
constexpr int TitleRole = NotifyListModel::ObjectRole + 1;
constexpr int StateRole = NotifyListModel::ObjectRole + 2;

}  // namespace

TEST(NotifyListModel, RowsFollowEveryListOperation) {
    const std::pair<const char*, std::function<void(NotifyList&)>> operations[] = {
        {"append", [](NotifyList& l) { l.append(plain("d")); }},
        {"append list", [](NotifyList& l) { l.append(Items{plain("d"), plain("e")}); }},
        {"prepend", [](NotifyList& l) { l.prepend(plain("d")); }},
        {"prepend list", [](NotifyList& l) { l.prepend(Items{plain("d"), plain("e")}); }},
        {"insert", [](NotifyList& l) { l.insert(1, plain("d")); }},
        {"replace", [](NotifyList& l) { l.replace(1, plain("d")); }},
        {"removeAt", [](NotifyList& l) { l.removeAt(1); }},
        {"erase", [](NotifyList& l) { l.erase(l.begin()); }},
        {"move down", [](NotifyList& l) { l.move(0, 2); }},
        {"move up", [](NotifyList& l) { l.move(2, 0); }},
        {"move next", [](NotifyList& l) { l.move(0, 1); }},
        {"swap", [](NotifyList& l) { l.swap(0, 2); }},
        {"clear", [](NotifyList& l) { l.clear(); }},
        {"clear then append", [](NotifyList& l) { l.clear(); l.append(plain("d")); }},
    };
    for (const auto& [name, run] : operations) {
        SCOPED_TRACE(name);
        // Must be in place before the tester is built, since the tester already checks the model
        // in its constructor. Declared first, it is also destroyed last.
        TesterWarnings warnings;
        NotifyList list;
        list.append(Items{plain("a"), plain("b"), plain("c")});
        NotifyListModel model(&list, {"title"});
        // Warning mode turns a broken model rule into a log message instead of an abort or a test
        // failure; the handler above collects it.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        run(list);
        EXPECT_EQ(TesterWarnings::messages().join("\n").toStdString(), "");
        EXPECT_EQ(model.rowCount(), list.count());
        QStringList expected;
        for (const auto& item : list.items()) expected << item->property("title").toString();
        EXPECT_EQ(titles(model), expected);
    }
}

// Qt names as destination the row in front of which the moved row is put, counted before the move.
// Taking row 0 to final position 2 therefore announces 3, one past the end, while moving up from 2
// to 0 announces 0. Announcing 2 in the first case would mean final position 1.
TEST(NotifyListModel, MoveRowsAnnouncesQtDestination) {
    struct Case {
        int from, to, start, destination;
    };
    for (const Case c : {Case{0, 2, 0, 3}, Case{2, 0, 2, 0}}) {
        NotifyList list;
        list.append(Items{plain("a"), plain("b"), plain("c")});
        NotifyListModel model(&list);
        QSignalSpy spy(&model, &QAbstractItemModel::rowsAboutToBeMoved);
        list.move(c.from, c.to);
        ASSERT_EQ(spy.count(), 1);
        // The signal's arguments are source parent, first row, last row, destination parent and
        // destination row. First and last are equal because one row moves.
        EXPECT_EQ(spy[0][1].toInt(), c.start);
        EXPECT_EQ(spy[0][2].toInt(), c.start);
        EXPECT_EQ(spy[0][4].toInt(), c.destination);
    }
}

TEST(NotifyListModel, SwapAndReplaceReportChangedRows) {
    NotifyList list;
    list.append(Items{plain("a"), plain("b"), plain("c")});
    NotifyListModel model(&list);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    list.swap(0, 2);
    // Rows 0 and 2 are reported one by one, so row 1 between them does not count as changed.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(spy[1][0].toModelIndex().row(), 2);
    // An empty role list is Qt's way of saying that all roles may have changed.
    EXPECT_TRUE(spy[0][2].value<QVector<int>>().isEmpty());
    spy.clear();
    list.replace(1, plain("d"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(spy[0][1].toModelIndex().row(), 1);
}

TEST(NotifyListModel, RolesAndData) {
    NotifyList list;
    auto item = QSharedPointer<NotifyItem>::create();
    list.append(item);

    NotifyListModel bare(&list);
    // 257 is Qt::UserRole plus one. The object role exists even when no property is watched.
    EXPECT_EQ(bare.roleNames(), (QHash<int, QByteArray>{{257, "object"}}));

    NotifyListModel model(&list, {"title", "state"});
    EXPECT_EQ(model.roleNames(),
              (QHash<int, QByteArray>{{257, "object"}, {258, "title"}, {259, "state"}}));
    const QModelIndex row = model.index(0, 0);
    const QVariant object = model.data(row, NotifyListModel::ObjectRole);
    EXPECT_EQ(object.userType(), int(QMetaType::QObjectStar));
    EXPECT_EQ(object.value<QObject*>(), item.data());
    EXPECT_EQ(model.data(row, 258), QVariant("notify"));
    EXPECT_EQ(model.data(row, 259), QVariant(7));
    // One past the last watched role: an unknown role gives an invalid variant.
    EXPECT_FALSE(model.data(row, 260).isValid());
    EXPECT_FALSE(model.data(row, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), NotifyListModel::ObjectRole).isValid());

    EXPECT_EQ(model.flags(QModelIndex()), Qt::ItemFlags(Qt::ItemIsEnabled));
    EXPECT_EQ(model.flags(row), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model.rowCount(row), 0);  // rows have no children
}

TEST(NotifyListModel, WatchedPropertiesOfNotifyObjects) {
    NotifyList list;
    auto first = QSharedPointer<NotifyItem>::create();
    auto second = QSharedPointer<NotifyItem>::create();
    list.append(first);  // present before the model: connected at construction
    NotifyListModel model(&list, {"title", "state"});
    // Appended after the model was built, so it is followed only because the model also connects
    // to items as they arrive.
    list.append(second);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    // The announcement names state, so the row is reported with that one role.
    second->setState(1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(spy[0][2].value<QVector<int>>(), QVector<int>{StateRole});

    first->notifyPropertyChanged("other", 1);
    first->notifyPropertyChanged("State", 1);  // names compare case-sensitively
    EXPECT_EQ(spy.count(), 1);

    // This signal names no property, so the whole row is reported, with an empty role list.
    emit first->updateRequested();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].toModelIndex().row(), 0);
    EXPECT_TRUE(spy[1][2].value<QVector<int>>().isEmpty());
}

TEST(NotifyListModel, WatchedPropertiesOfPlainObjects) {
    NotifyList list;
    auto item = QSharedPointer<PlainItem>::create();
    list.append(item);
    NotifyListModel model(&list, {"title", "state"});
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    // A NOTIFY signal leads to a report without roles, unlike a named change of a NotifyObject, so
    // views have to reread the whole row.
    item->setTitle("x");
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toModelIndex().row(), 0);
    EXPECT_TRUE(spy[0][2].value<QVector<int>>().isEmpty());
    item->setProperty("state", 3);  // no NOTIFY signal: never followed
    EXPECT_EQ(spy.count(), 1);
    // The model reads the property when asked and keeps no copy, so the new value shows although
    // no change was reported.
    EXPECT_EQ(model.data(model.index(0, 0), StateRole), QVariant(3));
}

TEST(NotifyListModel, WithoutWatchedPropertiesNoItemIsFollowed) {
    NotifyList list;
    auto notifying = QSharedPointer<NotifyItem>::create();
    auto plainItem = QSharedPointer<PlainItem>::create();
    list.append(Items{notifying, plainItem});
    NotifyListModel model(&list);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    // With title and state watched, these three calls would each report a row; without names the
    // model leaves the items' signals alone.
    notifying->setState(2);
    emit notifying->updateRequested();
    plainItem->setTitle("y");
    EXPECT_EQ(spy.count(), 0);
}

// The local shared pointers keep the items alive after they leave the list, so they can still emit
// signals that a leftover connection would pass on.
TEST(NotifyListModel, ItemsThatLeftAreNoLongerFollowed) {
    NotifyList list;
    auto removed = QSharedPointer<PlainItem>::create();
    auto replaced = QSharedPointer<NotifyItem>::create();
    auto cleared = QSharedPointer<PlainItem>::create();
    auto replacement = QSharedPointer<PlainItem>::create();
    list.append(Items{removed, replaced, cleared});
    NotifyListModel model(&list, {"title", "state"});
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);

    list.removeAt(0);
    removed->setTitle("gone");
    list.replace(0, replacement);
    // Throws away the replace's own dataChanged, so that the counts below come from the items'
    // signals alone.
    spy.clear();
    replaced->setState(5);
    EXPECT_EQ(spy.count(), 0);
    replacement->setTitle("new");
    EXPECT_EQ(spy.count(), 1);
    list.clear();
    spy.clear();
    cleared->setTitle("gone");
    replacement->setTitle("gone");
    EXPECT_EQ(spy.count(), 0);
}

TEST(NotifyListModel, RefreshItem) {
    NotifyList list;
    auto item = plain("a");
    list.append(Items{plain("x"), item});
    NotifyListModel model(&list);
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    // Reports the row on request even though no property is watched. The item stands at row 1, so
    // a report that merely named the first row would fail.
    model.refreshItem(item.data());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toModelIndex().row(), 1);
    QObject stranger;
    // An object that is not in the list has no row, so nothing is reported.
    model.refreshItem(&stranger);
    EXPECT_EQ(spy.count(), 1);
}

TEST(NotifyListModel, OutlivingItsList) {
    // Held by pointer so that the list can be destroyed before the model.
    auto list = std::make_unique<NotifyList>();
    auto item = QSharedPointer<NotifyItem>::create();
    list->append(item);
    NotifyListModel model(list.get(), {"state"});
    const QModelIndex row = model.index(0, 0);
    list.reset();
    EXPECT_EQ(model.rowCount(), 0);
    // The index was made while the list lived. Its row is gone, so reading it must give an invalid
    // variant and not reach into the destroyed list.
    EXPECT_FALSE(model.data(row, NotifyListModel::ObjectRole).isValid());
    QSignalSpy spy(&model, &QAbstractItemModel::dataChanged);
    // The test's own reference keeps the item alive, so a connection left behind would show here.
    item->setState(3);
    model.refreshItem(item.data());
    EXPECT_EQ(spy.count(), 0);
}

TEST(NotifyListModel, QmlDelegatesReadTheObjectAndWatchedRoles) {
    NotifyList list;
    list.append(Items{plain("a"), plain("b")});
    NotifyListModel model(&list, {"title"});
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml 2.15
        import QtQml.Models 2.15
        Instantiator {
            delegate: QtObject {
                property string fromObject: object.title
                property string fromRole: title
            }
        })",
                      QUrl());
    // Creation is split so that the model can be set before the component completes; the
    // Instantiator then builds its delegates in completeCreate.
    std::unique_ptr<QObject> root(component.beginCreate(engine.rootContext()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    root->setProperty("model", QVariant::fromValue<QObject*>(&model));
    component.completeCreate();

    auto delegates = [&] {
        QStringList texts;
        const int count = root->property("count").toInt();
        for (int i = 0; i < count; ++i) {
            QObject* delegate = nullptr;
            QMetaObject::invokeMethod(root.get(), "objectAt", Q_RETURN_ARG(QObject*, delegate),
                                      Q_ARG(int, i));
            // Joins both readings of one title: "aa" means that the object and the role agree.
            texts << delegate->property("fromObject").toString() + delegate->property("fromRole").toString();
        }
        return texts;
    };
    EXPECT_EQ(delegates(), (QStringList{"aa", "bb"}));
    list.append(plain("c"));
    list.removeAt(0);
    // The list is now b, c, so this renames b. fromObject follows through titleChanged and
    // fromRole through the model's dataChanged; "BB" needs both.
    qobject_cast<PlainItem*>(list.at(0).data())->setTitle("B");
    EXPECT_EQ(delegates(), (QStringList{"BB", "cc"}));
}

#include "test_notify_list_model.moc"
