// Dark mode as the desktop's settings portal tells it, on a private session bus with a fake
// portal; no portal or no bus means light.
#include "helper_qprocess.h"
#include "DarkMode.h"

#include "fake_settings_portal.h"
#include "private_dbus.h"

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

#include <gtest/gtest.h>

namespace {

tralume::test::PrivateDbus* const bus = tralume::test::PrivateDbus::install();

// The portal is another program's: it answers on a connection of its own while the GUI thread
// blocks on its question.
class DarkMode : public ::testing::Test {
protected:
    void SetUp() override { portal = std::make_unique<tralume::test::FakeSettingsPortal>(bus->address); }
    void offerPortal() { ASSERT_TRUE(portal->offer()); }

    std::unique_ptr<tralume::test::FakeSettingsPortal> portal;
};

QString helperAnswer(const QString& busAddress) {
    tralume::test::helper_qprocess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    helper.setProcessEnvironment(env);
    helper.start(GUI_HELPER, {"dark"});
    if (!helper.waitForFinished(tralume::test::helper_wait_ms)) helper.kill();
    return QString::fromUtf8(helper.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST_F(DarkMode, FollowsThePortalsColourSchemeUnlessContrastIsHigh) {
    struct Case {
        const char* name;
        QMap<QString, uint> values;
        bool dark;
    };
    const Case cases[] = {
        {"prefers dark", {{"color-scheme", 1}}, true},
        {"prefers light", {{"color-scheme", 2}}, false},
        {"no preference", {{"color-scheme", 0}}, false},
        {"dark with normal contrast", {{"color-scheme", 1}, {"contrast", 0}}, true},
        {"dark under high contrast", {{"color-scheme", 1}, {"contrast", 1}}, false},
        {"keys absent", {}, false},
    };
    offerPortal();
    for (const Case& c : cases) {
        portal->setValues(c.values);
        EXPECT_EQ(isDarkModeEnabled(), c.dark) << c.name;
    }
}

TEST_F(DarkMode, NoPortalOnTheBusMeansLight) { EXPECT_FALSE(isDarkModeEnabled()); }

TEST_F(DarkMode, PortalThatDoesNotAnswerMeansLight) {
    offerPortal();
    portal->setValues({{"color-scheme", 1}});
    portal->setSilent(true);
    EXPECT_FALSE(isDarkModeEnabled()) << "the question gives up after its short timeout";
}

TEST_F(DarkMode, AskedBeforeTheApplicationObjectExists) {
    offerPortal();
    portal->setValues({{"color-scheme", 1}});
    EXPECT_EQ(helperAnswer(bus->address), "dark");
    EXPECT_EQ(helperAnswer("unix:path=/nonexistent/bus"), "light") << "no bus";
}

