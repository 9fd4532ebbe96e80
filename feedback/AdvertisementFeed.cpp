/*
 * Fetches an advertisement feed on a thread of its own and turns it into the placements meant for
 * one installation. The thread runs the request, passes the body through the feed gate, builds a
 * property tree from the admitted text and walks it four levels deep, dropping groups and blocks
 * whose conditions do not fit. The outcome reaches the callback on that same thread, as a provider
 * or as a failure state. The stop object is shared between the thread and its FeedDownload handle,
 * which has to raise it before joining. Conditions lean towards acceptance: one that is absent, or
 * an input that is empty, excludes nothing.
 */
#include "AdvertisementFeed.h"

#include "HttpDownloaderHelper.h"
#include "FeedGate.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/make_shared.hpp>
#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <boost/thread/thread.hpp>

#include <QXmlStreamReader>

#include <atomic>
#include <iostream>
#include <iterator>
#include <limits>
#include <set>
#include <sstream>

namespace corvane {
namespace advertisement {
namespace {

using boost::property_tree::ptree;

const char* const attributesNode = "<xmlattr>";
// Comments are no elements: read as one, a comment among placements would become a nameless
// placement that serves every name with nothing, and one among entries a blank entry.
const char* const commentNode = "<xmlcomment>";

// The tree keeps an element's attributes as a child beside its real ones, so each walk over
// children filters with this; otherwise the attribute list would be taken for a group, block,
// placement or entry.
bool isElement(const ptree::value_type& node) { return node.first != attributesNode && node.first != commentNode; }

// Atomic because the starting thread raises it, the feed thread may lower it, and any thread may
// read it.
std::atomic<std::size_t> runningDownloads{0};

// Counts the feed thread from before it starts until its body has returned.
struct running_download {
    running_download() { ++runningDownloads; }
    ~running_download() { --runningDownloads; }
    // A copy would not raise the count, yet its destructor would lower it, and the unsigned
    // counter would wrap below zero.
    running_download(const running_download&) = delete;
    running_download& operator=(const running_download&) = delete;
};

// Shifts only the bytes A to Z, whatever the process locale, so the bytes of multi-byte UTF-8
// characters pass through unchanged.
std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A missing attribute and an empty one both give an empty string, which the filters below read as
// "no condition".
std::string attribute(const ptree& node, const char* name) {
    const auto attributes = node.get_child_optional(attributesNode);
    if (!attributes) return {};
    return attributes->get<std::string>(name, std::string());
}

// The whole text must be a number that fits 32 signed bits: "5" gives 5, while "", "5 " and
// "3000000000" give 0.
boost::int32_t readRate(const std::string& text) {
    try {
        return boost::lexical_cast<boost::int32_t>(text);
    } catch (const boost::bad_lexical_cast&) {
        return 0;
    }
}

// The "locale" attribute is compared with the language alone, so a feed has to list "pt" there,
// not "pt_BR".
bool groupMatches(const ptree& group, const std::string& region, const std::string& language) {
    return matchesList(attribute(group, "region"), region) && matchesList(attribute(group, "locale"), language);
}

// Unlike the group lists, id and os each hold one value and are compared exactly, case included.
// Block id "a" is refused for application "b" but taken when the application is empty.
bool blockMatches(const ptree& block, const std::string& application, const std::string& platform,
                  const std::string& version) {
    const std::string id = attribute(block, "id");
    if (!id.empty() && !application.empty() && id != application) return false;
    if (!versionInRange(attribute(block, "min-version"), attribute(block, "max-version"), version)) return false;
    const std::string os = attribute(block, "os");
    return os.empty() || platform.empty() || os == platform;
}

// Any child element becomes an entry, whatever its tag. The id and rate come from its attributes,
// the url, text and bannerurl from its child elements, and a missing one of these three becomes an
// empty string.
boost::shared_ptr<details::context> readPlacement(const ptree& placement) {
    auto result = boost::make_shared<details::context>(std::string());
    result->setId(attribute(placement, "id"));
    for (const auto& entry : placement) {
        if (!isElement(entry)) continue;
        const ptree& e = entry.second;
        result->addRotation(boost::make_shared<details::rotation>(
            attribute(e, "id"), e.get<std::string>("url", std::string()), e.get<std::string>("text", std::string()),
            e.get<std::string>("bannerurl", std::string()), readRate(attribute(e, "rate"))));
    }
    return result;
}

std::string utf8(const QStringRef& text) { return text.toString().toStdString(); }

// The tree of an admitted feed, in the shape the walk below reads: an element's value is its
// text, its attributes the children of one "<xmlattr>" child that comes first, a comment a
// "<xmlcomment>" child. Read with the reader the gate read the feed with, in one loop: no
// level costs a recursion, and no text reads differently here than there.
ptree readDocument(const QString& text) {
    ptree document;
    // The path from the document down to the element being filled. The pointers stay valid while
    // siblings are added, because a property tree does not move existing children on push_back.
    std::vector<ptree*> open{&document};
    QXmlStreamReader reader(text);
    // Keeps tag names as written and lets an undeclared prefix pass instead of ending the read
    // with an error.
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ptree& element = open.back()->push_back({utf8(reader.qualifiedName()), ptree()})->second;
            const QXmlStreamAttributes attributes = reader.attributes();
            if (!attributes.isEmpty()) {
                ptree& list = element.push_back({attributesNode, ptree()})->second;
                for (const QXmlStreamAttribute& a : attributes)
                    list.push_back({utf8(a.qualifiedName()), ptree(utf8(a.value()))});
            }
            open.push_back(&element);
            break;
        }
        case QXmlStreamReader::EndElement:
            // The document itself stays at the bottom, so back() has a target throughout.
            if (open.size() > 1) open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // One element's text can arrive in several pieces, hence the append: "a", a comment
            // and "b" give "ab".
            if (open.size() > 1) open.back()->data() += utf8(reader.text());
            break;
        case QXmlStreamReader::Comment:
            open.back()->push_back({commentNode, ptree(utf8(reader.text()))});
            break;
        default:
            break;
        }
    }
    // The loop ends on an error just as on a finished document; without this check a half-built
    // tree would be returned.
    if (reader.hasError())
        throw boost::property_tree::xml_parser_error("invalid xml data", std::string(),
                                                     static_cast<unsigned long>(reader.lineNumber()));
    return document;
}

