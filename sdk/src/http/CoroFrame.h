#pragma once
// What every transport coroutine shares: the executor type of the I/O objects they drive,
// their logger (channel "http", one class name per coroutine, "Tag" = the stream's address
// so one stream's lines can be told from another's), the error text of their end warnings
// and the guard that reports a named update reached with arguments that do not fit.
#include "KrLogger.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/core/demangle.hpp>
#include <boost/system/error_code.hpp>

#include <string>
#include <typeinfo>

namespace corvane {
namespace http {
namespace detail {

class HttpBase;

using CoroExecutor = boost::asio::any_io_executor;

// The logger of one coroutine working for `owner` (null when the stream is already gone).
template <std::size_t M>
logger_t<0> makeCoroLogger(const char (&className)[M], const HttpBase* owner) {
    return logger_t<0>("http", className, owner);
}

// "category:value", as the end warnings print an error.
inline std::string errorText(const boost::system::error_code& ec) {
    return std::string(ec.category().name()) + ":" + std::to_string(ec.value());
}

template <class... Args>
std::string argumentTypes() {
    if constexpr (sizeof...(Args) == 0) {
        return "(void)";
    } else {
        std::string text;
        ((text += (text.empty() ? "" : ", ") + boost::core::demangle(typeid(Args).name())), ...);
        return "(" + text + ")";
    }
}

// Logs at fatal severity "calling wrong overload <member>(<argument types>)".
template <class... Args>
void logWrongOverload(logger_t<0>& logger, const char* member) {
    logger.log(severity_level::fatal, std::string("calling wrong overload ") + member + argumentTypes<Args...>());
}

}  // namespace detail
}  // namespace http
}  // namespace corvane
