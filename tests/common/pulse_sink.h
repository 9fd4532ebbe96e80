#pragma once
// A sound server of the test's own (PulseAudio with a null sink) behind ALSA's default device: it
// takes sound at the pace a real output plays it, and with PULSE_LATENCY_MSEC set for the
// player's process it holds seconds of sound in its queue, as a desktop's sound server does.
// ALSA reads its configuration once per process: write the configuration with an alsa_device at
// namespace scope, then start the server before the first stream opens.
//   tralume::test::alsa_device device(tralume::test::pulse_sink::alsa_config());
//   tralume::test::pulse_sink sink(device.home());
#include "bounded_wait.h"
#include "child_process.h"

#include <filesystem>
#include <string>

namespace tralume::test {

class pulse_sink {
public:
    // ALSA's default device on the server whose socket is <home>/pulse-native.
    static std::string alsa_config() {
        return "pcm.!default { type pulse server \"unix:@HOME@/pulse-native\" }\n"
               "ctl.!default { type pulse server \"unix:@HOME@/pulse-native\" }\n";
    }

    // The server keeps its state in `home`; it is ready once its socket is there (the modules
    // load in order, the sink first).
    explicit pulse_sink(const std::string& home)
        : socket_(home + "/pulse-native"),
          server_({"env", "HOME=" + home, "XDG_RUNTIME_DIR=" + home, "pulseaudio", "--daemonize=no", "-n",
                   "--use-pid-file=no", "--exit-idle-time=-1", "--realtime=no", "--high-priority=no",
                   "--log-level=error", "-L", "module-null-sink sink_name=paced", "-L",
                   "module-native-protocol-unix auth-anonymous=1 socket=" + socket_}) {
        ready_ = poll_until([&] { return std::filesystem::exists(socket_); }, "the sound server's socket " + socket_);
    }

    // Why the server is not there, when it is not.
    const ::testing::AssertionResult& ready() const { return ready_; }

private:
    std::string socket_;
    child_process server_;
    ::testing::AssertionResult ready_ = ::testing::AssertionFailure();
};

}  // namespace tralume::test
