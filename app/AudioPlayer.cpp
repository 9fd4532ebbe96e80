#include "AudioPlayer.h"

#include "AudioBackendLog.h"
#include "ReaderThread.h"

#include "KrAudioConvert.h"
#include "KrAudioFilterAmplify.h"
#include "KrFormats.h"
#include "KrMediaSettings.h"
#include "ffmpeg/KrAVVideoFile.h"

#include <portaudiocpp/Device.hxx>
#include <portaudiocpp/DirectionSpecificStreamParameters.hxx>
#include <portaudiocpp/Exception.hxx>
#include <portaudiocpp/System.hxx>

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace Multimedia {

namespace {

using corvane::media::kr_sample_fmt_flt;
using severity = boost::log::trivial::severity_level;

constexpr std::uint64_t kStereoLayout = 3;  // front left and front right
constexpr int kPositionInterval = 25;       // ms between position updates while playing
constexpr std::size_t kFrameBytes = AudioPlayer::Channels * sizeof(float);
// The longest a device is believed to hold sound: a clock that says more still ends the file.
constexpr double kLongestQueue = 20.0;  // s
// The device's queue: long enough that a sound server on a busy machine, late by a tenth of a
// second, still has sound to play; short enough that a change of volume is soon heard. The
// device's own comfortable latency when it lies in these bounds.
constexpr double kLeastLatency = 0.2;  // s
constexpr double kMostLatency = 0.3;   // s
// The decoded sound kept ahead of the device, and the room that wakes the decoder to refill it.
constexpr std::size_t kQueueFrames = AudioPlayer::SampleRate;        // 1 s
constexpr std::size_t kRefillFrames = AudioPlayer::SampleRate / 10;  // 100 ms
constexpr double kReadMs = 50.0;  // decoded at a time
// How long the callback waits for a decoder that has fallen behind before it gives silence in the
// place of the sound: the device meanwhile plays what it holds, which is at least twice as long.
constexpr auto kDecoderGrace = std::chrono::milliseconds(50);

// The end of the source in one run of the stream, and when the device will have played it.
class EndOfData : public QEvent {
public:
    EndOfData(int run, int heardInMs)
        : QEvent(static_cast<QEvent::Type>(AudioPlayer::EndOfDataEvent)), run(run), heardInMs(heardInMs) {}
    const int run;
    const int heardInMs;
};

// PortAudio ends an aborted stream's thread by cancelling it: a wait inside the callback must not
// be the point where it ends, in the middle of the player's code.
class NoCancellation {
public:
    NoCancellation() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &m_previous); }
    ~NoCancellation() { pthread_setcancelstate(m_previous, nullptr); }
    NoCancellation(const NoCancellation&) = delete;
    NoCancellation& operator=(const NoCancellation&) = delete;

private:
    int m_previous = PTHREAD_CANCEL_ENABLE;
};

// Guards the stream times of every player: the callback writes them, time() reads them.
std::mutex& streamTimeMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

// The decoder thread's part, shared with it: a decoder held in a read of a file that gives nothing
// more keeps it after the player has moved on or gone. The ring stays the player's: the thread
// writes to it only under the lock, and never once it has been told to stop.
struct AudioPlayer::Decoder {
    // Taken when the player lets the thread go; declared first, so that it goes last.
    GivenUpRead givenUp;
    boost::shared_ptr<corvane::media::av_source> source;
    // Converts the decoded sound to the output format and holds what the ring has no room for.
    boost::shared_ptr<corvane::media::audio_convert> buffer;
    AudioPlayerRing* ring = nullptr;
    std::mutex mutex;
    // Wakes the thread when the callback has made room, or when it has something to do.
    std::condition_variable wake;
    // Under the lock: the player let it go, and a seek not yet taken.
    bool stop = false;
    std::optional<qint64> seekTo;
    // How the sound from the latest position stands; read by the callback.
    std::atomic<Decoding> state{Decoding::Running};
};

AudioPlayer::AudioPlayer(QObject* parent) : Player(parent), m_ring(kQueueFrames, AudioPlayerRing::keptFor(0, SampleRate), Channels) {}

AudioPlayer::~AudioPlayer() {
    AudioPlayer::setSource(boost::shared_ptr<corvane::media::av_source>());
}

qint64 AudioPlayer::maxTime() const {
    if (state() == StopState || !m_source || !m_source->audio()) return 0;
    return static_cast<qint64>(m_source->audio()->duration());
}

