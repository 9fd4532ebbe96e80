/*
 * Maps one number per installation to a group in each registered experiment, and supplies a
 * persistent client id for analytics. abTestingGroupId sets the number on the shared instance, and
 * group() scales it to an index that groupName() turns into text. Until abTestingGroupId has run
 * the number is 0, which puts every experiment in its first group.
 */
#include "ABTesting.h"

#include "KrInterface.h"

#include <QSettings>
#include <QUuid>

#include <limits>
#include <mutex>
#include <random>

namespace Feedback {
namespace {

const QString groupIdKey = QStringLiteral("AB Tesing/id");
const QString clientIdKey = QStringLiteral("Analytics/clientId");
constexpr qint32 groupIdMax = std::numeric_limits<qint32>::max();

}  // namespace

ABTesting* ABTesting::instance() {
    static const QSharedPointer<ABTesting> theInstance = QSharedPointer<corvane::MakeSharedHelper<ABTesting>>::create();
    return theInstance.data();
}

void ABTesting::addExperiment(const QString& name, const QStringList& groupNames) {
    // Adding a name again replaces its group list.
    instance()->experiments_.insert(name, groupNames);
}

void ABTesting::removeExperiment(const QString& name) { instance()->experiments_.remove(name); }

int ABTesting::group(const QString& experiment) {
    const ABTesting* self = instance();
    const auto found = self->experiments_.constFind(experiment);
    if (found == self->experiments_.constEnd()) return -1;
    const qint32 n = found->size();
    if (n == 0) return -1;
    // With 3 groups each slice is 2147483647 / 3 = 715827882 ids wide; id 2147483647 then gives 3,
    // which the next line lowers to 2.
    const qint32 index = self->groupId_ / (groupIdMax / n);
    return index < n ? index : n - 1;
}

QString ABTesting::groupName(const QString& experiment) {
    const int index = group(experiment);
    if (index < 0) return QString();
    return instance()->experiments_.value(experiment).value(index);
}

QString ABTesting::groupName(ABExperiment* experiment) {
    return experiment ? groupName(experiment->name()) : QString();
}

void abTestingGroupId(int id) {
    ABTesting* testing = ABTesting::instance();
    if (id >= 0) {
        // Not written to the settings, so a given id lasts only for this process.
        testing->groupId_ = id;
        return;
    }
    QSettings settings;
    if (settings.contains(groupIdKey)) {
        bool ok = false;
        const uint stored = settings.value(groupIdKey).toUInt(&ok);
        // A stored value that is no number gives 0 and is left in place, not redrawn.
        testing->groupId_ = ok ? static_cast<qint32>(stored) : 0;
        return;
    }
    std::random_device device;
    std::mt19937 generator(device());
    std::uniform_int_distribution<qint32> draw(0, groupIdMax);
    testing->groupId_ = draw(generator);
    settings.setValue(groupIdKey, static_cast<uint>(testing->groupId_));
}

QString analyticsClientId() {
    static std::once_flag once;
    static QString clientId;
    std::call_once(once, [] {
        QSettings settings;
        QString id = settings.value(clientIdKey, QString()).toString();
        // An empty stored id counts as missing and is replaced.
        if (id.isEmpty()) {
            id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            settings.setValue(clientIdKey, id);
        }
        clientId = id;
    });
    return clientId;
}

}  // namespace Feedback
