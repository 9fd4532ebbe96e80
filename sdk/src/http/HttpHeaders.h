#pragma once
// Operations on header lists: look-ups by name ignoring case (first match wins), setters
// that keep a found header's own spelling, and merging of lists.
#include "HttpTypes.h"

#include <boost/regex.hpp>

#include <initializer_list>
#include <string>

namespace corvane {
namespace http {

// Equal length and equal characters after upper-casing both with the default locale.
bool headerNameEquals(const std::string& a, const std::string& b);

// The first header named `name`, or end().
HttpHeaders::iterator findHeader(HttpHeaders& headers, const std::string& name);
HttpHeaders::const_iterator findHeader(const HttpHeaders& headers, const std::string& name);

// Copy of the first value named `name`; empty when there is none.
std::string getHeader(const HttpHeaders& headers, const std::string& name);

// The first value named `name`; (name, "") is appended first when there is none.
std::string& headerValue(HttpHeaders& headers, const std::string& name);

// The first header named `name` takes the value (its name stays as written); without one,
// (name, value) is appended.
HttpHeaders& setHeader(HttpHeaders& headers, const std::string& name, const std::string& value);
HttpHeaders& setHeader(HttpHeaders& headers, const std::string& name, std::string&& value);
// The same; when `header` is the very entry found nothing is assigned.
HttpHeaders& setHeader(HttpHeaders& headers, const HttpHeader& header);

// setHeader with "User-Agent".
HttpHeaders& setUserAgent(HttpHeaders& headers, const std::string& value);

// setHeader for every pair of `other`, in order.
HttpHeaders& setHeaders(HttpHeaders& headers, const HttpHeaders& other);
HttpHeaders& setHeaders(HttpHeaders& headers, std::initializer_list<HttpHeader> other);

// The whole value of the first header named `name` in which `expression` finds a match
// whose first group is not empty; empty when none qualifies.
std::string getHeaderMatching(const HttpHeaders& headers, const std::string& name,
                              const boost::regex& expression);

// True for "location" in any letter case.
bool isLocationHeader(const std::string& name);
// The first "Location" value, or empty.
std::string getLocation(const HttpHeaders& headers);

// "" for a value of exactly two double quotes, else the value.
std::string unquoteEmpty(const std::string& value);

}  // namespace http
}  // namespace corvane