qint64 AudioPlayer::time() const {
    if (state() == StopState || !m_source || !m_source->audio()) return 0;
    qint64 position = m_basePosition;
    {
        std::lock_guard<std::mutex> lock(streamTimeMutex());
        if (m_startStreamTime != -1.0 && m_lastStreamTime != -1.0)
            position = static_cast<qint64>((m_lastStreamTime - m_startStreamTime) * 1000.0 + m_basePosition);
    }
    return std::min(position, maxTime());
}

int AudioPlayer::volume() const { return m_muted ? 0 : m_volume; }

void AudioPlayer::setSource(boost::shared_ptr<corvane::media::av_source> source) {
    release();
    try {
        if (source && source->audio()) {
            m_source = std::move(source);
            // Only the sound is played: pictures left enabled would pile up undecoded in memory.
            if (m_source->video()) m_source->video()->set_enabled(false);
        }
        if (m_source && hasOutputDevice()) {
            m_basePosition = static_cast<qint64>(m_source->audio()->position());
            const auto output = corvane::media::create_audio_format(SampleRate, kr_sample_fmt_flt, Channels, kStereoLayout);
            auto buffer = corvane::media::create_audio_convert(output.get(), m_source->audio()->format().get());
            m_filter = corvane::media::create_audio_filter_amplify(output.get());
            applyGain();

            portaudio::Device& device = portaudio::System::instance().defaultOutputDevice();
            // A device that tells no sensible figure (none at all) gets the least.
            const double told = device.defaultHighOutputLatency();
            const double latency = std::isfinite(told) ? std::clamp(told, kLeastLatency, kMostLatency) : kLeastLatency;
            const portaudio::DirectionSpecificStreamParameters out(device, Channels, portaudio::FLOAT32, true, latency,
                                                                   nullptr);
            openStream(portaudio::StreamParameters(portaudio::DirectionSpecificStreamParameters::null(), out,
                                                   SampleRate, paFramesPerBufferUnspecified, paNoFlag));
            // Played sound kept to be played again after a pause.
            m_ring.keep(AudioPlayerRing::keptFor(m_stream ? m_stream->outputLatency() : 0.0, SampleRate));
            // The first sound is ready before the first play.
            startDecoding(std::move(buffer));
            setState(PauseState);
        } else {
            setState(StopState);
        }
    } catch (const std::exception& error) {
        fail("setSource", error.what());
        return;
    } catch (...) {
        fail("setSource", "unknown error");
        return;
    }
    emit maxTimeChanged(maxTime());
    emit timeChanged(time(), true);
}

void AudioPlayer::play() {
    if (state() != PauseState) return;
    // The reader does not run: the device has heard everything before this frame.
    m_runFrom = m_ring.readCount();
    try {
        startStream();
    } catch (const std::exception& error) {
        fail("play", error.what());
        return;
    } catch (...) {
        fail("play", "unknown error");
        return;
    }
    m_positionTimer = startTimer(kPositionInterval, Qt::CoarseTimer);
    setState(PlayState);
}

void AudioPlayer::pause() {
    if (state() != PlayState) return;
    try {
        // Aborted, not stopped: a stop waits for the sound server to take in the stream's end,
        // which holds the interface up for a good part of a second. The callback has ended for good
        // once the stream has aborted; what the device dropped unheard is played after the pause.
        if (m_stream && !m_stream->isStopped()) abortStream();
        endRun();
        resetStreamTimes();
        takeBackUnheard();
    } catch (const std::exception& error) {
        fail("pause", error.what());
        return;
    } catch (...) {
        fail("pause", "unknown error");
        return;
    }
    stopTimer();
    setState(PauseState);
    // The position went back from what was handed to the device to what was heard.
    emit timeChanged(time(), false);
}

void AudioPlayer::setTime(qint64 ms) {
    if (state() == StopState || ms == time()) return;
    // A jump past the end goes back to the beginning, not to the end.
    if (ms < 0 || ms > maxTime()) ms = 0;
    try {
        rewindTo(ms);
    } catch (const std::exception& error) {
        fail("setTime", error.what());
        return;
    } catch (...) {
        fail("setTime", "unknown error");
        return;
    }
    emit timeChanged(time(), true);
}

void AudioPlayer::setVolume(int volume) {
    if (volume == this->volume()) return;
    m_volume = volume;
    if (m_muted) {
        m_muted = false;
        applyGain();
        emit volumeChanged(m_volume);
        emit mutedChanged(false);
    }
    applyGain();
    emit volumeChanged(this->volume());
}

void AudioPlayer::setMuted(bool muted) {
    if (muted == m_muted) return;
    m_muted = muted;
    applyGain();
    emit volumeChanged(volume());
    emit mutedChanged(muted);
}

