#pragma once
// What the main view model tests share: the program's services as the start-up makes them (a
// real update manager, message centre and notification centre, no feed addresses), the main
// view model over them with its output going to a test folder, and reading its list and the
// centre's notices. Header only: the shared test library has no Qt.
#include "MainViewModel.h"
#include "MediaItem.h"
#include "PlayerViewModel.h"

#include "HttpApplicationContext.h"
#include "HttpRequestDispatcher.h"
#include "base/NotifyList.h"
#include "base/NotifyListModel.h"
#include "feedback/MessageCenter.h"
#include "notification/UserNotification.h"
#include "notification/UserNotificationCenter.h"
#include "softwareupdate/Manager.h"

#include "media_fixtures.h"
#include "temp_folder.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tralume::test {

// A copy of a short real sound file under a chosen name.
inline std::string sound_named(const temp_folder& folder, const std::string& name) {
    const std::string path = folder / name;
    temp_folder::write(path, read_file(clip("sine_1k_44k_stereo_10s.mp3")));
    return path;
}

struct main_scene {
    main_scene() : dispatcher(QSharedPointer<corvane::http::HttpRequestDispatcher>::create(context, 4)) {
        QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
        QCoreApplication::setApplicationName(QStringLiteral("Tralume"));
        QSettings().clear();
        // Notices stay in the window: no desktop notification service in a test.
        QSettings().setValue(QStringLiteral("Settings/systemNotificationsEnabled"), false);
        manager = QSharedPointer<SoftwareUpdate::Manager>::create(QStringLiteral("tralume"), QStringLiteral("Tralume"),
                                                                QStringLiteral("1.0"), QString(), context, dispatcher);
        centre = Notification::ViewModel::UserNotificationCenter::create();
    }
    ~main_scene() { QSettings().clear(); }

    // A main view model converting into folder (the preferences' output folder), with the
    // converted items of the last run in its list unless `restored` is false (they arrive
    // once the event loop runs).
    std::unique_ptr<ViewModel::Main> make(const QString& folder = QString(), bool restored = true) {
        auto messages = std::make_unique<Feedback::MessageCenter>(dispatcher, Feedback::MessageCenter::Options());
        messageCenter = messages.get();
        auto model = std::make_unique<ViewModel::Main>(manager, std::move(messages));
        if (!folder.isEmpty()) model->settingsViewModel()->setPath(folder);
        if (restored) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !model->restoring(); }, 60000))
                << "the converted items of the last run never all reached the list";
        }
        return model;
    }

    static QSharedPointer<ViewModel::MediaItem> item(const ViewModel::Main& model, int index) {
        return model.items()->at(index).objectCast<ViewModel::MediaItem>();
    }
    static std::vector<QSharedPointer<ViewModel::MediaItem>> items(const ViewModel::Main& model) {
        std::vector<QSharedPointer<ViewModel::MediaItem>> result;
        for (int i = 0; i < model.items()->count(); ++i) result.push_back(item(model, i));
        return result;
    }
    // Every item has converted or failed.
    static bool all_final(const ViewModel::Main& model) {
        for (const auto& each : items(model)) {
            if (each->state() != ViewModel::MediaItem::DoneState && each->state() != ViewModel::MediaItem::ErrorState)
                return false;
        }
        return true;
    }
    static QStringList titles(const ViewModel::Main& model) {
        QStringList result;
        for (const auto& each : items(model)) result << each->title();
        return result;
    }

    // The centre's open notices, newest first.
    std::vector<Notification::ViewModel::UserNotification*> notices() const {
        std::vector<Notification::ViewModel::UserNotification*> result;
        Base::NotifyListModel* list = centre->userNotificationList();
        for (int row = 0; row < list->rowCount(); ++row) {
            QObject* object = list->data(list->index(row), Base::NotifyListModel::ObjectRole).value<QObject*>();
            result.push_back(qobject_cast<Notification::ViewModel::UserNotification*>(object));
        }
        return result;
    }

    corvane::http::HttpApplicationContext context;
    QSharedPointer<corvane::http::HttpRequestDispatcher> dispatcher;
    QSharedPointer<SoftwareUpdate::Manager> manager;
    QSharedPointer<Notification::ViewModel::UserNotificationCenter> centre;
    Feedback::MessageCenter* messageCenter = nullptr;
};

}  // namespace tralume::test
