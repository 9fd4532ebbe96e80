#pragma once
// Cookie text and cookie maps: Set-Cookie and Cookie parsing, the merge rule (an empty value
// deletes) and folding a map into a request's "Cookie" header.
#include "HttpTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace corvane {
namespace http {

// Name and value of one Set-Cookie value (the value ends at ';' or at the end of the text);
// a value of exactly two double quotes becomes empty. Two empty strings when nothing matches.
std::pair<std::string, std::string> parseSetCookie(const std::string& value);

// Present name: an empty value erases it, another replaces it. Absent name: a non-empty
// value is inserted, an empty one changes nothing.
void updateCookie(HttpCookies& cookies, const std::string& name, const std::string& value);

// The (name, value) of every "Set-Cookie" header, shortest value first (order among equal
// lengths unspecified); a header that does not parse gives two empty strings.
std::vector<std::pair<std::string, std::string>> setCookiesByLength(const HttpHeaders& headers);

// Every "Set-Cookie" header applied with updateCookie, shortest value first, so deletions
// come before assignments and the longest of several values for one name stays.
void applySetCookies(const HttpHeaders& headers, HttpCookies& cookies);
HttpCookies getSetCookies(const HttpHeaders& headers);

// "a=1; b=2" into a map, left to right, by updateCookie.
HttpCookies parseCookies(const std::string& text);

// "name=value" pairs joined by "; " in the map's order; nothing quoted.
std::string joinCookies(const HttpCookies& cookies);

// Every source pair applied to the destination by the rule of updateCookie.
void mergeCookies(HttpCookies& destination, const HttpCookies& source);

// A copy of `headers` whose first "Cookie" header (or a new one at the end) holds its old
// value and the joined map, separated by "; ". An empty map changes nothing.
HttpHeaders addCookies(const HttpHeaders& headers, const HttpCookies& cookies);

}  // namespace http
}  // namespace corvane