// Reports failures only, always with a null provider, and accepts an empty callback.
void report(const DownloadCallback& callback, provider::State state) {
    if (!callback) return;
    try {
        callback(state, boost::shared_ptr<provider>());
    } catch (...) {
        // Nothing may leave the feed thread.
    }
}

}  // namespace

FeedDownload::FeedDownload(boost::shared_ptr<http::RequestStop> stop, boost::thread thread)
    : stop(std::move(stop)), thread(std::move(thread)) {}

// A thread already joined by end() is no longer joinable and needs nothing. A detached one keeps
// its own share of the stop object, so it does not depend on this handle.
FeedDownload::~FeedDownload() {
    std::lock_guard<std::mutex> lock(mutex);
    if (thread.joinable()) thread.detach();
}

void FeedDownload::end() {
    // Comes before the join, which would otherwise last as long as the request does.
    stop->stop();
    // Held through the join, so a second caller waits here and then finds nothing left to join.
    std::lock_guard<std::mutex> lock(mutex);
    // After the stop the thread waits for nobody outside: it reports and returns.
    if (thread.joinable() && thread.get_id() != boost::this_thread::get_id()) thread.join();
}

std::shared_ptr<FeedDownload> startAdvertisementDownload(http::HttpApplicationContext& context,
                                                                  std::string url, std::string application,
                                                                  std::string platform, std::string version,
                                                                  std::string region, std::string language,
                                                                  DownloadCallback callback) {
    // The thread owns copies of everything: the caller, its context included, may go first.
    http::HttpApplicationContext copy(context);
    auto stop = boost::make_shared<http::RequestStop>();
    // Made before the thread, so the count has no gap at the start, and released by unwinding if
    // the thread cannot be started. This function holds a share too: the count falls only once
    // both it and the thread have let go.
    auto counted = std::make_shared<running_download>();
    boost::thread thread(
        [copy, url, application, platform, version, region, language, callback, counted, stop]() mutable {
            downloadAdvertisements(std::move(copy), url, application, platform, version, region, language, callback,
                                   stop);
            // Whatever the callback holds goes before the thread counts as ended.
            callback = DownloadCallback();
            counted.reset();
        });
    return std::make_shared<FeedDownload>(stop, std::move(thread));
}

