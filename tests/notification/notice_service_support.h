#pragma once
// A test program of its own beside a stand-in notification service: the test application with
// empty settings and a runtime folder of its own, the service offered on the private bus, and the
// notice a completed conversion shows. The service is asked once per process, so each test of
// how it answers runs alone.
#include "UserNotificationData.h"

#include "fake_notifications.h"
#include "feedback_test_support.h"

#include <QFile>
#include <QTemporaryDir>

namespace tralume::test {

inline Notification::ViewModel::UserNotificationData completed_notice(const QString& file) {
    Notification::ViewModel::UserNotificationData data;
    data.title = QStringLiteral("Conversion is completed");
    data.description = file;
    return data;
}

class notice_service {
public:
    notice_service(const QString& bus, FakeNotifications::Answers answers) : prepared_(prepare()), service_(bus, answers) {}
    // The runtime folder made and the service's name taken.
    bool offered() { return prepared_ && service_.offer(); }
    FakeNotifications& service() { return service_; }

private:
    bool prepare() {
        set_test_application();
        clear_test_settings();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        return runtime_.isValid();
    }

    QTemporaryDir runtime_;
    bool prepared_;
    FakeNotifications service_;
};

}  // namespace tralume::test
