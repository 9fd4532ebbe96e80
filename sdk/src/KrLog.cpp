/*
 * Writes log lines to standard output and, when one could be opened, to a file. The overloads turn
 * their arguments into a level, a tag and a text, and end in one function that builds the line and
 * writes it under the mutex.
 */
#include "KrLog.h"

#include "KrFileOpen.h"
#include "KrTime.h"

#include <boost/make_shared.hpp>
#include <boost/thread/locks.hpp>

#include <iostream>
#include <sstream>
#include <unistd.h>

namespace corvane {

Log::Log(const std::wstring& path) {
    if (!path.empty()) open(path);
}

boost::shared_ptr<Log> Log::create() { return boost::make_shared<Log>(std::wstring()); }

boost::shared_ptr<Log> Log::create(const std::wstring& path) { return boost::make_shared<Log>(path); }

void Log::open(const std::wstring& path) {
    // Append mode keeps earlier content; "w" is tried only when that fails. If both fail, lines
    // still go to standard output.
    boost::shared_ptr<FILE> opened = kr_fopen(path, "a");
    if (!opened) opened = kr_fopen(path, "w");
    file = opened ? opened : boost::shared_ptr<FILE>();
}

void Log::write(int level, const std::string& tag, const std::string& text) {
    // Held across both outputs, so lines from different threads do not mix and keep the same order
    // in each. The mutex is not recursive, so the forwarding overloads must not lock it.
    boost::unique_lock<boost::mutex> lock(mutex);
    std::ostringstream line;
    // The thread id is in hex; std::dec restores decimal for the level.
    line << log_file_time_stamp() << " (" << std::hex << ::gettid() << std::dec << ") " << " ["
         << level << "] ";
    if (!tag.empty()) line << " [" << tag << "] ";
    line << text << std::endl;
    const std::string bytes = line.str();
    std::cout << bytes;
    if (file) {
        std::fwrite(bytes.data(), bytes.size(), 1, file.get());
        // Flushed after each line, so that a crash of the process does not lose it in the stdio
        // buffer.
        std::fflush(file.get());
    }
}

void Log::write(int level, const std::string& text) { write(level, std::string(), text); }

void Log::write(int level, const std::string& tag, boost::format message) {
    write(level, tag, message.str());
}

void Log::write(int level, boost::format message) { write(level, std::string(), message.str()); }

void Log::write(const std::string& text) { write(4, std::string(), text); }

void Log::write(boost::format message) { write(4, std::string(), message.str()); }

void Log::write(int level, const std::string& tag, const char* text) {
    // Constructing a std::string from null is undefined, so null is logged as an empty text.
    write(level, tag, std::string(text ? text : ""));
}

void Log::write(int level, const char* text) { write(level, std::string(), text); }

void Log::write(const char* text) { write(4, std::string(), text); }

}  // namespace corvane