void AudioPlayer::customEvent(QEvent* event) {
    if (event->type() != static_cast<QEvent::Type>(EndOfDataEvent)) return Player::customEvent(event);
    const auto* end = static_cast<const EndOfData*>(event);
    // A run stopped since (a pause, a seek, another file) has nothing left to end.
    if (end->run != m_run || state() != PlayState || m_endTimer != -1) return;
    // Nothing heard since the file was read from its start: it gives no sound, as a pipe does
    // once played to its end, since it cannot go back to its start. Ended and rewound, it would
    // end again at once on the next play, which the playlist makes at once: for good.
    if (m_decodedFrom == 0 && m_ring.readCount() == 0) return fail("play", "the file gives no sound from its start");
    if (end->heardInMs > 0) m_endTimer = startTimer(end->heardInMs, Qt::PreciseTimer);
    else endTrack();
}

void AudioPlayer::endTrack() {
    try {
        onEndOfData();
    } catch (const std::exception& error) {
        fail("end of data", error.what());
        return;
    } catch (...) {
        fail("end of data", "unknown error");
        return;
    }
    emit completed();
}

void AudioPlayer::onEndOfData() {
    // What the device still holds is silence: dropped, not played out.
    if (m_stream && !m_stream->isStopped()) abortStream();
    endRun();
    resetStreamTimes();
    stopTimer();
    setState(PauseState);
    // A finished file stays loaded, paused at its beginning.
    if (state() != StopState) {
        rewindTo(0);
        emit timeChanged(time(), true);
    }
}

void AudioPlayer::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_endTimer) return endTrack();
    if (event->timerId() != m_positionTimer) return Player::timerEvent(event);
    emit timeChanged(time(), false);
}

void AudioPlayer::openStream(const portaudio::StreamParameters& parameters) {
    m_stream = std::make_unique<Stream>(parameters, *this, &AudioPlayer::streamCallback);
}

void AudioPlayer::startStream() { m_stream->start(); }
void AudioPlayer::abortStream() { m_stream->abort(); }

bool AudioPlayer::hasOutputDevice() {
    if (!m_systemTried) {
        m_systemTried = true;
        // ALSA's and JACK's probing messages go to the log, not the terminal.
        routeAudioBackendMessages();
        try {
            m_system.emplace();
        } catch (const std::exception& error) {
            // Without PortAudio every source leaves the player stopped.
            m_logger.log(severity::error, std::string("PortAudio does not start: ") + error.what());
        }
    }
    return m_system && portaudio::System::exists() && Pa_GetDefaultOutputDevice() != paNoDevice;
}

void AudioPlayer::applyGain() {
    if (!m_filter) return;
    const double gain = m_muted ? 0.0 : m_volume / 100.0;
    m_filter->set_settings(corvane::media_settings::create()->set("gain", gain).get());
}

void AudioPlayer::updateStreamTimes(double now) {
    std::lock_guard<std::mutex> lock(streamTimeMutex());
    if (m_lastStreamTime == -1.0) m_startStreamTime = now;
    m_lastStreamTime = now;
}

void AudioPlayer::noteBuffer(std::uint64_t firstFrame, const PaStreamCallbackTimeInfo* timeInfo) {
    std::lock_guard<std::mutex> lock(streamTimeMutex());
    m_lastBuffer = {firstFrame, timeInfo->outputBufferDacTime - timeInfo->currentTime, std::chrono::steady_clock::now(),
                    true};
}

void AudioPlayer::takeBackUnheard() {
    LastBuffer last;
    {
        std::lock_guard<std::mutex> lock(streamTimeMutex());
        std::swap(last, m_lastBuffer);
    }
    // Nothing played since the ring was filled from the position.
    if (!last.known) return;
    const double playedSince = std::chrono::duration<double>(std::chrono::steady_clock::now() - last.at).count();
    const double heard = static_cast<double>(last.firstFrame) + (playedSince - last.ahead) * SampleRate;
    const std::uint64_t read = m_ring.readCount();
    const std::uint64_t played = heard >= static_cast<double>(read)
                                     ? read
                                     : std::max(m_runFrom, static_cast<std::uint64_t>(std::max(heard, 0.0)));
    const qint64 position = m_decodedFrom + static_cast<qint64>(static_cast<double>(played) * 1000.0 / SampleRate);
    if (read - played <= m_ring.kept()) {
        m_ring.unread(static_cast<std::size_t>(read - played));
        m_basePosition = position;
    } else {
        // The device held more than the ring keeps (a sound server may queue more than it reports).
        decodeFrom(position);
    }
}

