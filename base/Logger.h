#pragma once
// A channel logger for one class of the program: records carry the channel of the tag type
// and the short name of the class ("Manager" for SoftwareUpdate::Manager).
//
// The channel tag type supplies its text through a static function:
//   struct FeedbackChannel { static const char* name() { return "Feedback"; } };
//   Base::Logger<FeedbackChannel, MessageCenter, 0, 0> logger;
// N = 0 may be shared by threads; N = 1 has no lock and stays on one thread.
#include "KrLogger.h"

#include <QString>

#include <typeinfo>

namespace Base {

template <typename Channel, typename Class, int Reserved, int N>
class Logger : public corvane::logger_t<N> {
public:
    Logger() : corvane::logger_t<N>(channel(), corvane::shorten_type_name(typeid(Class).name())) {}
    // Only the lock-free form copies: a copy is an independent logger with the same
    // attributes, for a callback that runs on another thread.
    Logger(const Logger&) = default;
    Logger(Logger&&) = default;
    ~Logger() override = default;

    using corvane::logger_t<N>::log;
    void log(corvane::severity_level severity, const char* text) {
        corvane::logger_t<N>::log(severity, std::string(text));
    }
    // Qt texts are written as UTF-8.
    void log(corvane::severity_level severity, const QString& text) {
        corvane::logger_t<N>::log(severity, text.toStdString());
    }

private:
    static const char* channel() { return Channel::name(); }
};

}  // namespace Base
