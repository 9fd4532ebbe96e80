/*
 * Ties a directory's life to an object: whatever a test declares after it is destroyed before the
 * tree is deleted. The static helpers take whole paths, such as those operator/ builds.
 */
#pragma once
// A fresh folder under /tmp for one test, removed with everything in it when the test ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tralume::test {

class temp_folder {
public:
    temp_folder() {
        char pattern[] = "/tmp/tralume-t-XXXXXX";
        // mkdtemp fills in the X's in place, hence the writable array; on failure path_ stays
        // empty and the destructor removes nothing.
        if (mkdtemp(pattern)) path_ = pattern;
        EXPECT_FALSE(path_.empty());
    }
    ~temp_folder() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    temp_folder(const temp_folder&) = delete;
    temp_folder& operator=(const temp_folder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    static void write(const std::string& path, const std::string& bytes) {
        // The temporary stream closes, and so flushes, before the call returns.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

}  // namespace tralume::test
