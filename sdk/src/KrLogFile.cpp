#include "KrLogFile.h"

#include "KrTime.h"

#include <boost/iostreams/device/null.hpp>
#include <boost/iostreams/stream.hpp>
#include <boost/iostreams/stream_buffer.hpp>

#include <ext/stdio_sync_filebuf.h>

#include <cstdio>
#include <iostream>
#include <memory>

#include <unistd.h>

namespace corvane {

namespace {

boost::iostreams::stream<boost::iostreams::basic_null_sink<char>> narrow_null{
    boost::iostreams::basic_null_sink<char>()};
boost::iostreams::stream<boost::iostreams::basic_null_sink<wchar_t>> wide_null{
    boost::iostreams::basic_null_sink<wchar_t>()};

// The fixed per-thread area: 1022 characters, the newline and the terminating zero.
constexpr std::size_t kFixedArea = 1024;
constexpr std::size_t kFirstLongBuffer = 2048;

// Several threads write lines at the same moment. A std::filebuf fills its buffer without
// any lock (single characters and line ends never reach a virtual call), so concurrent lines
// lose characters; the C library's stream locks every character, text and flush instead.
class log_file_stream : public std::ostream {
public:
    // Created, or emptied when it exists; the failed state when it cannot be opened.
    explicit log_file_stream(const std::string& path)
        : std::ostream(nullptr), file_(std::fopen(path.c_str(), "w")) {
        if (!file_)
            return;  // no buffer: the stream stays bad
        buffer_ = std::make_unique<__gnu_cxx::stdio_sync_filebuf<char>>(file_);
        rdbuf(buffer_.get());
    }
    ~log_file_stream() override {
        rdbuf(nullptr);
        buffer_.reset();
        if (file_)
            std::fclose(file_);
    }

private:
    std::FILE* file_;
    std::unique_ptr<__gnu_cxx::stdio_sync_filebuf<char>> buffer_;
};

struct log_file_record {
    std::string path;
    std::unique_ptr<log_file_stream> stream;
};

// Never destroyed at exit: threads nobody waits for (a file's probe or thumbnail, FFmpeg's
// callback on them) may be in the middle of a line while the process exits, and no lock could
// make them let go of the stream. Its lines go through the C library's buffer, which exit
// flushes itself.
log_file_record* g_log_file = nullptr;

std::string thread_field() {
    char text[32];
    std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(::gettid()));
    return text;
}

void write_line(std::ostream* stream, const char* text, std::size_t length) {
    stream->write(text, static_cast<std::streamsize>(length));
}

}  // namespace

// Constant-initialised (addresses only), so they are usable from any static initialiser.
level_logger error_log{&std::cout, "error"};
level_logger warning_log{&std::cout, "warning"};
level_logger info_log{&std::cout, "info"};
level_logger trace_log{&narrow_null, "trace"};

std::ostream& null_ostream() { return narrow_null; }
std::wostream& null_wostream() { return wide_null; }

struct CustomLogger::buffer : boost::iostreams::stream_buffer<boost::iostreams::basic_null_sink<char>> {
    buffer() : stream_buffer(boost::iostreams::basic_null_sink<char>()) {}
};

CustomLogger::CustomLogger() : std::ostream(nullptr), buffer_(new buffer) { rdbuf(buffer_); }
CustomLogger::~CustomLogger() {
    rdbuf(nullptr);
    delete buffer_;
}

namespace {
CustomLogger custom_null_logger;
}  // namespace

void level_logger::write_prefix() {
    if (!stream)
        return;
    // One insertion, so that concurrent lines cannot split a prefix.
    const std::string prefix = std::string("[corvane][") + level + "][" + current_time_string() +
                               "][" + thread_field() + "]";
    *stream << prefix;
}

namespace {
template <class Text>
std::ostream& insert_line_start(level_logger& logger, const Text& text) {
    logger.write_prefix();
    *logger.stream << text;
    logger.after_write();
    return *logger.stream;
}
}  // namespace

std::ostream& level_logger::operator<<(const char* text) { return insert_line_start(*this, text); }

std::ostream& level_logger::operator<<(const std::string& text) {
    return insert_line_start(*this, text);
}

bool level_logger::vprintf(const char* format, va_list args) {
    thread_local char area[kFixedArea];
    va_list attempt;
    va_copy(attempt, args);
    const int length = std::vsnprintf(area, kFixedArea - 1, format, attempt);
    va_end(attempt);
    if (length < 0 || static_cast<std::size_t>(length) > kFixedArea - 2)
        return false;
    area[length] = '\n';
    area[length + 1] = '\0';
    write_prefix();
    write_line(stream, area, static_cast<std::size_t>(length) + 1);
    return true;
}

std::ostream& level_logger::print_long(const char* format, va_list args) {
    thread_local std::string buffer;
    if (buffer.empty())
        buffer.assign(kFirstLongBuffer, '\0');

    va_list attempt;
    va_copy(attempt, args);
    const int length = std::vsnprintf(nullptr, 0, format, attempt);
    va_end(attempt);
    if (length < 0)
        return *stream;  // a format the C library rejects: no line at all
    while (buffer.size() - 2 < static_cast<std::size_t>(length))
        buffer.resize(buffer.size() * 2, '\0');

    va_copy(attempt, args);
    std::vsnprintf(&buffer[0], buffer.size() - 1, format, attempt);
    va_end(attempt);
    buffer[static_cast<std::size_t>(length)] = '\n';
    buffer[static_cast<std::size_t>(length) + 1] = '\0';
    write_prefix();
    write_line(stream, buffer.data(), static_cast<std::size_t>(length) + 1);
    return *stream;
}

std::ostream& level_logger::printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    if (!vprintf(format, args))
        print_long(format, args);
    va_end(args);
    return *stream;
}

bool level_logger::is_null() const {
    return stream == nullptr || stream == &narrow_null;
}

void open_log_file(const std::string& dir) {
    auto record = std::make_unique<log_file_record>();
    record->path = dir + "/" + "corvane_" + log_file_time_stamp() + ".log";
    record->stream = std::make_unique<log_file_stream>(record->path);
    if (!*record->stream) {
        std::cerr << "[corvane] cannot open the log file " << record->path
                  << "; logging continues on the current stream" << std::endl;
        return;
    }
    for (level_logger* logger : {&error_log, &warning_log, &info_log})
        logger->stream = record->stream.get();
    // The previous file, if any, is closed only after nobody points at it.
    const std::unique_ptr<log_file_record> previous(g_log_file);
    g_log_file = record.release();
}

std::string log_file_path() {
    return g_log_file ? g_log_file->path : std::string();
}

}  // namespace corvane
