// The client id and the A/B group id: made once per installation, kept across starts, the
// same for concurrent first callers; and the experiment table's split of the id range.
#include "helper_qprocess.h"
#include "ABTesting.h"
#include "feedback_test_support.h"
#include "isolated_home.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <thread>

namespace {

tralume::test::isolated_home home;

using Feedback::ABTesting;

// Runs a fresh start of the test installation: its client id and group id.
QStringList restart() {
    tralume::test::helper_qprocess helper;
    helper.start(QStringLiteral(FEEDBACK_APP_HELPER), QStringList());
    EXPECT_TRUE(helper.waitForFinished(tralume::test::helper_wait_ms));
    return QString::fromUtf8(helper.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
}

TEST(ClientId, MadeOnceSharedByConcurrentFirstCallersKeptAcrossStarts) {
    tralume::test::set_test_application();
    QString ids[2];
    std::thread first([&] { ids[0] = Feedback::analyticsClientId(); });
    std::thread second([&] { ids[1] = Feedback::analyticsClientId(); });
    first.join();
    second.join();
    EXPECT_EQ(ids[0], ids[1]);
    static const QRegularExpression uuid(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(uuid.match(ids[0]).hasMatch()) << ids[0].toStdString();
    EXPECT_EQ(ids[0].size(), 36);
    EXPECT_EQ(QSettings().value(QStringLiteral("Analytics/clientId")).toString(), ids[0]);

    // A later change of the setting counts only from the next start on.
    QSettings().setValue(QStringLiteral("Analytics/clientId"), QString());
    EXPECT_EQ(Feedback::analyticsClientId(), ids[0]);
    QSettings().setValue(QStringLiteral("Analytics/clientId"), ids[0]);
    EXPECT_EQ(restart().value(0), ids[0]);
}

TEST(GroupId, DrawnOnceThenReadBack) {
    tralume::test::set_test_application();
    QSettings().remove(QStringLiteral("AB Tesing"));
    Feedback::abTestingGroupId(-1);
    const qint32 drawn = ABTesting::instance()->groupId();
    EXPECT_GE(drawn, 0);
    EXPECT_EQ(QSettings().value(QStringLiteral("AB Tesing/id")).toUInt(), static_cast<uint>(drawn));
    // A fresh start reads the same number and draws nothing.
    EXPECT_EQ(restart().value(1), QString::number(drawn));
    Feedback::abTestingGroupId(-1);
    EXPECT_EQ(ABTesting::instance()->groupId(), drawn);

    // A given id is taken as it stands and not stored.
    Feedback::abTestingGroupId(5);
    EXPECT_EQ(ABTesting::instance()->groupId(), 5);
    EXPECT_EQ(QSettings().value(QStringLiteral("AB Tesing/id")).toUInt(), static_cast<uint>(drawn));

    // Stored values beyond 31 bits turn negative; text that is no number reads 0.
    QSettings().setValue(QStringLiteral("AB Tesing/id"), 4294967295u);
    Feedback::abTestingGroupId(-1);
    EXPECT_EQ(ABTesting::instance()->groupId(), -1);
    QSettings().setValue(QStringLiteral("AB Tesing/id"), QStringLiteral("many"));
    Feedback::abTestingGroupId(-1);
    EXPECT_EQ(ABTesting::instance()->groupId(), 0);
}

TEST(ABTesting, GroupTableSplitsTheIdRange) {
    const QStringList two{QStringLiteral("A"), QStringLiteral("B")};
    const QStringList three{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    struct Case {
        qint32 groupId;
        QStringList groups;
        int group;
        QString name;
    } cases[] = {
        {0, two, 0, "A"},
        {1073741822, two, 0, "A"},
        {1073741823, two, 1, "B"},
        {2147483645, two, 1, "B"},
        // The top ids would be one past the last group: they stay in it.
        {2147483646, two, 1, "B"},
        {2147483647, two, 1, "B"},
        {2147483647, {QStringLiteral("only")}, 0, "only"},
        {715827881, three, 0, "A"},
        {715827882, three, 1, "B"},
        {1431655764, three, 2, "C"},
        {2147483647, three, 2, "C"},
        // No groups: no group.
        {12345, {}, -1, ""},
        // A negative id (a stored value beyond 31 bits) gives a negative group and no name.
        {-2147483647 - 1, two, -2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groupId);
        ABTesting::addExperiment(QStringLiteral("exp"), c.groups);
        // The id is set through the public entry; negative ones cannot be, so go through the setting.
        if (c.groupId >= 0) {
            Feedback::abTestingGroupId(c.groupId);
        } else {
            QSettings().setValue(QStringLiteral("AB Tesing/id"), static_cast<uint>(c.groupId));
            Feedback::abTestingGroupId(-1);
        }
        EXPECT_EQ(ABTesting::group(QStringLiteral("exp")), c.group);
        EXPECT_EQ(ABTesting::groupName(QStringLiteral("exp")), c.name);
    }
}

class Experiment : public Feedback::ABExperiment {
public:
    QString name() const override { return QStringLiteral("named"); }
};

TEST(ABTesting, ExperimentTableChanges) {
    Feedback::abTestingGroupId(1073741823);
    EXPECT_EQ(ABTesting::group(QStringLiteral("missing")), -1);
    EXPECT_EQ(ABTesting::groupName(QStringLiteral("missing")), QString());

    ABTesting::addExperiment(QStringLiteral("named"), {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
    ABTesting::addExperiment(QStringLiteral("named"), {QStringLiteral("A"), QStringLiteral("B")});
    Experiment experiment;
    EXPECT_EQ(ABTesting::groupName(&experiment), QStringLiteral("B"));
    EXPECT_EQ(ABTesting::group(QStringLiteral("Named")), -1);  // names compare exactly

    ABTesting::removeExperiment(QStringLiteral("absent"));
    EXPECT_EQ(ABTesting::group(QStringLiteral("named")), 1);
    ABTesting::removeExperiment(QStringLiteral("named"));
    EXPECT_EQ(ABTesting::groupName(&experiment), QString());

    // The static methods are reachable through the meta-object.
    int group = 0;
    ABTesting::addExperiment(QStringLiteral("meta"), {QStringLiteral("A"), QStringLiteral("B")});
    ASSERT_TRUE(QMetaObject::invokeMethod(ABTesting::instance(), "group", Q_RETURN_ARG(int, group),
                                          Q_ARG(QString, QStringLiteral("meta"))));
    EXPECT_EQ(group, 1);
}

}  // namespace
