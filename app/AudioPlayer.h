#pragma once
// Plays one media file through the default audio output so that the user can listen to a
// converted file inside the program. A decoder thread of the player's own converts the file to one
// fixed output format and keeps up to a second of it ahead in a ring; PortAudio's callback only
// copies from there through a gain filter (the volume), and the device is asked for a queue of at
// least a fifth of a second, so a busy machine does not starve it. The GUI thread sees state,
// position, duration, volume and the end of playback as properties and signals. A file ends when
// the device has played its last sample, not when the last sample has been handed over: a sound
// server may hold seconds of sound in its queue. A pause and a change of file answer at once: the
// stream is aborted, not drained, and after a pause the sound the device dropped unheard is played
// again. A failing sound device, a broken file, and one that gives no sound from its start (a pipe
// played to its end, which cannot go back there) leave the player stopped: nothing is thrown at
// the interface that drives it. Only the decoder thread reads or seeks the file, and the GUI thread
// never waits for it: one held in a read of a file that stalls is given up (ReaderThread.h).
#include "AudioPlayerRing.h"
#include "MultimediaChannel.h"
#include "Player.h"

#include "base/Logger.h"

#include <boost/shared_ptr.hpp>

#include <portaudiocpp/AutoSystem.hxx>
#include <portaudiocpp/MemFunCallbackStream.hxx>
#include <portaudiocpp/StreamParameters.hxx>

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

namespace corvane {
namespace media {
class audio_convert;
class audio_filter;
class av_source;
}  // namespace media
}  // namespace corvane

namespace Multimedia {

class AudioPlayer : public Player {
    Q_OBJECT
    Q_PROPERTY(qint64 minTime READ minTime CONSTANT)
    Q_PROPERTY(qint64 maxTime READ maxTime NOTIFY maxTimeChanged)
    Q_PROPERTY(qint64 time READ time WRITE setTime NOTIFY timeChanged)
    Q_PROPERTY(int minVolume READ minVolume CONSTANT)
    Q_PROPERTY(int maxVolume READ maxVolume CONSTANT)
    Q_PROPERTY(int volume READ volume WRITE setVolume NOTIFY volumeChanged)
    Q_PROPERTY(bool muted READ muted WRITE setMuted NOTIFY mutedChanged)
public:
    // The event the callback thread posts when the stream has no more data (end or error).
    static constexpr int EndOfDataEvent = 1010;
    // The output format: 44100 Hz stereo in interleaved 32-bit float.
    static constexpr int SampleRate = 44100;
    static constexpr int Channels = 2;

    explicit AudioPlayer(QObject* parent = nullptr);
    ~AudioPlayer() override;

    qint64 minTime() const { return 0; }
    // The source's duration in milliseconds; 0 while stopped.
    qint64 maxTime() const;
    // The position in milliseconds, never beyond maxTime; 0 while stopped.
    qint64 time() const;
    // Values below 0 or past the end go to the beginning.
    void setTime(qint64 ms);
    int minVolume() const { return 0; }
    int maxVolume() const { return 100; }
    // 0 while muted.
    int volume() const;
    void setVolume(int volume);
    bool muted() const { return m_muted; }
    void setMuted(bool muted);

public slots:
    void play() override;
    void pause() override;

public:
    // Replaces the played file completely; an empty source (or one without sound) stops the
    // player. Paused at the source's position when a sound device takes the stream.
    virtual void setSource(boost::shared_ptr<corvane::media::av_source> source);

signals:
    void maxTimeChanged(qint64 value);
    // isDeep: the position jumped (new source, seeking, end) rather than moved on by playing.
    void timeChanged(qint64 value, bool isDeep = false);
    void volumeChanged(int value);
    void mutedChanged(bool value);
    void completed();

protected:
    void customEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    // The stream's operations. Virtual so that a test can make them fail as a real device can:
    // each may throw the binding's exceptions.
    virtual void openStream(const portaudio::StreamParameters& parameters);
    virtual void startStream();
    virtual void abortStream();

private:
    using Stream = portaudio::MemFunCallbackStream<AudioPlayer>;

    int streamCallback(const void* input, void* output, unsigned long frameCount,
                       const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags flags);
    // `heardInMs`: how long the device still plays what it has been given.
    void postEndOfData(int heardInMs);

