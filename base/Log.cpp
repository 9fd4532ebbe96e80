/*
 * Sets up the process-wide Boost.Log core and routes its records to a file, standard output and
 * standard error. A record first meets the core's filter, on the writing thread, then each sink's
 * own filter, and is queued for that sink's thread, which formats and writes it. Channel levels,
 * file paths and the sinks themselves sit in function-local tables, each with its own mutex. Until
 * setupLogging runs, and again after shutdownLogging, a sink that accepts nothing is the only one
 * this code leaves in the core.
 */
#include "Log.h"

#include "FileSystem.h"
#include "KrFileOpen.h"
#include "KrText.h"
#include "KrTrivialLog.h"

#include <boost/core/null_deleter.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/function.hpp>
#include <boost/log/core/core.hpp>
#include <boost/log/expressions/filter.hpp>
#include <boost/log/sinks/async_frontend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/log/trivial.hpp>
#include <boost/log/utility/setup/common_attributes.hpp>
#include <boost/make_shared.hpp>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace Base {
namespace {

namespace logging = boost::log;
namespace sinks = boost::log::sinks;
using Severity = boost::log::trivial::severity_level;
using TextSink = sinks::asynchronous_sink<sinks::text_ostream_backend>;

// Read for records on whichever thread writes them and changed only by setLogChannelLevel, hence a
// shared mutex: readers do not block one another.
struct ChannelLevels {
    std::shared_mutex lock;
    std::unordered_map<std::string, int> levels;
};

ChannelLevels& channelLevels() {
    static ChannelLevels table;
    return table;
}

// Maps a channel to the path its set-up settled on, including a process id added to the name.
struct LogFiles {
    std::mutex lock;
    std::unordered_map<std::string, std::wstring> paths;
};

LogFiles& logFiles() {
    static LogFiles table;
    return table;
}

// The sinks this module added, so that a second set-up or the shut-down can stop them.
struct Sinks {
    std::mutex lock;
    std::vector<boost::shared_ptr<TextSink>> sinks;
};

Sinks& ownSinks() {
    static Sinks sinks;
    return sinks;
}

// Null until Log::init fills it.
std::unique_ptr<Log>& logObject() {
    static std::unique_ptr<Log> object;
    return object;
}

// Local time minus UTC as "+HHMM" / "-HHMM", taken once per run.
const std::string& utcOffset() {
    static const std::string offset = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // The sign is split off first so that the divisions work on a positive number: 19800
        // seconds gives "+0530" and -12600 gives "-0330".
        long seconds = local.tm_gmtoff;
        const char sign = seconds < 0 ? '-' : '+';
        if (seconds < 0) seconds = -seconds;
        char text[16];
        std::snprintf(text, sizeof text, "%c%02ld%02ld", sign, seconds / 3600, (seconds % 3600) / 60);
        return std::string(text);
    }();
    return offset;
}

// Attributes are looked up by name, and a missing optional one just leaves its part out. A full
// time stamp with a channel but no class gives a line such as "14:03:07.000250 +0200 (0x00001a2b)
// [info] [app] text".
void formatRecord(const logging::record_view& record, logging::formatting_ostream& out) {
    if (auto stamp = logging::extract<boost::posix_time::ptime>("TimeStamp", record)) {
        const auto time = stamp->time_of_day();
        // Fractional seconds are counted in ticks whose length depends on how Boost.Date_Time is
        // built. At 1,000,000 ticks a second 250 stays 250; at 1,000,000,000 a count of 250000
        // also becomes 250 microseconds.
        const long long micros =
            time.fractional_seconds() * 1000000LL / boost::posix_time::time_duration::ticks_per_second();
        char text[32];
        std::snprintf(text, sizeof text, "%02d:%02d:%02d.%06lld ", static_cast<int>(time.hours()),
                      static_cast<int>(time.minutes()), static_cast<int>(time.seconds()), micros);
        out << text;
    }
    out << utcOffset();
    if (auto thread = logging::extract<std::uint32_t>("ThreadID", record)) {
        char text[24];
        std::snprintf(text, sizeof text, " (0x%08" PRIx32 ")", *thread);
        out << text;
    }
    out << " [" << logging::extract<Severity>("Severity", record) << "] ";
    if (auto channel = logging::extract<std::string>("Channel", record)) out << "[" << *channel << "] ";
    if (auto cls = logging::extract<std::string>("Class", record)) {
        out << "[" << *cls;
        // The tag is written only within a class's brackets; without a class it is left out.
        if (auto tag = logging::extract<const void*>("Tag", record)) {
            char text[24];
            std::snprintf(text, sizeof text, "_%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(*tag));
            out << text;
        }
        out << "] ";
    }
    if (auto message = logging::extract<std::string>("Message", record)) {
        std::string text = *message;
        // Turns each "\r\n" found into "\n" by erasing the first character: "a\r\nb" becomes
        // "a\nb", and the search goes on after the newline.
        for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1))
            text.erase(at, 1);
        out << text;
    }
}