void downloadAdvertisements(http::HttpApplicationContext context, const std::string& url,
                            const std::string& application, const std::string& platform, const std::string& version,
                            const std::string& region, const std::string& language, const DownloadCallback& callback,
                            const boost::shared_ptr<http::RequestStop>& stop) {
    std::stringstream body;
    try {
        http::HttpDownloaderHelper helper(context);
        helper.setStop(stop);
        // The second test catches a stop that arrives just as the request succeeds; that body is
        // not parsed either.
        if (!helper.request(Feedback::feedRequest(url)) || (stop && stop->stopped())) {
            // A body the transport stopped reading past the gate's bound is refused as the gate
            // refuses it.
            report(callback, Feedback::feedCut(helper.error()) ? provider::parse_failed : provider::download_failed);
            return;
        }
        body << helper.content();
    } catch (...) {
        report(callback, provider::download_failed);
        return;
    }
    // Separate from the download's try block, so a refused document is reported as parse_failed,
    // not download_failed.
    try {
        auto result = boost::make_shared<provider>(
            parseAdvertisementFeed(body, application, platform, version, region, language));
        // An empty callback throws bad_function_call here, which ends the thread silently.
        callback(provider::ready, result);
    } catch (...) {
        report(callback, provider::parse_failed);
    }
}

std::size_t runningAdvertisementDownloads() { return runningDownloads.load(); }

// Position decides what an element is, not its tag: root, group, block, placement. For region
// "BR", <a><b region="BR"><c><d id="x"/></c></b></a> yields one placement, x; for "US" it yields
// none.
std::vector<boost::shared_ptr<details::context>> parseAdvertisementFeed(std::istream& feed,
                                                                        const std::string& application,
                                                                        const std::string& platform,
                                                                        const std::string& version,
                                                                        const std::string& region,
                                                                        const std::string& language) {
    std::cout << "ADVERTISEMENT: " << region << ":" << language << std::endl;
    std::string text{std::istreambuf_iterator<char>(feed), std::istreambuf_iterator<char>()};
    // An empty body is an empty document: no placements, and no error.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return {};
    const Feedback::FeedText admitted = Feedback::admitFeed(text);
    if (!admitted.admitted())
        throw boost::property_tree::xml_parser_error("invalid xml data: " + admitted.refusal, std::string(), 0);
    // Built from the text the gate returned, not from the raw bytes.
    const ptree document = readDocument(admitted.text);
    std::vector<boost::shared_ptr<details::context>> result;
    for (const auto& root : document) {
        if (!isElement(root)) continue;
        for (const auto& group : root.second) {
            if (!isElement(group) || !groupMatches(group.second, region, language)) continue;
            for (const auto& block : group.second) {
                if (!isElement(block) || !blockMatches(block.second, application, platform, version)) continue;
                // Placements of all matching blocks share one list; two with the same id both
                // stay.
                for (const auto& placement : block.second)
                    if (isElement(placement)) result.push_back(readPlacement(placement.second));
            }
        }
    }
    return result;
}

// With "us, CA", the value "ca" matches, "de" does not, and an empty value does. A list of only
// commas and spaces names nothing and matches every value.
bool matchesList(const std::string& list, const std::string& value) {
    std::string compact;
    for (char c : list)
        if (c != ' ') compact += c;
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, compact, boost::is_any_of(","));
    std::set<std::string> accepted;
    for (const std::string& piece : pieces) {
        const std::string lower = asciiLower(piece);
        if (lower == "*") return true;
        if (!lower.empty()) accepted.insert(lower);
    }
    if (accepted.empty() || value.empty()) return true;
    return accepted.count(asciiLower(value)) > 0;
}

bool parseVersion(const std::string& text, boost::uint64_t& result) {
    std::vector<std::string> parts;
    boost::algorithm::split(parts, text, boost::is_any_of(".,"));
    // "1.2.3" fails here; "1.2.3." has an empty fourth part and fails in the cast below.
    if (parts.size() != 4) return false;
    boost::uint64_t packed = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // A negative part would otherwise wrap to a large number (-1 to 65535).
        if (parts[i].find('-') != std::string::npos) return false;
        try {
            // Widened before the shift, since the first part moves up by 48 bits, more than an int
            // holds.
            packed |= static_cast<boost::uint64_t>(boost::lexical_cast<boost::uint16_t>(parts[i])) << ((3 - i) * 16);
        } catch (const boost::bad_lexical_cast&) {
            return false;
        }
    }
    result = packed;
    return true;
}

bool versionInRange(const std::string& minimum, const std::string& maximum, const std::string& version) {
    boost::uint64_t value = 0;
    if (!parseVersion(version, value)) return true;
    boost::uint64_t low = 0;
    boost::uint64_t high = std::numeric_limits<boost::uint64_t>::max();
    if (!parseVersion(minimum, low)) low = 0;
    if (!parseVersion(maximum, high)) high = std::numeric_limits<boost::uint64_t>::max();
    return low <= value && value <= high;
}

}  // namespace advertisement
}  // namespace corvane
