#include "MediaItem.h"

#include "AudioPlayer.h"
#include "FileChores.h"
#include "MediaItemCallbacks.h"
#include "OutputReservation.h"
#include "ReaderThread.h"

#include "KrInterface.h"
#include "ffmpeg/KrAVVideoFile.h"

#include "base/BaseMetaTypes.h"
#include "base/FileSystem.h"
#include "base/ImageProvider.h"
#include "base/Progress.h"
#include "base/Transform.h"

#include <boost/make_shared.hpp>

#include <QFileInfo>
#include <QUuid>

#include <system_error>
#include <utility>

namespace ViewModel {

namespace {
// The progress object's signal reaches the item queued, which needs its argument type known.
const bool baseMetaTypesInstalled = (Base::addBaseMetaTypesPreRoutine(), true);
}  // namespace

QSharedPointer<MediaItem> MediaItem::create(const QString& filePath, const QSharedPointer<Settings>& settings,
                                            const QSharedPointer<Base::Qml::ImageProvider>& thumbnails,
                                            const QSharedPointer<Base::ObjectLessor>& playerLessor) {
    return QSharedPointer<corvane::MakeSharedHelper<MediaItem>>::create(filePath, settings, thumbnails, playerLessor);
}

QSharedPointer<MediaItem> MediaItem::createRestored(const QSharedPointer<Base::Qml::ImageProvider>& thumbnails,
                                                    const QSharedPointer<Base::ObjectLessor>& playerLessor) {
    return QSharedPointer<corvane::MakeSharedHelper<MediaItem>>::create(thumbnails, playerLessor);
}

MediaItem::MediaItem(const QString& filePath, const QSharedPointer<Settings>& settings,
                     const QSharedPointer<Base::Qml::ImageProvider>& thumbnails,
                     const QSharedPointer<Base::ObjectLessor>& playerLessor, QObject* parent)
    : QObject(parent), m_settings(settings), m_thumbnails(thumbnails), m_playerLessor(playerLessor) {
    m_inputPath = filePath;
    startOpening();
}

MediaItem::MediaItem(const QSharedPointer<Base::Qml::ImageProvider>& thumbnails,
                     const QSharedPointer<Base::ObjectLessor>& playerLessor, QObject* parent)
    : QObject(parent), m_thumbnails(thumbnails), m_playerLessor(playerLessor) {}

MediaItem::~MediaItem() {
    // The conversion stops at its own pace; its later answers find no item, and what it has
    // written goes with it.
    stopConversion();
    releasePlayer(true);
    // The lessor keeps a plain pointer to its lessee: it must not outlive the lease, also
    // when the player itself is already gone.
    if (m_playerLessor && m_playerLessor->lessee() == this) m_playerLessor->release(this);
    if (m_player) disconnect(m_player.data(), nullptr, this, nullptr);
    dropProgress();
}

QString MediaItem::partialOutputPath() const { return m_output ? m_output->partialPath() : QString(); }

int MediaItem::converterCompleteness() const { return m_progress ? m_progress->completeness() : 0; }

qint64 MediaItem::converterTime() const { return m_progress ? m_progress->remainingTime() : -1; }

qint64 MediaItem::playerTime() const { return m_player ? m_player->time() : 0; }

bool MediaItem::showOutputAvailable() const {
    return m_state == DoneState || m_state == PlayerPlayState || m_state == PlayerPauseState || keptPartial();
}

bool MediaItem::keptPartial() const {
    return m_state == ErrorState && m_error == PartialOutputError && !m_outputPath.isEmpty();
}

bool MediaItem::playAvailable() const { return m_state == DoneState || m_state == PlayerPauseState; }

bool MediaItem::pauseAvailable() const { return m_state == PlayerPlayState; }

bool MediaItem::write(QDomDocument& document, QDomElement& element) const {
    const StoredItem stored = storedItem();
    element = document.createElement(QStringLiteral("Item"));
    if (stored.hasThumbnail)
        element.setAttribute(QStringLiteral("thumbnail"), ConvertedItemsStore::thumbnailText(stored));
    element.setAttribute(QStringLiteral("title"), stored.title);
    element.setAttribute(QStringLiteral("outputPath"), stored.outputPath);
    element.setAttribute(QStringLiteral("duration"), QString::number(stored.duration));
    element.setAttribute(QStringLiteral("quality"), stored.quality);
    if (stored.keptPartial) element.setAttribute(QStringLiteral("partial"), QStringLiteral("true"));
    return true;
}

StoredItem MediaItem::storedItem() const {
    StoredItem stored;
    stored.title = m_title;
    stored.outputPath = m_outputPath;
    stored.quality = m_quality;
    stored.duration = m_duration;
    stored.keptPartial = keptPartial();
    stored.hasThumbnail = !m_thumbnailId.isEmpty();
    if (!stored.hasThumbnail) return stored;
    // A restored picture goes back as it came; a new one is encoded by whoever writes.
    if (!m_thumbnailBytes.isEmpty())
        stored.thumbnail = m_thumbnailBytes;
    else if (m_thumbnails)
        stored.thumbnailImage = m_thumbnails->requestPixmap(m_thumbnailId, nullptr, QSize()).toImage();
    return stored;
}

bool MediaItem::read(const QDomElement& element) {
    StoredItem stored;
    stored.outputPath = element.attribute(QStringLiteral("outputPath"));
    if (!QFileInfo::exists(stored.outputPath)) {
        m_outputPath = stored.outputPath;
        return false;
    }
    stored.title = element.attribute(QStringLiteral("title"));
    stored.duration = element.attribute(QStringLiteral("duration")).toLongLong();
    stored.quality = element.attribute(QStringLiteral("quality"));
    stored.keptPartial = element.attribute(QStringLiteral("partial")) == QLatin1String("true");
    stored.hasThumbnail = true;
    const QByteArray bytes = QByteArray::fromBase64(element.attribute(QStringLiteral("thumbnail")).toLatin1());
    if (!Base::Transform::base64ToPixmap(element.attribute(QStringLiteral("thumbnail"))).isNull())
        stored.thumbnail = bytes;
    restore(stored);
    return true;
}

void MediaItem::restore(const StoredItem& stored) {
    m_outputPath = stored.outputPath;
    m_title = stored.title;
    m_duration = stored.duration;
    m_quality = stored.quality;
    if (m_thumbnailId.isEmpty()) m_thumbnailId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_thumbnailBytes = stored.thumbnail;
    m_thumbnailShown = !m_thumbnailBytes.isEmpty();
    if (m_thumbnails) {
        if (!m_thumbnailBytes.isEmpty())
            m_thumbnails->addEncodedPixmap(m_thumbnailId, m_thumbnailBytes);
        else
            m_thumbnails->addPixmap(m_thumbnailId, QPixmap());
    }
    emit thumbnailChanged();
    if (stored.keptPartial)
        setError(PartialOutputError);
    else
        setState(DoneState);
}

void MediaItem::setCountedCompleteness(int value) { m_countedCompleteness = qBound(0, value, 100); }

void MediaItem::setState(State state) {
    if (state == m_state) return;
    const State old = m_state;
    m_state = state;
    emit stateChanged(old);
    emit showOutputAvailableChanged();
    if (!m_progress) return;
    if (state == ConvertState)
        m_progress->start();
    else
        m_progress->stop();
    if (state == DoneState || state == ErrorState) dropProgress();
}

void MediaItem::setError(Error error) {
    setState(ErrorState);
    if (error == m_error) return;
    m_error = error;
    emit errorChanged();
    emit showOutputAvailableChanged();
}

void MediaItem::setMissingLibrary(const QString& library) {
    if (library != m_missingLibrary) {
        m_missingLibrary = library;
        // Announced with the error, so a row never shows the error with the old name.
        if (m_error == MissingLibraryError) emit errorChanged();
    }
    setError(MissingLibraryError);
}

void MediaItem::setThumbnail(const QPixmap& pixmap) {
    if (m_thumbnailId.isEmpty()) m_thumbnailId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_thumbnailBytes.clear();
    if (m_thumbnails) m_thumbnails->addPixmap(m_thumbnailId, pixmap);
    m_thumbnailShown = !pixmap.isNull();
    emit thumbnailChanged();
}

void MediaItem::deleteItem(bool deleteFile) { emit deleteRequested(deleteFile); }

void MediaItem::play() {
    acquirePlayer();
    if (!holdsPlayer()) return;
    emit playRequested();
    if (m_opening) m_playWhenOpen = true;
    else m_player->play();
}

void MediaItem::pause() {
    if (!holdsPlayer()) return;
    if (m_opening) m_playWhenOpen = false;
    else m_player->pause();
}

void MediaItem::togglePlay() {
    if (m_state == DoneState || m_state == PlayerPauseState)
        play();
    else if (m_state == PlayerPlayState)
        pause();
}

// Showing looks at the file first (is it there, is it a folder): a chore.
void MediaItem::showOutput() {
    if (m_outputPath.isEmpty()) return;
    FileChores::post(QStringLiteral("showing %1 in its folder").arg(m_outputPath),
                     [path = m_outputPath] { Base::FileSystem::show(path); });
}

// The row follows the engine's answer, given under the lock that took the request: a job
// still waiting for its turn is shown paused (and converting again) at once, a running one
// answers its pause with Paused, and a request the engine has already met changes nothing. A
// paused job that is resumed is shown converting at once: like a job not yet begun, it waits
// for a free worker and then goes on with no further request (its Resumed comes only then).
void MediaItem::followConverter(corvane::Controller::standing answer) {
    if (m_state != ConvertState && m_state != PauseState) return;
    if (answer == corvane::Controller::standing::paused) {
        m_resumeAnswered = false;
        setState(PauseState);
    } else if (answer == corvane::Controller::standing::converting) {
        setState(ConvertState);
    } else if (answer == corvane::Controller::standing::resuming) {
        m_resumeAnswered = true;
        setState(ConvertState);
    }
}

void MediaItem::pauseConverter() {
    if (m_controller) followConverter(m_controller->pause());
}

void MediaItem::resumeConverter() {
    if (m_controller) followConverter(m_controller->resume());
}

bool MediaItem::releaseObject(Base::ObjectLessor* lessor) {
    if (!lessor || lessor != m_playerLessor.data()) return false;
    releasePlayer(false);
    return true;
}

void MediaItem::onConverterCompletenessChanged() { emit converterCompletenessChanged(); }

void MediaItem::onConverterTimeChanged() { emit converterTimeChanged(); }

void MediaItem::onPlayerTimeChanged() { emit playerTimeChanged(); }

void MediaItem::onPlayerStateChanged() {
    if (!m_player) return;
    switch (m_player->state()) {
    case Multimedia::Player::PlayState:
        setState(PlayerPlayState);
        break;
    case Multimedia::Player::PauseState:
        setState(PlayerPauseState);
        break;
    default:
        setState(DoneState);
        break;
    }
}

void MediaItem::onPlayerCompleted() { emit playerCompleted(); }

bool MediaItem::holdsPlayer() const { return !m_player.isNull(); }

void MediaItem::acquirePlayer() {
    if (m_outputPath.isEmpty() || !m_playerLessor || holdsPlayer()) return;
    m_player = qobject_cast<Multimedia::AudioPlayer*>(m_playerLessor->lease(this));
    if (m_player) openPlayable();
    emit playerTimeChanged();
}

// A file on a hung network mount, or a FIFO that gives nothing, may never answer its open: the
// window does not wait for it. Another item taking the player meanwhile ends the attempt, and an
// answer that comes after that is dropped.
void MediaItem::openPlayable() {
    Pipeline::ensureCourier();
    const quint64 attempt = ++m_openAttempt;
    m_opening = true;
    m_playWhenOpen = false;
    const QPointer<MediaItem> item(this);
    const QByteArray path = m_outputPath.toUtf8();
    try {
        Multimedia::startReaderThread(
            [item, attempt, path] {
                boost::shared_ptr<corvane::media::av_source> source;
                try {
                    source = boost::make_shared<corvane::media::av_video_file>(path.constData());
                } catch (...) {
                    // Without FFmpeg's libraries this fails too: the item keeps its file, nothing plays.
                }
                Pipeline::post(new Pipeline::PlayableOpenEvent(item, attempt, std::move(source)));
            },
            Multimedia::giveUpRead(QStringLiteral("opening %1 to play it").arg(m_outputPath)));
    } catch (const std::system_error&) {
        // No thread to open it in: as a file that does not open.
        onPlayableOpened(attempt, {});
    }
}

void MediaItem::onPlayableOpened(quint64 attempt, const boost::shared_ptr<corvane::media::av_source>& source) {
    if (!m_opening || attempt != m_openAttempt) return;
    m_opening = false;
    if (!holdsPlayer()) return;
    if (!source) {
        // Holding a player without a file would make every later play do nothing: give it back,
        // so that the next play tries the file again.
        releasePlayer(true);
        return;
    }
    m_source = source;
    m_player->setSource(m_source);
    connect(m_player.data(), qOverload<qint64, bool>(&Multimedia::AudioPlayer::timeChanged), this,
            &MediaItem::onPlayerTimeChanged);
    connect(m_player.data(), &Multimedia::Player::stateChanged, this, &MediaItem::onPlayerStateChanged);
    connect(m_player.data(), &Multimedia::AudioPlayer::completed, this, &MediaItem::onPlayerCompleted);
    if (m_playWhenOpen) m_player->play();
    emit playerTimeChanged();
}

void MediaItem::releasePlayer(bool notifyLessor) {
    if (!holdsPlayer()) return;
    // An opening still awaited is given up: its answer is dropped.
    m_opening = false;
    m_playWhenOpen = false;
    // Still connected: the player stopping brings the item back to DoneState.
    m_player->setSource(boost::shared_ptr<corvane::media::av_source>());
    m_source.reset();
    disconnect(m_player.data(), nullptr, this, nullptr);
    m_player.clear();
    if (notifyLessor && m_playerLessor) m_playerLessor->release(this);
    emit playerTimeChanged();
}

}  // namespace ViewModel
