#include "AdvertisementRotation.h"

#include "KrText.h"

#include <boost/make_shared.hpp>
#include <boost/random/uniform_real_distribution.hpp>

#include <algorithm>
#include <ctime>

namespace corvane {
namespace advertisement {

namespace details {

rotation::rotation(std::string id, std::string url, std::string text, std::string bannerurl, boost::int32_t rate)
    : id_(std::move(id)), url_(std::move(url)), text_(std::move(text)), bannerurl_(std::move(bannerurl)), rate_(rate) {}

context::context(std::string id)
    : id_(std::move(id)), generator_(static_cast<boost::uint32_t>(std::time(nullptr))) {}

boost::shared_ptr<rotation> context::choose() {
    if (rotations_.empty()) return {};
    // A rate of 0 or less weighs nothing, and the sum is taken wide enough that positive
    // rates can never wrap it to 0 or to a small number.
    boost::uint64_t sum = 0;
    for (const auto& entry : rotations_) sum += static_cast<boost::uint64_t>(std::max<boost::int32_t>(entry->rate(), 0));
    if (sum == 0) return {};
    std::vector<double> weights;
    weights.reserve(rotations_.size());
    for (const auto& entry : rotations_)
        weights.push_back(static_cast<double>(std::max<boost::int32_t>(entry->rate(), 0)) / static_cast<double>(sum));
    const unsigned index = weightedIndex(generator_, weights);
    return boost::make_shared<rotation>(*rotations_[index]);
}

}  // namespace details

instance_impl::instance_impl(std::string id, std::string url, const std::string& text, std::string bannerurl)
    : id_(std::move(id)),
      url_(std::move(url)),
      text_(utf8_to_wide_or_empty(text)),
      textUtf8_(text),
      bannerurl_(std::move(bannerurl)) {}

provider::provider(std::vector<boost::shared_ptr<details::context>> placements)
    : placements_(std::make_unique<std::vector<boost::shared_ptr<details::context>>>(std::move(placements))) {}

provider::~provider() = default;

boost::shared_ptr<instance> provider::select(const std::string& name) {
    for (const auto& placement : *placements_) {
        if (!placement->id().empty() && placement->id() != name) continue;
        const boost::shared_ptr<details::rotation> chosen = placement->choose();
        if (!chosen) return {};
        return boost::make_shared<instance_impl>(chosen->id(), chosen->url(), chosen->text(), chosen->bannerurl());
    }
    return {};
}

unsigned weightedIndex(boost::rand48& generator, const std::vector<double>& weights) {
    std::vector<double> running;
    running.reserve(weights.size());
    double total = 0;
    for (double w : weights) running.push_back(total += w);
    boost::random::uniform_real_distribution<double> draw(0.0, total);
    const double x = draw(generator);
    // Strictly greater: a zero weight repeats the running sum before it (or 0 for the first
    // entry), which a draw from [0, total) can never exceed first.
    const auto at = std::upper_bound(running.begin(), running.end(), x);
    if (at == running.end()) return static_cast<unsigned>(running.size() - 1);
    return static_cast<unsigned>(at - running.begin());
}

}  // namespace advertisement
}  // namespace corvane
