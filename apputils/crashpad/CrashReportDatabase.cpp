/*
 * Keeps crash reports and upload settings as plain files in folders that only the user can enter.
 * Initialize creates the folders and hands out the database; after that, PendingReports lists what
 * the catcher finished and MarkCompleted moves a sent report out of that list. Settings holds
 * nothing in memory: each get or set reads the key=value file anew, so a change made by another
 * process is seen at the next call.
 */
#include "CrashReportDatabase.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace crashpad {
namespace {

namespace fs = std::filesystem;

bool makePrivateFolder(const std::string& path) {
    std::error_code ec;
    // The error is not looked at, because the directory check that follows decides.
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec)) return false;
    // An existing folder is narrowed too: reports hold memory layout and annotations.
    return chmod(path.c_str(), S_IRWXU) == 0;
}

// A missing file counts as success with no entries. Lines split at the first "=", so "a=b=c" gives
// key "a" and value "b=c"; a repeated key keeps its last value, and lines without "=" are skipped.
std::map<std::string, std::string> readAll(const std::string& file, bool* ok) {
    std::map<std::string, std::string> entries;
    std::ifstream in(file);
    *ok = in.good() || !fs::exists(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return entries;
}

}  // namespace

Settings::Settings(std::string file) : file_(std::move(file)) {}

bool Settings::read(const std::string& key, std::string* value) const {
    bool ok = false;
    const auto entries = readAll(file_, &ok);
    const auto it = entries.find(key);
    *value = it == entries.end() ? std::string() : it->second;
    return ok;
}

bool Settings::write(const std::string& key, const std::string& value) {
    bool ok = false;
    auto entries = readAll(file_, &ok);
    entries[key] = value;
    // Whole file under a new name, then renamed: a reader never sees half of it.
    const std::string temporary = file_ + ".tmp";
    {
        // The block closes the stream, and so flushes it, before the file is renamed.
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [k, v] : entries) out << k << '=' << v << '\n';
        if (!out.good()) return false;
    }
    return std::rename(temporary.c_str(), file_.c_str()) == 0;
}

bool Settings::GetUploadsEnabled(bool* enabled) const {
    std::string value;
    const bool ok = read("uploads_enabled", &value);
    *enabled = value == "1";
    return ok;
}

bool Settings::SetUploadsEnabled(bool enabled) { return write("uploads_enabled", enabled ? "1" : "0"); }

bool Settings::GetLastUploadAttemptTime(std::time_t* time) const {
    std::string value;
    const bool ok = read("last_upload_attempt_time", &value);
    // A missing entry leaves this 0, which the uploader takes as no earlier attempt.
    long long seconds = 0;
    std::istringstream(value) >> seconds;
    *time = static_cast<std::time_t>(seconds);
    return ok;
}

bool Settings::SetLastUploadAttemptTime(std::time_t time) {
    return write("last_upload_attempt_time", std::to_string(static_cast<long long>(time)));
}

CrashReportDatabase::CrashReportDatabase(std::string path) : path_(std::move(path)), settings_(path_ + "/settings") {}

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Initialize(const std::string& path) {
    if (path.empty()) return nullptr;
    // The constructor only stores paths, so nothing touches the disk before the folders are made.
    // The settings file appears with the first write.
    std::unique_ptr<CrashReportDatabase> database(new CrashReportDatabase(path));
    if (!makePrivateFolder(path) || !makePrivateFolder(database->pendingPath()) ||
        !makePrivateFolder(database->completedPath()))
        return nullptr;
    return database;
}

std::vector<std::string> CrashReportDatabase::PendingReports() const {
    std::vector<std::string> reports;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto& entry : fs::directory_iterator(pendingPath(), ec)) {
        if (entry.is_regular_file(ec) && entry.path().extension() == kReportSuffix)
            reports.push_back(entry.path().string());
    }
    // Names begin with the seconds of the crash, so text order is time order while the numbers
    // have equally many digits.
    std::sort(reports.begin(), reports.end());
    return reports;
}

bool CrashReportDatabase::MarkCompleted(const std::string& report) {
    std::error_code ec;
    // When the move fails the report stays in pending/ and is listed again by the next
    // PendingReports.
    fs::rename(report, fs::path(completedPath()) / fs::path(report).filename(), ec);
    return !ec;
}

}  // namespace crashpad
