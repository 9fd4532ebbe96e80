#pragma once
// The advertisement library's placements and their weighted entries, as read from the
// advertisement feed, and the advertisement it hands out for a placement name. No Qt types:
// the feed thread builds these objects and the advertisement service only reads them.
#include "KrInterface.h"

#include <boost/cstdint.hpp>
#include <boost/random/linear_congruential.hpp>
#include <boost/shared_ptr.hpp>

#include <memory>
#include <string>
#include <vector>

namespace corvane {
namespace advertisement {

namespace details {

// One weighted advertisement entry of a placement.
class rotation {
public:
    rotation(std::string id, std::string url, std::string text, std::string bannerurl, boost::int32_t rate);

    const std::string& id() const { return id_; }
    const std::string& url() const { return url_; }
    // UTF-8 as read from the feed.
    const std::string& text() const { return text_; }
    const std::string& bannerurl() const { return bannerurl_; }
    // As the feed gives it; a rate of 0 or less never wins a draw.
    boost::int32_t rate() const { return rate_; }

private:
    std::string id_;
    std::string url_;
    std::string text_;
    std::string bannerurl_;
    boost::int32_t rate_;
};

// One placement: a name and its entries, with a generator of its own for the draws.
class context {
public:
    // Seeds the generator with the current calendar time in seconds.
    explicit context(std::string id);

    const std::string& id() const { return id_; }
    void setId(std::string id) { id_ = std::move(id); }
    const std::vector<boost::shared_ptr<rotation>>& rotations() const { return rotations_; }
    void addRotation(boost::shared_ptr<rotation> entry) { rotations_.push_back(std::move(entry)); }
    // Restarts the draws from a known state (rand48 seeding: state = seed * 65536 + 0x330E).
    void seed(boost::uint32_t value) { generator_.seed(value); }

    // A copy of one entry drawn by weight, or null when no entry has a positive rate.
    boost::shared_ptr<rotation> choose();

private:
    std::string id_;
    std::vector<boost::shared_ptr<rotation>> rotations_;
    boost::rand48 generator_;
};

}  // namespace details

// The advertisement handed out for one request; it owns copies of its values.
class instance : public interface_base {
public:
    virtual const std::string& id() const = 0;
    virtual const std::string& url() const = 0;
    // Empty when the feed's text is not valid UTF-8.
    virtual const std::wstring& text() const = 0;
    virtual const std::string& text_utf8() const = 0;
    virtual const std::string& bannerurl() const = 0;
    // Never filled by the library.
    virtual const std::vector<unsigned char>& data() const = 0;
    virtual ~instance() = default;
};

class instance_impl : public instance {
public:
    instance_impl(std::string id, std::string url, const std::string& text, std::string bannerurl);

    const std::string& id() const override { return id_; }
    const std::string& url() const override { return url_; }
    const std::wstring& text() const override { return text_; }
    const std::string& text_utf8() const override { return textUtf8_; }
    const std::string& bannerurl() const override { return bannerurl_; }
    const std::vector<unsigned char>& data() const override { return data_; }

private:
    std::string id_;
    std::string url_;
    std::wstring text_;
    std::string textUtf8_;
    std::string bannerurl_;
    std::vector<unsigned char> data_;
};

// The placements read from one feed, in document order. Not safe for concurrent select:
// each draw advances the placement's generator.
class provider : public interface_base {
public:
    enum State { ready = 1, download_failed = 3, parse_failed = 4 };

    explicit provider(std::vector<boost::shared_ptr<details::context>> placements);
    virtual ~provider();

    // A new instance from the first placement whose name is empty or equal to `name` (byte
    // for byte); null when there is none or it yields no entry. Later placements are not tried.
    boost::shared_ptr<instance> select(const std::string& name);

    const std::vector<boost::shared_ptr<details::context>>& placements() const { return *placements_; }

private:
    std::unique_ptr<std::vector<boost::shared_ptr<details::context>>> placements_;
};

// The index of a weight drawn from [0, sum of weights): the first entry whose running sum
// exceeds the draw, so an entry of weight 0 is never chosen. Needs a positive sum.
unsigned weightedIndex(boost::rand48& generator, const std::vector<double>& weights);

}  // namespace advertisement
}  // namespace corvane
