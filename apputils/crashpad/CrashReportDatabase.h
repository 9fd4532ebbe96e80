#pragma once
// Stands in for the crash kit's report database: a private folder with "pending/" (reports the
// crash catcher wrote, waiting for upload), "completed/" (uploaded ones) and a small settings
// file (whether uploads are on, when the last upload was tried). Shared by the program, which
// switches uploads on, and the handler program, which uploads.
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace crashpad {

class Settings {
public:
    explicit Settings(std::string file);

    // False when the file cannot be read (a missing entry reads as off / 0).
    bool GetUploadsEnabled(bool* enabled) const;
    bool SetUploadsEnabled(bool enabled);
    bool GetLastUploadAttemptTime(std::time_t* time) const;
    bool SetLastUploadAttemptTime(std::time_t time);

private:
    bool read(const std::string& key, std::string* value) const;
    bool write(const std::string& key, const std::string& value);

    std::string file_;
};

class CrashReportDatabase {
public:
    // Opens or creates the folder and its parts, readable by the user alone; null on failure.
    static std::unique_ptr<CrashReportDatabase> Initialize(const std::string& path);

    Settings* GetSettings() { return &settings_; }
    const std::string& path() const { return path_; }
    std::string pendingPath() const { return path_ + "/pending"; }
    std::string completedPath() const { return path_ + "/completed"; }
    // The finished reports waiting for upload, oldest name first.
    std::vector<std::string> PendingReports() const;
    // Moves a pending report into completed/.
    bool MarkCompleted(const std::string& report);

    // Suffix of a finished report; the catcher writes under another name and renames at the end.
    static constexpr const char* kReportSuffix = ".crash";

private:
    explicit CrashReportDatabase(std::string path);

    std::string path_;
    Settings settings_;
};

}  // namespace crashpad
