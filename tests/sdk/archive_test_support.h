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

}  // namespace tralume::test
