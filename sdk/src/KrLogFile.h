#pragma once
// The SDK's plain line loggers. Each line starts with
// "[corvane][<level>][<YYYYmmdd_HHMMSS local>][<thread id, hex>]" followed by the caller's
// text; the caller ends the line. Until open_log_file the error, warning and info loggers
// write to standard output; trace lines are discarded.
#include <cstdarg>
#include <ostream>
#include <string>

namespace corvane {

struct level_logger {
    std::ostream* stream;
    const char* level;

    // Writes the line prefix; does nothing without a stream.
    void write_prefix();
    // Hook after each text; does nothing.
    void after_write() {}

    // Prefix, then the text; returns the stream so that values (and the line end) can follow.
    std::ostream& operator<<(const char* text);
    std::ostream& operator<<(const std::string& text);

    // One whole line formatted with C printf rules; the newline is added here.
    std::ostream& printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The same for texts of up to 1022 characters; returns false, writing nothing, for a
    // longer text or a formatting error. `args` is left untouched for the caller.
    bool vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
    // The same for a text of any length.
    std::ostream& print_long(const char* format, va_list args)
        __attribute__((format(printf, 2, 0)));

    // True when lines go nowhere.
    bool is_null() const;
};

extern level_logger error_log;
extern level_logger warning_log;
extern level_logger info_log;
extern level_logger trace_log;

// A stream that accepts and discards everything.
std::ostream& null_ostream();
std::wostream& null_wostream();

// An output stream over a discarding buffer.
class CustomLogger : public std::ostream {
public:
    CustomLogger();
    ~CustomLogger() override;

private:
    struct buffer;
    buffer* buffer_;
};

// Opens <dir>/corvane_<YYYYmmdd_HH-MM-SS>UTC.log (local time) and sends the error, warning
// and info lines there. When the file cannot be opened the loggers stay on their current
// stream and one line goes to standard error.
void open_log_file(const std::string& dir);

// Path of the file the loggers write to; empty when none was opened.
std::string log_file_path();

}  // namespace corvane
