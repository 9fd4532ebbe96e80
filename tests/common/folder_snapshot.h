#pragma once
// What a folder holds, to compare it with what it held before or should hold: every entry below
// it by relative path, a folder as "<path>/", a link as "-> <target>", a file by its bytes (a
// large one by its size and hash, so that a failed comparison stays readable).
#include "temp_folder.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace tralume::test {

inline std::string shown_bytes(const std::string& bytes) {
    if (bytes.size() <= 64) return bytes;
    return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
}

inline std::map<std::string, std::string> folder_snapshot(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = e.path().lexically_relative(root).string();
        if (e.is_symlink())
            entries[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory())
            entries[rel + "/"] = "";
        else
            entries[rel] = shown_bytes(temp_folder::read(e.path().string()));
    }
    return entries;
}

}  // namespace tralume::test
