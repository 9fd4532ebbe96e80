#pragma once
// Shared by the zip and 7z extraction tests.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tralume::test {

// Records what an extraction tells its delegate; answers cancellation at one query.
template <class Delegate>
struct ExtractRecorder : Delegate {
    std::vector<double> progresses;
    std::vector<std::string> errors;
    int cancel_queries = 0;
    int cancel_at = -1;  // the query (1-based) that answers true

    void progress(double percent) override { progresses.push_back(percent); }
    bool cancelled() override { return ++cancel_queries == cancel_at; }
    void error(const std::string& message) override { errors.push_back(message); }
};

// True for anything at `path`, a dangling link included.
inline bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline mode_t mode_of(const std::string& path) {
    struct stat st;
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Sets the process's umask for one scope.
struct scoped_umask {
    explicit scoped_umask(mode_t mask) : saved(::umask(mask)) {}
    ~scoped_umask() { ::umask(saved); }
    scoped_umask(const scoped_umask&) = delete;
    scoped_umask& operator=(const scoped_umask&) = delete;
    mode_t saved;
};

// The contents that check_extraction_limits expects: 4 MiB of zeros between two small files,
// which pack into a few kilobytes.
inline const std::size_t kLimitsZeros = 4 * 1024 * 1024;

// A small archive may unpack to far more than its size; the limits stop it: too many entries
// before anything is written, too many bytes at the entry that passes the bound. `extract` runs
// one extraction of the archive ("small.txt" of 1000 bytes, "zeros.bin", "last.txt") into a
// folder with the given limits and returns its result; `refused` is the extractor's code for a
// bound passed.
template <class Recorder, class Limits, class Extract>
void check_extraction_limits(const std::string& dir, int refused, Extract extract) {
    struct Case {
        const char* what;
        Limits limits;
        int result;
        std::string error;
        bool smallWritten;
    } cases[] = {
        {"entries", {Limits().maxBytes, 2}, refused, "the archive holds more than 2 entries", false},
        {"bytes", {1024 * 1024, 3}, refused, "the archive unpacks to more than 1048576 bytes", true},
        {"within both", {kLimitsZeros + 1001, 3}, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir + "/out-" + c.what;
        Recorder r;
        EXPECT_EQ(extract(r, out, c.limits), c.result);
        EXPECT_EQ(r.errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
        EXPECT_EQ(exists(out + "/small.txt"), c.smallWritten);
        EXPECT_EQ(exists(out + "/last.txt"), c.result == 0);
    }
}

}  // namespace tralume::test