// The writing thread's kernel id, the number the media SDK's own log lines carry, so that
// lines of both logs can be matched. Taken on the writing thread when the record is made.
std::uint32_t kernelThreadId() { return static_cast<std::uint32_t>(::gettid()); }

// Runs on the writing thread for every record, before any sink.
struct ChannelFilter {
    // Applies to records without a channel and to channels with no entry in the table.
    int defaultMinimum;

    // A channel's own level replaces the default, whether stricter or looser. With a default of 1
    // (debug) and "net" set to 3 (warning), an info record (2) from "net" is dropped while one
    // from an unlisted channel passes. The comparison relies on Boost's trivial severities having
    // the same numbers as Log::Level. A record without a severity is dropped.
    bool operator()(const logging::attribute_value_set& values) const {
        const auto severity = logging::extract<Severity>("Severity", values);
        if (!severity) return false;
        const int level = static_cast<int>(*severity);
        auto& table = channelLevels();
        std::shared_lock<std::shared_mutex> reader(table.lock);
        if (auto channel = logging::extract<std::string>("Channel", values)) {
            const auto found = table.levels.find(*channel);
            if (found != table.levels.end()) return level >= found->second;
        }
        return level >= defaultMinimum;
    }
};

// Severity below (or from) warning: the console split.
struct SeverityBelow {
    int limit;
    bool below;

    bool operator()(const logging::attribute_value_set& values) const {
        const auto severity = logging::extract<Severity>("Severity", values);
        if (!severity) return false;
        // With limit 3 and below false, an error (4) gives false == false and passes, while info
        // (2) gives true == false and is refused.
        return (static_cast<int>(*severity) < limit) == below;
    }
};

// Standard output: records below warning, the debug and trace ones only from channels that
// the "log" option named; the file keeps them all.
struct ConsoleBelowWarning {
    bool operator()(const logging::attribute_value_set& values) const {
        const auto severity = logging::extract<Severity>("Severity", values);
        if (!severity || *severity >= Severity::warning) return false;
        if (*severity >= Severity::info) return true;
        const auto channel = logging::extract<std::string>("Channel", values);
        if (!channel) return false;
        auto& table = channelLevels();
        std::shared_lock<std::shared_mutex> reader(table.lock);
        // Being listed is enough, whatever the level, because the core's filter has already
        // applied the channel's minimum.
        return table.levels.count(*channel) != 0;
    }
};

// Each asynchronous sink starts its own writing thread on construction, so callers do not wait for
// the disk or the terminal. Flushing after each record keeps the output current if the process
// ends abruptly, apart from records still queued.
boost::shared_ptr<TextSink> makeSink(const boost::shared_ptr<std::ostream>& stream) {
    auto backend = boost::make_shared<sinks::text_ostream_backend>();
    backend->add_stream(stream);
    backend->auto_flush(true);
    backend->set_auto_newline_mode(sinks::auto_newline_mode::insert_if_missing);
    auto sink = boost::make_shared<TextSink>(backend);
    sink->set_formatter(&formatRecord);
    return sink;
}

void stopSinks() {
    auto core = logging::core::get();
    std::vector<boost::shared_ptr<TextSink>> sinks;
    {
        std::lock_guard<std::mutex> guard(ownSinks().lock);
        // The list is emptied under the lock but worked through outside it, so that waiting for
        // the sinks' threads does not hold the lock.
        sinks.swap(ownSinks().sinks);
    }
    for (auto& sink : sinks) {
        // The order matters: removal from the core keeps new records out, stop ends the sink's
        // thread, and flush then writes what is still queued on the calling thread. Without the
        // last step those records would be lost.
        core->remove_sink(sink);
        sink->stop();
        sink->flush();
    }
}

