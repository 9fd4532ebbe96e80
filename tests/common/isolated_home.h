#pragma once
// A private HOME, XDG_CONFIG_HOME and XDG_DATA_HOME for one test program, so that settings written by the
// code under test never reach the user's. Define one at namespace scope: it must be set before
// the first settings object reads its paths, which a static object does before main.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace tralume::test {

class isolated_home {
public:
    isolated_home() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tralume-home-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
        config_ = path_ + "/.config";
        data_ = path_ + "/.local/share";
        std::filesystem::create_directories(config_);
        std::filesystem::create_directories(data_);
        setenv("HOME", path_.c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        setenv("XDG_DATA_HOME", data_.c_str(), 1);
    }
    ~isolated_home() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    isolated_home(const isolated_home&) = delete;
    isolated_home& operator=(const isolated_home&) = delete;

    const std::string& path() const { return path_; }
    const std::string& config() const { return config_; }
    const std::string& data() const { return data_; }

private:
    std::string path_;
    std::string config_;
    std::string data_;
};

}  // namespace tralume::test
