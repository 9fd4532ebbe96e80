#include "HttpMessageLog.h"

#include "KrLogText.h"

#include <boost/beast/core/string.hpp>

#include <sstream>

namespace corvane {
namespace http {

namespace bhttp = boost::beast::http;

bool isSecretHeader(boost::beast::string_view name) {
    using boost::beast::iequals;
    return iequals(name, "Authorization") || iequals(name, "Proxy-Authorization") || iequals(name, "Cookie") ||
           iequals(name, "Set-Cookie");
}

namespace {

// A peer's text (a target, a reason, a field's value) is written escaped: the parser lets no
// line end through, but bytes that recolour a terminal or turn the line around it does.
std::string escaped(boost::beast::string_view text) { return log_escaped(std::string(text)); }

void writeFields(std::ostream& out, const bhttp::fields& fields) {
    for (const auto& field : fields) {
        out << escaped(field.name_string()) << ": ";
        if (isSecretHeader(field.name_string()))
            out << "<redacted>";
        else
            out << escaped(field.value());
        out << "\r\n";
    }
    out << "\r\n";
}

void writeVersion(std::ostream& out, unsigned version) { out << "HTTP/" << version / 10 << '.' << version % 10; }

}  // namespace

std::string headerForLog(const bhttp::request_header<>& header) {
    std::ostringstream out;
    out << escaped(header.method_string()) << ' ' << escaped(header.target()) << ' ';
    writeVersion(out, header.version());
    out << "\r\n";
    writeFields(out, header);
    return out.str();
}

std::string headerForLog(const bhttp::response_header<>& header) {
    std::ostringstream out;
    writeVersion(out, header.version());
    out << ' ' << header.result_int() << ' ' << escaped(header.reason()) << "\r\n";
    writeFields(out, header);
    return out.str();
}

}  // namespace http
}  // namespace corvane
