/*
 * Lets the window documents run without a converter behind them. `fake_main` owns the list,
 * actions, player and settings as members and hands QML plain pointers to them, so it must outlive
 * the documents that use it. Rows made by `addRow` go into `fake_items`, which shows those that
 * match the filter; deleting a row signals back to `fake_main`, which takes it off the list and
 * announces the new count. Tests write the public fields directly, and bindings notice such a
 * write only when the property's notify signal is emitted afterwards.
 */
#pragma once
// What the window documents read of the converter's view models, as plain objects a test sets
// at will: the main view model with its filtered list of rows, actions and preferences. Every
// call a document makes is recorded.
#include "About.h"
#include "ListModelWithIndex.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>

namespace tralume::test {

// Starts disabled, so a test has to enable it before a document bound to `enabled` offers it.
class fake_action : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled MEMBER m_enabled NOTIFY enabledChanged)
public:
    void setEnabled(bool enabled) {
        m_enabled = enabled;
        emit enabledChanged();
    }
    // Counts even while disabled, so a test can tell whether a document calls an action it should
    // have held back.
    Q_INVOKABLE void trigger() { ++triggered; }
    int triggered = 0;
signals:
    void enabledChanged();

private:
    bool m_enabled = false;
};

// One row as `MediaItemViewModel` shows it.
class fake_row : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title MEMBER title NOTIFY changed)
    Q_PROPERTY(qlonglong duration MEMBER duration NOTIFY changed)
    Q_PROPERTY(QString thumbnail MEMBER thumbnail NOTIFY changed)
    Q_PROPERTY(QString quality MEMBER quality NOTIFY changed)
    Q_PROPERTY(int converterCompleteness MEMBER converterCompleteness NOTIFY changed)
    Q_PROPERTY(qlonglong converterTime MEMBER converterTime NOTIFY changed)
    Q_PROPERTY(qlonglong playerTime MEMBER playerTime NOTIFY changed)
    Q_PROPERTY(int state MEMBER state NOTIFY changed)
    Q_PROPERTY(int error MEMBER error NOTIFY changed)
    Q_PROPERTY(QString outputPath MEMBER outputPath NOTIFY changed)
    Q_PROPERTY(QString missingLibrary MEMBER missingLibrary NOTIFY changed)
    Q_PROPERTY(bool showOutputAvailable MEMBER showOutputAvailable NOTIFY changed)
    Q_PROPERTY(bool playAvailable MEMBER playAvailable NOTIFY changed)
    Q_PROPERTY(bool pauseAvailable MEMBER pauseAvailable NOTIFY changed)
public:
    QString title;
    qlonglong duration = 0;
    QString thumbnail;
    QString quality;
    int converterCompleteness = 0;
    qlonglong converterTime = 0;
    qlonglong playerTime = 0;
    int state = 0;
    int error = 0;
    QString outputPath;
    QString missingLibrary;
    bool showOutputAvailable = false;
    bool playAvailable = false;
    bool pauseAvailable = false;
    QStringList calls;

    // One signal notifies for every property of the row, so a test can set several fields and then
    // call this once.
    void update() { emit changed(); }
    // Without an argument and with false the record is the same, "deleteItem"; only true is told
    // apart. The row object survives the call, so its `calls` can still be read afterwards.
    Q_INVOKABLE void deleteItem(bool deleteFile = false) {
        calls << (deleteFile ? QStringLiteral("deleteItem(true)") : QStringLiteral("deleteItem"));
        emit deleteRequested(this);
    }
    Q_INVOKABLE void play() { calls << QStringLiteral("play"); }
    Q_INVOKABLE void pause() { calls << QStringLiteral("pause"); }
    Q_INVOKABLE void togglePlay() { calls << QStringLiteral("togglePlay"); }
    Q_INVOKABLE void showOutput() { calls << QStringLiteral("showOutput"); }
    Q_INVOKABLE void pauseConverter() { calls << QStringLiteral("pauseConverter"); }
    Q_INVOKABLE void resumeConverter() { calls << QStringLiteral("resumeConverter"); }
signals:
    void changed();
    void deleteRequested(fake_row* row);
};

