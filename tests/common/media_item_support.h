#pragma once
// What the media-item tests share: real preferences over the test program's private settings
// folder, the thumbnail store and the player lessor an item is made with, a record of the
// states an item passes through, and a wait until the SDK's work and the file chores have let go
// of everything.
// Header only: the shared test library has no Qt and no media SDK.
#include "FileChores.h"
#include "MediaItem.h"
#include "SettingsViewModel.h"

#include "KrJobRegistry.h"
#include "KrThreadPool.h"
#include "KrVideoToAudio.h"
#include "media_fixtures.h"

#include "base/ImageProvider.h"
#include "base/ObjectLessor.h"
#include "gui/ListModelWithIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tralume::test {

constexpr int kItemGuard = 60000;  // ms: only against hangs

inline bool wait_until(const std::function<bool()>& done) { return QTest::qWaitFor(done, kItemGuard); }

// The file chores asked for so far have run (an output's removal, a file's deletion), and their
// answers have been taken.
inline bool file_chores_done() {
    return wait_until([] { return ViewModel::FileChores::idle(); });
}

// Waits until no conversion runs any more, then lets the GUI thread take what the workers
// handed back (answers, and the progress objects they let go of last), and the file chores
// delete the outputs let go of meanwhile.
inline void settle_sdk_work() {
    wait_until([] {
        return corvane::registered_job_count() == 0 && corvane::media::conversion_pool().busy_tasks() == 0;
    });
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    file_chores_done();
}

// One minute of sound: transcoded (WAV fits no preset), long enough to be paused on the way.
inline std::string long_clip() {
    return make_clip("sine_440_22k_mono_60s.wav",
                     "-f lavfi -i sine=frequency=440:sample_rate=22050:duration=60 -ac 1 -c:a pcm_s16le");
}

// Twenty minutes of sound: still converting long after shorter files have finished.
inline std::string very_long_clip() {
    return make_clip("sine_440_8k_mono_1200s.wav",
                     "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=1200 -ac 1 -c:a pcm_s16le");
}

// The preferences, the thumbnail store and the player lessor of the list.
struct item_env {
    explicit item_env(const QString& folder, QObject* player = nullptr)
        : settings(QSharedPointer<ViewModel::Settings>::create(nullptr)),
          thumbnails(QSharedPointer<Base::Qml::ImageProvider>::create()),
          lessor(QSharedPointer<Base::ObjectLessor>::create(player)) {
        settings->setPath(folder);
    }
    ~item_env() { settle_sdk_work(); }

    QSharedPointer<ViewModel::MediaItem> add(const std::string& path) const {
        return ViewModel::MediaItem::create(QString::fromStdString(path), settings, thumbnails, lessor);
    }
    void choose(int format, int quality) const {
        settings->formatList()->setIndex(format);
        settings->qualityList()->setIndex(quality);
    }
    // The files in a folder, by name.
    static QStringList files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

    QSharedPointer<ViewModel::Settings> settings;
    QSharedPointer<Base::Qml::ImageProvider> thumbnails;
    QSharedPointer<Base::ObjectLessor> lessor;
};

// The playback commands an item offers now: "play", "pause", both or neither ("").
inline std::string offered_commands(const ViewModel::MediaItem& item) {
    std::string offered;
    if (item.playAvailable()) offered += "play";
    if (item.pauseAvailable()) offered += offered.empty() ? "pause" : " pause";
    return offered;
}

// Every state an item entered while the record lives, in order.
struct state_record {
    explicit state_record(ViewModel::MediaItem& item) : item(item) {
        QObject::connect(&item, &ViewModel::MediaItem::stateChanged, &context,
                         [this] { states.push_back(this->item.state()); });
    }
    bool wait_for(ViewModel::MediaItem::State state) const {
        return wait_until([&] { return item.state() == state; });
    }
    // Until the item has entered `state`, whether it is still in it or not: a play begins once
    // the file has opened apart, and a short file may have played to its end by the next look.
    bool wait_entered(ViewModel::MediaItem::State state) const {
        return wait_until([&] { return std::find(states.begin(), states.end(), state) != states.end(); });
    }
    // Until the conversion has ended, one way or the other.
    bool wait_final() const {
        return wait_until([&] {
            return item.state() == ViewModel::MediaItem::DoneState || item.state() == ViewModel::MediaItem::ErrorState;
        });
    }
    ViewModel::MediaItem& item;
    QObject context;  // ends the connection with the record
    std::vector<ViewModel::MediaItem::State> states;
};

}  // namespace tralume::test