std::string fileTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "_%m_%d_%Y__%H_%M_%S", &local);
    return text;
}

// Opens the log file for appending. When a file of that name exists already (another start
// in the same second), the process id is added to the name, so no earlier log is overwritten.
boost::shared_ptr<std::ofstream> openLogFile(std::string& path) {
    // Without a folder there is no file: never one relative to the working folder.
    if (path.empty()) {
        // A stream with failbit set ignores output, so the caller can build its file sink as usual
        // and the records for it simply vanish.
        auto failed = boost::make_shared<std::ofstream>();
        failed->setstate(std::ios::failbit);
        return failed;
    }
    // This call only claims the name; the descriptor is closed and the file is opened again below
    // for appending. After an error other than EEXIST the path is still tried, and a failed open
    // leaves a stream that writes nothing.
    const int fd = corvane::kr_create_exclusive(path.c_str(), 0644);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno == EEXIST) {
        // Cuts the four characters of ".log" before adding the id: "x.log" in process 4321 becomes
        // "x_4321.log". `path` is a reference, so the caller sees the final name.
        const std::string stem = path.size() > 4 ? path.substr(0, path.size() - 4) : path;
        path = stem + "_" + std::to_string(::getpid()) + ".log";
    }
    return boost::make_shared<std::ofstream>(path, std::ios::out | std::ios::app);
}

// While the core has no sink at all, Boost.Log prints every record to the console. Before the
// set-up and after the shut-down records must go nowhere: a sink that accepts nothing keeps
// that default away.
void addSilentSink() {
    auto sink = boost::make_shared<sinks::synchronous_sink<sinks::text_ostream_backend>>();
    sink->set_filter([](const logging::attribute_value_set&) { return false; });
    logging::core::get()->add_sink(sink);
}

// The initializer is what counts: it installs the silent sink during static initialization,
// without any call from elsewhere.
const bool silentUntilSetUp = [] {
    addSilentSink();
    return true;
}();

}  // namespace

void setupLogging(const std::string& folder, const std::string& channel, int defaultMinimum) {
    auto core = logging::core::get();
    logging::add_common_attributes();
    // The common "ThreadID" is Boost's own thread object; ours replaces it.
    auto attributes = core->get_global_attributes();
    // Inserting into an attribute set does not overwrite an existing name, so the old entry has to
    // be erased first. The set is a copy, and takes effect only when handed back to the core.
    attributes.erase("ThreadID");
    attributes.insert("ThreadID", logging::attributes::make_function(&kernelThreadId));
    core->set_global_attributes(attributes);
    // Called to fix the offset now; without a folder, the file name below, which also uses it, is
    // not built.
    utcOffset();

    std::string path;
    if (!folder.empty()) {
        std::wstring widePath = corvane::utf8_to_wide(folder);
        if (widePath.back() != L'/') widePath += L'/';
        widePath += corvane::utf8_to_wide(channel + fileTime() + utcOffset() + ".log");
        path = corvane::wide_to_utf8(widePath);
    }
    auto file = openLogFile(path);
    {
        std::lock_guard<std::mutex> guard(logFiles().lock);
        // Stored only after openLogFile, which may have changed the name. Without a folder the
        // path is empty.
        logFiles().paths[channel] = corvane::utf8_to_wide(path);
    }

    stopSinks();  // a repeated set-up replaces the earlier sinks instead of doubling them
    auto fileSink = makeSink(file);
    auto outSink = makeSink(boost::shared_ptr<std::ostream>(&std::cout, boost::null_deleter()));
    outSink->set_filter(ConsoleBelowWarning{});
    auto errSink = makeSink(boost::shared_ptr<std::ostream>(&std::cerr, boost::null_deleter()));
    errSink->set_filter(SeverityBelow{static_cast<int>(Severity::warning), false});
    {
        std::lock_guard<std::mutex> guard(ownSinks().lock);
        // Listed before they join the core, so that a later stopSinks finds them; their threads
        // are already running.
        ownSinks().sinks = {fileSink, outSink, errSink};
    }
    core->add_sink(fileSink);
    core->add_sink(outSink);
    core->add_sink(errSink);
    // Decides for all sinks at once. The file sink has no filter of its own and so receives
    // whatever passes here.
    core->set_filter(ChannelFilter{defaultMinimum});
    core->set_logging_enabled(true);  // a set-up after a shut-down works as the first one
}