void AudioPlayer::resetStreamTimes() {
    std::lock_guard<std::mutex> lock(streamTimeMutex());
    m_startStreamTime = -1.0;
    m_lastStreamTime = -1.0;
}

void AudioPlayer::stopTimer() {
    if (m_positionTimer == -1) return;
    killTimer(m_positionTimer);
    m_positionTimer = -1;
}

void AudioPlayer::endRun() {
    ++m_run;
    m_sourceEnded = false;
    if (m_endTimer == -1) return;
    killTimer(m_endTimer);
    m_endTimer = -1;
}

void AudioPlayer::rewindTo(qint64 ms) {
    // A stream that finished by itself is not stopped yet and would refuse to start again.
    if (m_stream && !m_stream->isStopped()) abortStream();
    endRun();
    resetStreamTimes();
    decodeFrom(ms);
    if (state() == PlayState) startStream();
}

void AudioPlayer::decodeFrom(qint64 ms) {
    {
        // The stream is stopped, and the lock holds the writer off: the ring is free to clear.
        std::lock_guard<std::mutex> lock(m_decoder->mutex);
        m_decoder->seekTo = ms;
        m_decoder->state = Decoding::Running;
        m_ring.clear();
    }
    m_decoder->wake.notify_one();
    // The source is where it is asked to be once the seek is made.
    m_basePosition = ms;
    m_runFrom = 0;
    m_decodedFrom = ms;
    std::lock_guard<std::mutex> lock(streamTimeMutex());
    m_lastBuffer = LastBuffer();
}

void AudioPlayer::dropStream() {
    if (!m_stream) return;
    try {
        // Aborted: what is queued is not heard any more, and a stop would wait for the sound
        // server to take it in.
        if (!m_stream->isStopped()) abortStream();
    } catch (const std::exception& error) {
        m_logger.log(severity::error, std::string("aborting the stream failed: ") + error.what());
    }
    try {
        // Closed here rather than in the destructor, which must not throw.
        m_stream->close();
    } catch (const std::exception& error) {
        m_logger.log(severity::error, std::string("closing the stream failed: ") + error.what());
    }
    m_stream.reset();
}

void AudioPlayer::release() {
    dropStream();
    stopDecoding();
    endRun();
    resetStreamTimes();
    m_basePosition = 0;
    m_source.reset();
    m_filter.reset();
    stopTimer();
}

void AudioPlayer::fail(const char* operation, const char* what) {
    m_logger.log(severity::error, std::string(operation) + " failed: " + what);
    release();
    setState(StopState);
    emit maxTimeChanged(0);
    emit timeChanged(0, true);
}

void AudioPlayer::postEndOfData(int heardInMs) { QCoreApplication::postEvent(this, new EndOfData(m_run, heardInMs)); }

void AudioPlayer::startDecoding(boost::shared_ptr<corvane::media::audio_convert> buffer) {
    m_ring.clear();
    m_runFrom = 0;
    m_decodedFrom = m_basePosition;
    {
        std::lock_guard<std::mutex> lock(streamTimeMutex());
        m_lastBuffer = LastBuffer();
    }
    auto decoder = std::make_shared<Decoder>();
    decoder->source = m_source;
    decoder->buffer = std::move(buffer);
    decoder->ring = &m_ring;
    startReaderThread([decoder] { decode(*decoder); });
    m_decoder = std::move(decoder);
}

void AudioPlayer::stopDecoding() {
    if (!m_decoder) return;
    {
        std::lock_guard<std::mutex> lock(m_decoder->mutex);
        m_decoder->stop = true;
        // It sees the stop at once unless a read holds it, for good perhaps: from here on the
        // program's end does not wait for it longer than for any job.
        m_decoder->givenUp = giveUpRead(QStringLiteral("reading a file to play it"));
    }
    m_decoder->wake.notify_one();
    m_decoder.reset();
}

void AudioPlayer::decode(Decoder& decoder) {
    for (;;) {
        std::optional<qint64> seek;
        {
            std::unique_lock<std::mutex> lock(decoder.mutex);
            decoder.wake.wait(lock, [&decoder] {
                return decoder.stop || decoder.seekTo ||
                       (decoder.state == Decoding::Running && decoder.ring->writable() >= kRefillFrames);
            });
            if (decoder.stop) return;
            seek = std::exchange(decoder.seekTo, std::nullopt);
        }
        Decoding reached = Decoding::Running;
        try {
            if (seek) {
                // Sound decoded before the seek is not heard after it.
                if (const int left = decoder.buffer->sample_count(); left > 0) decoder.buffer->pop(left);
                decoder.source->seek(static_cast<double>(*seek));
            }
            reached = fill(decoder);
        } catch (...) {
            // Played up to here, then ended like the end of the file.
            reached = Decoding::Failed;
        }
        if (reached == Decoding::Running) continue;
        std::lock_guard<std::mutex> lock(decoder.mutex);
        // After a seek asked meanwhile, the end is not that of the new position.
        if (!decoder.stop && !decoder.seekTo) decoder.state = reached;
    }
}