// The rows whose title holds the filter phrase, with the role "object".
class fake_items : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString filterPhrase READ filterPhrase WRITE setFilterPhrase NOTIFY filterPhraseChanged)
public:
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // A flat list: rows have no children, so a valid parent yields 0.
        return parent.isValid() ? 0 : shown().size();
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // 257 must match the key in `roleNames`. The row is an index into the filtered list, so
        // one beyond it gives an empty value even when more rows are stored.
        if (role != 257 || index.row() < 0 || index.row() >= shown().size()) return {};
        // Stored as a plain `QObject*`, through which QML reads the row's properties without
        // `fake_row` being registered as a type.
        return QVariant::fromValue<QObject*>(shown().at(index.row()));
    }
    QHash<int, QByteArray> roleNames() const override { return {{257, "object"}}; }

    QString filterPhrase() const { return m_phrase; }
    void setFilterPhrase(const QString& phrase) {
        // Setting the same phrase again neither resets the view nor adds to `phrases`, which
        // therefore holds changes only.
        if (phrase == m_phrase) return;
        beginResetModel();
        // The phrase decides what `rowCount` and `data` return, so it may change only between the
        // begin and end of the reset.
        m_phrase = phrase;
        endResetModel();
        phrases << phrase;
        emit filterPhraseChanged();
    }
    void add(fake_row* row) {
        // A reset fits whether or not the filter shows the new row; announcing an insertion would
        // be wrong for a hidden one.
        beginResetModel();
        m_rows << row;
        endResetModel();
    }
    // Only takes the row off the list and does not delete it. A row that is not listed changes
    // nothing but still resets the view.
    void remove(fake_row* row) {
        beginResetModel();
        m_rows.removeAll(row);
        endResetModel();
    }
    // Ignores the filter: with three rows of which one matches, this is 3 while `rowCount` is 1.
    int total() const { return m_rows.size(); }
    QStringList phrases;
signals:
    void filterPhraseChanged();

private:
    // Worked out anew at each call, ignoring case, in the order the rows were added. A changed
    // title is matched at the next call, but the model sends no signal for it.
    QList<fake_row*> shown() const {
        QList<fake_row*> rows;
        for (fake_row* row : m_rows)
            if (m_phrase.isEmpty() || row->title.contains(m_phrase, Qt::CaseInsensitive)) rows << row;
        return rows;
    }
    // Not owned here: rows from `addRow` belong to `fake_main`.
    QList<fake_row*> m_rows;
    QString m_phrase;
};

// Both pointers start null and are not owned. A test that assigns them emits `changed` itself so
// that bindings follow.
class fake_player : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* currentItem MEMBER currentItem NOTIFY changed)
    Q_PROPERTY(QObject* player MEMBER player NOTIFY changed)
public:
    QObject* currentItem = nullptr;
    QObject* player = nullptr;  // the audio player, with its time, maxTime and state
signals:
    void changed();
};

class fake_settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString path MEMBER path NOTIFY pathChanged)
    Q_PROPERTY(Gui::ListModelWithIndex* formatList READ formatList CONSTANT)
    Q_PROPERTY(Gui::ListModelWithIndex* qualityList READ qualityList CONSTANT)
    Q_PROPERTY(bool betaAccessEnabled MEMBER betaAccessEnabled NOTIFY betaChanged)
public:
    fake_settings() {
        // The lists are filled before an index is chosen, so that each index names an existing
        // entry: "MP3" and "Medium".
        formats.setVariantList({QStringLiteral("MP3"), QStringLiteral("M4A"), QStringLiteral("OGG")});
        qualities.setVariantList({QStringLiteral("Low"), QStringLiteral("Medium"), QStringLiteral("High")});
        formats.setIndex(0);
        qualities.setIndex(1);
    }
    Gui::ListModelWithIndex* formatList() { return &formats; }
    Gui::ListModelWithIndex* qualityList() { return &qualities; }
    QString path = QStringLiteral("/music");
    bool betaAccessEnabled = false;
    Gui::ListModelWithIndex formats;
    Gui::ListModelWithIndex qualities;
signals:
    void pathChanged();
    void betaChanged();
};