// Works before set-up as well, because the table does not depend on the core, and a repeated
// set-up keeps the levels. A change applies to records made from then on.
void setLogChannelLevel(const std::string& channel, int level) {
    auto& table = channelLevels();
    std::unique_lock<std::shared_mutex> writer(table.lock);
    table.levels[channel] = level;
}

std::wstring logFilePath(const std::string& channel) {
    std::lock_guard<std::mutex> guard(logFiles().lock);
    const auto found = logFiles().paths.find(channel);
    return found == logFiles().paths.end() ? std::wstring() : found->second;
}

void shutdownLogging() {
    auto core = logging::core::get();
    // Disabling comes first so that no new record arrives while the queues are written out.
    // Logging stays off until setupLogging enables it again.
    core->set_logging_enabled(false);
    core->flush();
    stopSinks();
    // This also removes the earlier silent sink, so adding one afterwards leaves exactly one.
    core->remove_all_sinks();
    addSilentSink();
}

Log::Log(QObject* parent) : QObject(parent) {}

// The other overloads and the named severities all end here. With two strings the first is the
// location, which is dropped, and the second is the message.
void Log::write(const QString& message, Level level) { corvane::media::log_message(level, message.toStdString()); }
void Log::write(const QString& message) { write(message, InfoLevel); }
void Log::write(const QString&, const QString& message, Level level) { write(message, level); }
void Log::write(const QString&, const QString& message) { write(message, InfoLevel); }
void Log::fatal(const QString& message) { write(message, FatalLevel); }
void Log::fatal(const QString&, const QString& message) { write(message, FatalLevel); }
void Log::error(const QString& message) { write(message, ErrorLevel); }
void Log::error(const QString&, const QString& message) { write(message, ErrorLevel); }
void Log::warning(const QString& message) { write(message, WarningLevel); }
void Log::warning(const QString&, const QString& message) { write(message, WarningLevel); }
void Log::info(const QString& message) { write(message, InfoLevel); }
void Log::info(const QString&, const QString& message) { write(message, InfoLevel); }
void Log::debug(const QString& message) { write(message, DebugLevel); }
void Log::debug(const QString&, const QString& message) { write(message, DebugLevel); }
void Log::trace(const QString& message) { write(message, TraceLevel); }
void Log::trace(const QString&, const QString& message) { write(message, TraceLevel); }

int Log::parseLevel(const QString& name) {
    // The row index is the returned level, so the rows must keep the order of Level: "w" is found
    // in row 3, WarningLevel. Matching is case-sensitive, so "Warning" falls through to
    // TraceLevel.
    static const char* const names[][2] = {{"trace", "t"}, {"debug", "d"},   {"info", "i"},
                                           {"warning", "w"}, {"error", "e"}, {"fatal", "f"}};
    for (int level = 0; level < 6; ++level) {
        if (name == QLatin1String(names[level][0]) || name == QLatin1String(names[level][1])) return level;
    }
    return TraceLevel;
}

void Log::init(const QStringList& sources) {
    for (const QString& entry : sources) {
        if (entry.isEmpty()) continue;
        // "net=w" sets "net" to 3, a bare "net" sets it to 0, and in "net=w=x" the third part is
        // ignored. When a channel is repeated the last entry wins. The levels are set before
        // setupLogging, so they hold from the first record on.
        const QStringList parts = entry.split(QLatin1Char('='));
        const int level = parts.size() > 1 ? parseLevel(parts.at(1)) : TraceLevel;
        setLogChannelLevel(parts.at(0).toStdString(), level);
    }
    const QString folder = FileSystem::location(QStandardPaths::DataLocation, true, true);
    setupLogging(folder.toStdString(), "app", DebugLevel);
    // A second init deletes the earlier object, so a pointer from instance() must not be kept
    // across it.
    logObject().reset(new Log);
}

QString Log::filePath() { return QString::fromStdWString(logFilePath("app")); }

Log* Log::instance() { return logObject().get(); }

}  // namespace Base