    // What the decoder thread works on, shared with it (AudioPlayer.cpp).
    struct Decoder;
    enum class Decoding { Running, Ended, Failed };
    // The decoder thread: fills the ring from the source's position, and from where a seek asks,
    // until it is told to stop.
    static void decode(Decoder& decoder);
    // Decodes until the ring is full (Running), the source has ended or failed, or the player
    // has asked for something else (Running).
    static Decoding fill(Decoder& decoder);
    // The callback's wait for a decoder that has fallen behind: until the ring holds `frames`, the
    // decoder has stopped, or a short grace has passed.
    void awaitSound(Decoder& decoder, std::size_t frames);
    // Starts a decoder of the source, converting through `buffer`, on an empty ring.
    void startDecoding(boost::shared_ptr<corvane::media::audio_convert> buffer);
    // Tells the decoder to stop and lets it go without waiting: it may be held in a read.
    void stopDecoding();

    // Starts PortAudio on first use: its device probing costs the start of the program.
    bool hasOutputDevice();
    void applyGain();
    // The callback hands the device the ring's frames from `firstFrame` on.
    void noteBuffer(std::uint64_t firstFrame, const PaStreamCallbackTimeInfo* timeInfo);
    // After the stream has aborted: what the device dropped unheard goes back to the ring (or is
    // decoded again when the ring no longer holds it), and the position is what was heard.
    void takeBackUnheard();
    // The callback's clock: the first call of a run starts the measurement.
    void updateStreamTimes(double now);
    void resetStreamTimes();
    void stopTimer();
    // The stream stopped or aborted: an end of data it posted is out of date, and the next start
    // feeds the device again.
    void endRun();
    // Aborts (unless stopped), closes and drops the stream; errors are logged, not raised.
    void dropStream();
    // Drops the stream, the source, the buffer and the filter.
    void release();
    // Seeks the source to ms and measures the position from there; what was queued is dropped.
    void rewindTo(qint64 ms);
    // The decoder's part of a seek: it starts again at ms on an empty ring, the seek made on its
    // thread.
    void decodeFrom(qint64 ms);
    // The last sample has been played: the stream is aborted (only silence is left in the device),
    // the file rests paused at its start.
    void onEndOfData();
    // onEndOfData, then `completed`; a failure leaves the player stopped.
    void endTrack();
    // The way out of every failed operation: logged, everything dropped, stopped.
    void fail(const char* operation, const char* what);

    int m_volume = 100;
    bool m_muted = false;
    // Read and sought only by the decoder; the GUI thread reads what opening it told (the
    // duration, the format).
    boost::shared_ptr<corvane::media::av_source> m_source;
    boost::shared_ptr<corvane::media::audio_filter> m_filter;
    // Initialises PortAudio, once the first file is set, for as long as the player lives; empty
    // before that and when it failed.
    std::optional<portaudio::AutoSystem> m_system;
    bool m_systemTried = false;
    std::unique_ptr<Stream> m_stream;
    // Stream clock at the first and at the latest callback since the last start, -1 when unset;
    // guarded by one process-wide mutex.
    double m_startStreamTime = -1.0;
    double m_lastStreamTime = -1.0;
    // The position at which the current run of the stream began.
    qint64 m_basePosition = 0;
    // The position of the ring's first frame.
    qint64 m_decodedFrom = 0;
    // The ring's frame at which the current run of the stream began.
    std::uint64_t m_runFrom = 0;
    // The latest buffer of sound the callback handed the device: its first frame in the ring, how
    // long before it is heard the device took it (s), and when. Guarded with the stream times.
    struct LastBuffer {
        std::uint64_t firstFrame = 0;
        double ahead = 0;
        std::chrono::steady_clock::time_point at;
        bool known = false;
    };
    LastBuffer m_lastBuffer;
    int m_positionTimer = -1;
    // Runs until the device has played the last sample of the file.
    int m_endTimer = -1;
    // Counts the runs of the stream (a run ends when it stops or aborts); the end of data names
    // its run. Written by the GUI thread while the stream is stopped.
    std::atomic<int> m_run{0};
    // The callback has met the end of the source in this run and feeds only silence since.
    std::atomic<bool> m_sourceEnded{false};

    // Decoded sound ahead of the device, and the thread that keeps it filled: none while stopped.
    AudioPlayerRing m_ring;
    std::shared_ptr<Decoder> m_decoder;
    Base::Logger<MultimediaChannel, AudioPlayer, 0, 1> m_logger;
};

}  // namespace Multimedia