class fake_main : public QObject {
    Q_OBJECT
    Q_PROPERTY(int itemsCount READ itemsCount NOTIFY countsChanged)
    Q_PROPERTY(int convertCount MEMBER convertCount NOTIFY countsChanged)
    Q_PROPERTY(int convertProgress MEMBER convertProgress NOTIFY countsChanged)
    Q_PROPERTY(QObject* mediaItems READ mediaItems CONSTANT)
    Q_PROPERTY(QObject* clearItemsAction READ clearAction CONSTANT)
    Q_PROPERTY(QObject* pauseItemsAction READ pauseAction CONSTANT)
    Q_PROPERTY(QObject* resumeItemsAction READ resumeAction CONSTANT)
    Q_PROPERTY(QObject* playerViewModel READ player CONSTANT)
    Q_PROPERTY(QObject* settingsViewModel READ settingsViewModel CONSTANT)
    Q_PROPERTY(bool checkUpdatesAvailable MEMBER checkUpdatesAvailable CONSTANT)
    Q_PROPERTY(Gui::About about READ about CONSTANT)
public:
    Gui::About about() const { return Gui::About(); }
    // Counts all rows, filtered out or not, so a search without matches does not look like an
    // empty list.
    int itemsCount() const { return items.total(); }
    QObject* mediaItems() { return &items; }
    QObject* clearAction() { return &clearItems_; }
    QObject* pauseAction() { return &pauseItems; }
    QObject* resumeAction() { return &resumeItems; }
    QObject* player() { return &playerVm; }
    QObject* settingsViewModel() { return &settings; }

    // A row of the list, as the list would show it.
    fake_row* addRow(const QString& title, int state) {
        auto* row = new fake_row;
        // The parent frees the row together with `fake_main`, even if it has left the list by
        // then.
        row->setParent(this);
        row->title = title;
        row->state = state;
        row->duration = 125000;
        row->quality = QStringLiteral("320 kbps");
        connect(row, &fake_row::deleteRequested, this, [this](fake_row* r) {
            // The row goes first, so that bindings woken by the signal read the reduced count.
            items.remove(r);
            emit countsChanged();
        });
        // Added once its fields are set, because the filter reads the title and delegates read the
        // rest as soon as the reset ends.
        items.add(row);
        emit countsChanged();
        return row;
    }
    void setConvertCount(int count) {
        convertCount = count;
        emit countsChanged();
    }

    // Refuses "vob" files, as the real list does.
    Q_INVOKABLE bool addItem(const QString& path, bool lastInGroup) {
        // Refused paths are recorded too, and `added` and `lastFlags` grow together, so the same
        // index in both describes one call. No row is created here; tests use `addRow` for that.
        added << path;
        lastFlags << lastInGroup;
        // The comparison is case-sensitive: "a.vob" is refused and "a.VOB" accepted.
        return !path.endsWith(QLatin1String(".vob"));
    }
    // `pausedWork` lets a test report unfinished work while `convertCount` is 0.
    Q_INVOKABLE bool hasUnfinishedConversions() const { return convertCount > 0 || pausedWork; }
    // Records the flag alone; the rows stay in the list.
    Q_INVOKABLE void clearItems(bool deleteFiles = false) { clears << deleteFiles; }
    Q_INVOKABLE void checkUpdates() {}
    Q_INVOKABLE void showHelpCenter() { calls << QStringLiteral("showHelpCenter"); }
    Q_INVOKABLE bool pageAvailable(const QString& command) const { return availablePages.contains(command); }

    int convertCount = 0;
    int convertProgress = 0;
    bool pausedWork = false;
    // Declared CONSTANT, so it has to be set before the document loads: bindings get no signal for
    // a later change.
    bool checkUpdatesAvailable = false;
    QStringList availablePages{QStringLiteral("showHelpCenter")};
    QStringList added;
    QList<bool> lastFlags;
    QList<bool> clears;
    QStringList calls;
    fake_items items;
    fake_action clearItems_;
    fake_action pauseItems;
    fake_action resumeItems;
    fake_player playerVm;
    fake_settings settings;
signals:
    void countsChanged();
};

}  // namespace tralume::test
