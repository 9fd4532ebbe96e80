#pragma once
// A small thread-safe log writer with a file of its own: every message becomes one line
// "<stamp> (<thread>)  [<level>] [<tag>] <text>" on standard output and in the file.
#include <boost/format.hpp>
#include <boost/noncopyable.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdio>
#include <string>

namespace corvane {

class Log : private boost::noncopyable {
public:
    // Opens path when it is not empty.
    explicit Log(const std::wstring& path);

    static boost::shared_ptr<Log> create();
    static boost::shared_ptr<Log> create(const std::wstring& path);

    // Appends to the file, or creates it (and its folder); replaces the file open before.
    // Without a file the log writes to standard output only. Not synchronised with write.
    void open(const std::wstring& path);

    void write(int level, const std::string& tag, const std::string& text);
    void write(int level, const std::string& text);
    void write(int level, const std::string& tag, boost::format message);
    void write(int level, boost::format message);
    void write(const std::string& text);  // level 4
    void write(boost::format message);      // level 4
    // Literal texts would fit both the text and the format forms: these pick the text.
    void write(int level, const std::string& tag, const char* text);
    void write(int level, const char* text);
    void write(const char* text);

private:
    boost::shared_ptr<FILE> file;
    boost::mutex mutex;
};

}  // namespace corvane