AudioPlayer::Decoding AudioPlayer::fill(Decoder& decoder) {
    for (;;) {
        {
            // Looked at before every read too: a source may give empty chunks for a long time.
            std::lock_guard<std::mutex> lock(decoder.mutex);
            if (decoder.stop || decoder.seekTo) return Decoding::Running;
            if (const int left = decoder.buffer->sample_count(); left > 0) {
                const auto n = static_cast<int>(
                    std::min<std::size_t>(static_cast<std::size_t>(left), decoder.ring->writable()));
                if (n == 0) return Decoding::Running;
                const auto block = decoder.buffer->pop(n);
                decoder.ring->write(reinterpret_cast<const float*>(block->data()),
                                    static_cast<std::size_t>(block->size()) / kFrameBytes);
                continue;
            }
        }
        // A file that stalls holds the thread here, outside the lock.
        const auto chunk = decoder.source->audio()->read(kReadMs);
        if (!chunk) return Decoding::Ended;
        if (chunk->data && chunk->data->sample_count() > 0) decoder.buffer->push_back(chunk->data.get());
    }
}

void AudioPlayer::awaitSound(Decoder& decoder, std::size_t frames) {
    if (m_ring.readable() >= frames || decoder.state != Decoding::Running) return;
    const NoCancellation noCancellation;
    const auto until = std::chrono::steady_clock::now() + kDecoderGrace;
    while (m_ring.readable() < frames && decoder.state == Decoding::Running && std::chrono::steady_clock::now() < until) {
        decoder.wake.notify_one();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int AudioPlayer::streamCallback(const void*, void* output, unsigned long frameCount,
                                const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags) {
    auto* out = static_cast<std::uint8_t*>(output);
    std::size_t written = 0;  // bytes
    // Whatever no sound fills must be silence: the device plays the whole buffer.
    const auto silenceRest = [&] {
        const std::size_t total = frameCount * kFrameBytes;
        if (written < total) std::memset(out + written, 0, total - written);
    };
    // Set while the stream exists.
    Decoder* const decoder = m_decoder.get();
    if (!m_source || !decoder) {
        silenceRest();
        return paAbort;
    }
    // The device plays its queue to the end: silence behind the last sample, until the player
    // drops the stream.
    if (m_sourceEnded) {
        updateStreamTimes(timeInfo->currentTime);
        silenceRest();
        return paContinue;
    }
    try {
        awaitSound(*decoder, frameCount);
        // The decoder's state before the ring's: one that had ended had written everything.
        const Decoding decoding = decoder->state;
        const std::uint64_t firstFrame = m_ring.readCount();
        const std::size_t n = m_ring.read(reinterpret_cast<float*>(out), frameCount);
        if (n > 0) noteBuffer(firstFrame, timeInfo);
        if (m_ring.writable() >= kRefillFrames) decoder->wake.notify_one();
        if (n > 0) {
            m_filter->push_back_raw(out, n * kFrameBytes);
            const auto amplified = m_filter->pop(static_cast<int>(n));
            written = std::min<std::size_t>(static_cast<std::size_t>(amplified->size()), frameCount * kFrameBytes);
            std::memcpy(out, amplified->data(), written);
        }
        // The position runs from the first sound of a run: a decoder still seeking is not heard.
        if (n > 0 || decoding != Decoding::Running) updateStreamTimes(timeInfo->currentTime);
        if (n == frameCount) return paContinue;
        silenceRest();
        // A decoder behind the device (a machine too busy even for the queue) costs a gap, not the end.
        if (decoding == Decoding::Running) return paContinue;
        if (decoding == Decoding::Failed) {
            postEndOfData(0);
            return paAbort;
        }
        // The last sample reaches the output at the buffer's output time plus its place there;
        // a finishing stream ("complete") would instead wait for the device to drain.
        m_sourceEnded = true;
        const double heard =
            timeInfo->outputBufferDacTime + static_cast<double>(n) / SampleRate - timeInfo->currentTime;
        postEndOfData(static_cast<int>(std::ceil(std::clamp(heard, 0.0, kLongestQueue) * 1000.0)));
        return paContinue;
    } catch (...) {
        silenceRest();
        postEndOfData(0);
        return paAbort;
    }
}

}  // namespace Multimedia
