// The life of a new item from the moment it is added until its conversion has ended: open and
// probe the file, make a thumbnail, then at once reserve a unique output file and convert.
// The SDK does the work on its own threads, the output's reservation is a file chore
// (FileChores.h); each answer comes back as an event on the GUI thread (MediaItemCallbacks.h).
#include "MediaItem.h"

#include "ConversionPreset.h"
#include "FileChores.h"
#include "MediaItemCallbacks.h"
#include "OutputReservation.h"
#include "SettingsViewModel.h"

#include "KrStreamInfo.h"
#include "KrVideoToAudio.h"
#include "ffmpeg/KrFFLibraries.h"
#include "ffmpeg/KrMediaFile.h"

#include "base/FileSystem.h"
#include "base/Progress.h"

#include <boost/thread/exceptions.hpp>

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <cerrno>
#include <memory>
#include <utility>

namespace ViewModel {

namespace {

using corvane::media::media_file;

// The progress counts in 1/100000 of the input's duration.
constexpr qint64 kProgressEnd = 100000;
constexpr int kProgressInterval = 2000;  // ms between remaining-time updates
constexpr qint64 kProgressSpeedStep = 2000;

constexpr int kThumbnailWidth = 160;
constexpr corvane::media::kr_pixel_format_t kThumbnailFormat = static_cast<corvane::media::kr_pixel_format_t>(2);

std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace

void MediaItem::startOpening() {
    Pipeline::ensureCourier();
    try {
        media_file::open(utf8(m_inputPath), Pipeline::OpenFunctor{QPointer<MediaItem>(this)});
    } catch (const boost::thread_resource_error&) {
        // No thread, no answer: answer the failure ourselves.
        Pipeline::post(new Pipeline::MediaOpenEvent(this, media_file::OpenError, {}));
    }
    setState(OpenState);
    m_title = QFileInfo(m_inputPath).completeBaseName();
}

void MediaItem::customEvent(QEvent* event) {
    switch (static_cast<int>(event->type())) {
    case Pipeline::MediaOpenEventType: {
        const auto* open = static_cast<Pipeline::MediaOpenEvent*>(event);
        onMediaOpened(open->result, open->handle);
        break;
    }
    case Pipeline::ReceiveThumbnailEventType: {
        const auto* thumbnail = static_cast<Pipeline::ReceiveThumbnailEvent*>(event);
        onThumbnailReceived(thumbnail->result, thumbnail->picture);
        break;
    }
    case Pipeline::ConvertStateEventType:
        onConvertState(static_cast<Pipeline::ConvertStateEvent*>(event)->state);
        break;
    case Pipeline::PlayableOpenEventType: {
        const auto* open = static_cast<Pipeline::PlayableOpenEvent*>(event);
        onPlayableOpened(open->attempt, open->source);
        break;
    }
    default:
        break;
    }
}

void MediaItem::onMediaOpened(int result, const boost::shared_ptr<corvane::media::media_handle>& handle) {
    if (result != media_file::OpenSuccess || !handle) {
        // The opening thread has settled whether FFmpeg's libraries open: this does not wait.
        const corvane::media::ffmpeg_libraries_status& libraries = corvane::media::ffmpeg_libraries_open();
        if (!libraries.loaded) {
            setMissingLibrary(QString::fromStdString(libraries.library));
            return;
        }
        setError(InvalidInputError);
        return;
    }

    qint64 duration = 0;
    const auto info = media_file::info(handle);
    if (const auto general = info ? info->general() : boost::shared_ptr<corvane::media::file_info_general>()) {
        const AVRational base = general->time_base();
        // Unknown durations (0 or less) stay 0.
        if (general->duration() > 0 && base.den != 0)
            duration = static_cast<qint64>(static_cast<double>(general->duration()) * base.num / base.den * 1000.0);
    }
    if (duration != m_duration) {
        m_duration = duration;
        emit durationChanged();
    }

    dropProgress();
    m_progress = Pipeline::makeSharedProgress(new Base::Progress(0, kProgressEnd, kProgressInterval, kProgressSpeedStep));
    // The row converts from the moment the job is handed over, but the job may wait for a
    // worker first, and again after each resume: only its progress shows it moving, and only
    // the time it moves goes into the remaining time.
    m_progress->setClockStartsWithValue(true);
    // Emitted on the conversion's thread.
    connect(m_progress.data(), &Base::Progress::completenessChanged, this, &MediaItem::onConverterCompletenessChanged,
            Qt::QueuedConnection);
    connect(m_progress.data(), &Base::Progress::remainingTimeChanged, this, &MediaItem::onConverterTimeChanged);

    try {
        media_file::thumbnail(handle, Pipeline::ReceiveThumbnailFunctor{QPointer<MediaItem>(this), handle}, -1,
                              kThumbnailFormat, kThumbnailWidth, 0);
    } catch (const boost::thread_resource_error&) {
        // Without a thread there is no picture; the conversion goes on without one.
        Pipeline::post(new Pipeline::ReceiveThumbnailEvent(this, handle, media_file::OpenError, {}));
    }
}

void MediaItem::onThumbnailReceived(int result, const boost::shared_ptr<corvane::media::video_data>& picture) {
    if (result == media_file::OpenSuccess && picture && picture->size() > 0 && picture->data()) {
        const QImage image(picture->data(), picture->width(), picture->height(), picture->line_size(0),
                           QImage::Format_RGB888);
        setThumbnail(QPixmap::fromImage(image));
    }
    if (!m_settings) {
        setState(ErrorState);
        return;
    }
    startConversion();
}

void MediaItem::startConversion() {
    // The preferences of this moment, not of the moment the file was added.
    const ConversionPreset preset = ConversionPreset::fromChoice(m_settings->format(), m_settings->quality());
    if (preset.label != m_quality) {
        m_quality = preset.label;
        emit qualityChanged();
    }

    // The folder is made, and the output's name chosen and reserved, on the chores thread: a
    // folder on a hung mount holds that thread, not the window's. The row waits to begin
    // meanwhile, as an opening file does. The file is written under a partial name; the final
    // name, reserved meanwhile, is used only for a finished conversion.
    const auto request = std::make_shared<OutputRequest>();
    FileChores::prepareAnswers();
    const QString folder = m_settings->path();
    const bool posted = FileChores::post(QStringLiteral("making the output file of %1 in %2").arg(m_title, folder),
                                         [request, preset, folder, title = m_title,
                                          item = QPointer<MediaItem>(this)] {
        OutputRequest::Answer answer;
        if (QDir().mkpath(folder))
            answer.output = OutputFile::reserve(folder, title, preset.extension);
        else
            answer.folderFailed = true;
        if (!request->hand(std::move(answer))) return;
        FileChores::answer([item, request, preset] {
            if (item) item->onOutputReserved(request, preset);
        });
    });
    if (!posted) {
        setError(InvalidOutputError);
        return;
    }
    m_outputRequest = request;
}

void MediaItem::onOutputReserved(const std::shared_ptr<OutputRequest>& request, const ConversionPreset& preset) {
    // An output given up while its answer was on its way goes with the answer.
    if (request != m_outputRequest) return;
    m_outputRequest.reset();
    OutputRequest::Answer answer = request->take();
    if (!answer.output) {
        setError(answer.folderFailed ? InvalidOutputFolderError : InvalidOutputError);
        return;
    }
    const QSharedPointer<OutputFile> output = std::move(answer.output);
    m_output = output;

    // The conversion opens its file when its turn comes, through the output (the path names it
    // in the log only): wherever the folder is by then, and only the file that was reserved.
    const QWeakPointer<OutputFile> opened = output;
    const corvane::media::output_target target(utf8(output->partialPath()), [opened] {
        const QSharedPointer<OutputFile> file = opened.toStrongRef();
        return file ? file->openPartial() : -ECANCELED;
    });
    try {
        // The container comes from the preset, never from the partial name's ending.
        m_controller = corvane::media::convert_video_to_audio(
            utf8(m_inputPath), target, Pipeline::ConvertStateFunctor{QPointer<MediaItem>(this), m_progress, output},
            preset.settings, true, boost::shared_ptr<corvane::media::video_data>());
    } catch (const boost::thread_resource_error&) {
        // The conversion pool could not start its threads: nothing will answer.
        discardOutput();
        setError(ConvertError);
        return;
    }
    setState(ConvertState);
}

void MediaItem::onConvertState(int state) {
    switch (state) {
    case corvane::media::Progress:
        break;
    case corvane::media::Finished: {
        releaseController();
        // An output given up while the answer was on its way stays given up.
        if (!m_output) break;
        // Placed already, on the conversion's thread: only the result is taken here.
        const OutputFile::Placement placed = m_output->commit();
        m_output.reset();
        if (placed.path.isEmpty()) {
            setError(placed.folderGone ? InvalidOutputFolderError : InvalidOutputError);
            break;
        }
        m_outputPath = placed.path;
        if (placed.keptPartial) {
            setError(PartialOutputError);
            break;
        }
        setState(DoneState);
        emit converterCompleted();
        break;
    }
    case corvane::media::Paused:
        if (!m_resumeAnswered) setState(PauseState);
        break;
    case corvane::media::Resumed:
        m_resumeAnswered = false;
        setState(ConvertState);
        break;
    case corvane::media::OutputFailed: {
        // A full or read-only disk, or a partial file that could not be opened: the output is at
        // fault, not the source; the folder, when it was deleted before the file was begun.
        releaseController();
        const bool folderGone = m_output && m_output->endedInDeletedFolder();
        discardOutput();
        setError(folderGone ? InvalidOutputFolderError : InvalidOutputError);
        break;
    }
    default:
        releaseController();
        discardOutput();
        setError(ConvertError);
        break;
    }
}

// The file goes on the chores thread, with the output (this item may hold it last).
void MediaItem::discardOutput() {
    if (!m_output) return;
    const QSharedPointer<OutputFile> output = std::exchange(m_output, {});
    FileChores::post(QStringLiteral("removing the partial file %1").arg(output->partialPath()),
                     [output] { output->discard(); });
}

void MediaItem::stopConversion() {
    if (m_outputRequest) std::exchange(m_outputRequest, {})->giveUp();
    if (m_controller) m_controller->cancel();
    releaseController();
    discardOutput();
}

void MediaItem::dropProgress() {
    if (!m_progress) return;
    // Disconnected before letting go: the conversion's callback may keep the object a while.
    disconnect(m_progress.data(), nullptr, this, nullptr);
    m_progress.reset();
}

void MediaItem::releaseController() { m_controller.reset(); }

}  // namespace ViewModel
