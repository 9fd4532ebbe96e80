#pragma once
// A sound server of the test's own (PulseAudio with a null sink) behind ALSA's default device: it
// takes sound at the pace a real output plays it, and with PULSE_LATENCY_MSEC set for the
// player's process it holds seconds of sound in its queue, as a desktop's sound server does.
// ALSA reads its configuration once per process: write the configuration with an alsa_device at
// namespace scope, then start the server before the first stream opens.
//   tralume::test::alsa_device device(tralume::test::pulse_sink::alsa_config());
//   tralume::test::pulse_sink sink(device.home());
// or, for every test of a program, at namespace scope after the device:
//   const auto* sink = ::testing::AddGlobalTestEnvironment(new tralume::test::pulse_sink_environment(device));
#include "alsa_device.h"
#include "bounded_wait.h"
#include "child_process.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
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

// The server for all the tests of a program: up before the first test (none runs when it does not
// come up), ended after the last.
class pulse_sink_environment : public ::testing::Environment {
public:
    explicit pulse_sink_environment(const alsa_device& device) : home_(device.home()) {}
    void SetUp() override {
        sink_ = std::make_unique<pulse_sink>(home_);
        ASSERT_TRUE(sink_->ready());
    }
    void TearDown() override { sink_.reset(); }

private:
    std::string home_;
    std::unique_ptr<pulse_sink> sink_;
};

// While it lives, the streams that open ask the server for a queue of `ms`, as a desktop's server
// may hold whatever a program asks for: libpulse reads the variable when a stream connects.
class pulse_queue {
public:
    explicit pulse_queue(int ms) {
        if (const char* value = std::getenv(kName)) previous_ = value;
        setenv(kName, std::to_string(ms).c_str(), 1);
    }
    ~pulse_queue() {
        if (previous_) setenv(kName, previous_->c_str(), 1);
        else unsetenv(kName);
    }
    pulse_queue(const pulse_queue&) = delete;
    pulse_queue& operator=(const pulse_queue&) = delete;

private:
    static constexpr const char* kName = "PULSE_LATENCY_MSEC";
    std::optional<std::string> previous_;
};

}  // namespace tralume::test
