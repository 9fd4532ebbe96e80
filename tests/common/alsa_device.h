#pragma once
// The sound device a test program plays to: a private HOME whose .asoundrc makes ALSA's default
// device what the test needs. ALSA reads its configuration once per process, so one test
// program has one device: define one object at namespace scope, before anything starts PortAudio.
//   tralume::test::alsa_device device(tralume::test::alsa_device::null_device());
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace tralume::test {

class alsa_device {
public:
    // Takes everything and plays nothing.
    static std::string null_device() { return "pcm.!default { type null }\n"; }
    // Writes what is played to <home>/out.raw, as the stream's own samples.
    static std::string file_device() {
        return "pcm.!default { type file slave.pcm \"null\" file \"@HOME@/out.raw\" format \"raw\" }\n";
    }
    // A device that does not exist: the machine has no sound output.
    static std::string missing_device() { return "pcm.!default { type hw card 99 }\n"; }

    explicit alsa_device(const std::string& config) {
        std::string pattern = (std::filesystem::temp_directory_path() / "tralume-alsa-XXXXXX").string();
        if (mkdtemp(pattern.data())) home_ = pattern;
        owned_ = true;
        write(config);
        setenv("HOME", home_.c_str(), 1);
    }
    // The device in a HOME that another helper made and keeps (a whole-program session's).
    alsa_device(const std::string& config, const std::string& home) : home_(home) { write(config); }
    ~alsa_device() {
        std::error_code ignored;
        if (owned_ && !home_.empty()) std::filesystem::remove_all(home_, ignored);
    }
    alsa_device(const alsa_device&) = delete;
    alsa_device& operator=(const alsa_device&) = delete;

    const std::string& home() const { return home_; }
    // What the file device wrote.
    std::string output_path() const { return home_ + "/out.raw"; }

private:
    void write(const std::string& config) {
        std::string text = config;
        for (auto at = text.find("@HOME@"); at != std::string::npos; at = text.find("@HOME@"))
            text.replace(at, 6, home_);
        std::ofstream(home_ + "/.asoundrc") << text;
    }

    std::string home_;
    bool owned_ = false;
};

}  // namespace tralume::test
