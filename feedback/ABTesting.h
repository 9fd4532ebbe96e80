#pragma once
// The installation's A/B-testing group id (drawn once, kept in the settings) and the
// experiment table that splits the id range into groups; also the analytics client id, a
// UUID made once per installation.
#include "ABExperiment.h"

#include <QHash>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace Feedback {

class ABTesting : public QObject {
    Q_OBJECT
public:
    // The process-wide instance, made on first use.
    static ABTesting* instance();

    Q_INVOKABLE static void addExperiment(const QString& name, const QStringList& groupNames);
    Q_INVOKABLE static void removeExperiment(const QString& name);
    // -1 for an unknown experiment or one without groups; else the group index, the top ids
    // that would give one past the last group counted in the last group.
    Q_INVOKABLE static int group(const QString& experiment);
    // Empty for an unknown experiment or a negative index.
    Q_INVOKABLE static QString groupName(const QString& experiment);
    Q_INVOKABLE static QString groupName(Feedback::ABExperiment* experiment);

    qint32 groupId() const { return groupId_; }

protected:
    ABTesting() = default;

private:
    friend void abTestingGroupId(int id);
    qint32 groupId_ = 0;
    QHash<QString, QStringList> experiments_;
};

// An id of 0 or more becomes the group id as it stands; a negative one loads the stored id
// ("AB Tesing/id") or draws and stores a new one.
void abTestingGroupId(int id);

// The installation's client id ("Analytics/clientId"), read or made on the first call of the
// process; safe for concurrent first calls.
QString analyticsClientId();

}  // namespace Feedback
