#include "HttpMessageLog.h"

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

void writeFields(std::ostream& out, const bhttp::fields& fields) {
    for (const auto& field : fields) {
        out << field.name_string() << ": ";
        if (isSecretHeader(field.name_string()))
            out << "<redacted>";
        else
            out << field.value();
        out << "\r\n";
    }
    out << "\r\n";
}

void writeVersion(std::ostream& out, unsigned version) { out << "HTTP/" << version / 10 << '.' << version % 10; }

}  // namespace

std::string headerForLog(const bhttp::request_header<>& header) {
    std::ostringstream out;
    out << header.method_string() << ' ' << header.target() << ' ';
    writeVersion(out, header.version());
    out << "\r\n";
    writeFields(out, header);
    return out.str();
}

std::string headerForLog(const bhttp::response_header<>& header) {
    std::ostringstream out;
    writeVersion(out, header.version());
    out << ' ' << header.result_int() << ' ' << header.reason() << "\r\n";
    writeFields(out, header);
    return out.str();
}

}  // namespace http
}  // namespace corvane
