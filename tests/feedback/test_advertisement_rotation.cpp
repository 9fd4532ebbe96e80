// The advertisement rotation: which placement a name takes, the weighted draw from a known seed, and that no rate of 0 or less is ever drawn.
#include "AdvertisementRotation.h"

#include <boost/make_shared.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>

namespace {

using namespace corvane::advertisement;
using details::context;
using details::rotation;

// Checks which entry an advertisement placement yields, both through the provider's lookup by name
// and through direct draws on one placement. Placements are built here from pairs of id and rate,
// with addresses and texts derived from the id, so a chosen entry can be told by its id alone. A
// generator written out by hand predicts each draw from the same seed, and a search for a seed
// whose first draw is 0 supplies the edge where a weightless entry could slip in. Seeds must be
// set before the first draw, since prediction and draw then advance in step.
boost::shared_ptr<context> placement(const std::string& name, std::vector<std::pair<std::string, int>> entries) {
    auto result = boost::make_shared<context>(name);
    for (const auto& [id, rate] : entries)
        result->addRotation(boost::make_shared<rotation>(id, "http://" + id + ".test/", "text " + id,
                                                         "http://" + id + ".test/banner.png", rate));
    return result;
}

provider make_provider(std::vector<boost::shared_ptr<context>> placements) { return provider(std::move(placements)); }

// rand48 written out: seeding, one step and the 31 bits a draw reads.
struct reference_rand48 {
    // The seed fills the upper 32 bits of the 48-bit state and 0x330E the lower 16. The shift
    // leaves those 16 bits clear, so the addition never carries into the seed.
    explicit reference_rand48(std::uint32_t seed) : state((std::uint64_t(seed) << 16) + 0x330E) {}
    double draw(double total) {
        for (;;) {
            // The product wraps at 2^64, which does no harm: 2^48 divides 2^64, so the 48 bits the
            // mask keeps are still exact.
            state = (state * 0x5DEECE66DULL + 0xB) & ((1ULL << 48) - 1);
            const double x = double(state >> 17) / 2147483648.0 * total;
            // With a total of 1.0 the first x is already below it, since the 31 bits reach at most
            // 2147483647 of 2147483648. The loop matters only for totals where rounding lifts x to
            // the total itself.
            if (x < total) return x;
        }
    }
    std::uint64_t state;
};

// A seed whose first draw is exactly 0.
std::uint32_t seed_drawing_zero() {
    const std::uint64_t mask = (1ULL << 48) - 1, a = 0x5DEECE66DULL;
    std::uint64_t inverse = a;
    // Newton's iteration for the inverse of an odd number modulo a power of two. Any odd a is its
    // own inverse modulo 8, so the start is right in 3 bits and each round doubles that: 6, 12,
    // 24, 48, so six rounds are more than enough.
    for (int i = 0; i < 6; ++i) inverse *= 2 - a * inverse;
    // A draw reads the state shifted right by 17, so it is 0 exactly when the stepped state is
    // below 2^17. Each such state is walked back one step to the state before it.
    for (std::uint64_t next = 0; next < (1ULL << 17); ++next) {
        const std::uint64_t state = ((next - 0xB) * inverse) & mask;
        // Only a state ending in 0x330E can come from seeding. The step back maps the low 16 bits
        // one to one, so two of the 2^17 candidates qualify and the return after the loop is not
        // reached.
        if ((state & 0xFFFF) == 0x330E) return static_cast<std::uint32_t>(state >> 16);
    }
    return 0;
}

TEST(AdvertisementRotation, PlacementLookup) {
    struct Case {
        const char* what;
        std::vector<boost::shared_ptr<context>> placements;
        std::string name;
        std::string expected;  // the chosen entry's id, empty for none
    };
    const Case cases[] = {
        {"no placements", {}, "", ""},
        {"no matching name", {placement("side", {{"a", 1}})}, "top", ""},
        {"the empty name asks only nameless placements", {placement("side", {{"a", 1}})}, "", ""},
        {"exact name", {placement("side", {{"a", 1}}), placement("top", {{"b", 1}})}, "top", "b"},
        {"names compare case-sensitively", {placement("Top", {{"a", 1}})}, "top", ""},
        {"a nameless placement first serves every name",
         {placement("", {{"a", 1}}), placement("top", {{"b", 1}})},
         "top",
         "a"},
        {"the first match without entries ends the search",
         {placement("top", {}), placement("", {{"b", 1}})},
         "top",
         ""},
        {"the first match with only zero rates ends the search",
         {placement("top", {{"a", 0}, {"c", 0}}), placement("", {{"b", 1}})},
         "top",
         ""},
        {"one entry with a rate always wins", {placement("", {{"a", 0}, {"b", 7}, {"c", 0}})}, "", "b"},
    };
    for (const Case& c : cases) {
        provider p = make_provider(c.placements);
        // Repeated because select draws at random: a weightless entry chosen now and then could
        // pass a single try.
        for (int i = 0; i < 20; ++i) {
            const auto chosen = p.select(c.name);
            EXPECT_EQ(chosen ? chosen->id() : std::string(), c.expected) << c.what;
        }
    }
}

TEST(AdvertisementRotation, InstancesCarryCopiesOfTheEntry) {
    auto only = boost::make_shared<context>("");
    // The literal is split before the e, which would otherwise be read as another digit of the hex
    // escape \x9F.
    only->addRotation(boost::make_shared<rotation>("x", "http://x.test/", "Gr\xC3\xBC\xC3\x9F" "e", "http://x.test/b.png", 1));
    // Rate 0 keeps this entry out of every draw, so both selections below must come from x.
    only->addRotation(boost::make_shared<rotation>("bad", "u", "bad \xC3(", "b", 0));
    provider p = make_provider({only});
    const auto first = p.select("");
    const auto second = p.select("");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->url(), "http://x.test/");
    EXPECT_EQ(first->bannerurl(), "http://x.test/b.png");
    EXPECT_EQ(first->text(), L"Gr\u00FC\u00DFe");
    EXPECT_EQ(first->text_utf8(), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_TRUE(first->data().empty());

    // C3 announces a two-byte sequence and the bracket cannot continue it. The wide text is then
    // empty as a whole, while the raw bytes stay available.
    instance_impl invalid("bad", "u", "bad \xC3(", "b");
    EXPECT_TRUE(invalid.text().empty());
    EXPECT_EQ(invalid.text_utf8(), "bad \xC3(");
}

TEST(AdvertisementRotation, DrawsFollowTheSeededGenerator) {
    auto two = placement("", {{"one", 1}, {"three", 3}});
    two->seed(20261214);
    reference_rand48 reference(20261214);
    std::map<std::string, int> counts;
    for (int i = 0; i < 4000; ++i) {
        // Rate 1 of a sum of 4 gives the first entry the range from 0 up to 0.25: a draw of 0.24
        // takes it, 0.25 goes to the second.
        const std::string expected = reference.draw(1.0) < 0.25 ? "one" : "three";
        const auto chosen = two->choose();
        ASSERT_TRUE(chosen);
        ASSERT_EQ(chosen->id(), expected) << "draw " << i;
        ++counts[chosen->id()];
    }
    // Rates 1 and 3: a quarter and three quarters.
    EXPECT_NEAR(counts["one"], 1000, 120);
    EXPECT_NEAR(counts["three"], 3000, 120);

    boost::rand48 generator(7);
    reference_rand48 seven(7);
    const std::vector<double> weights{0.5, 0.2, 0.3};
    for (int i = 0; i < 100; ++i) {
        const double x = seven.draw(1.0);
        // The running sums are 0.5, 0.7 and 1.0, so a draw of 0.6 passes the first weight and
        // falls to index 1.
        const unsigned expected = x < 0.5 ? 0 : (x < 0.7 ? 1 : 2);
        EXPECT_EQ(weightedIndex(generator, weights), expected);
    }
}

TEST(AdvertisementRotation, RatesOfZeroOrLessAreNeverDrawn) {
    const std::uint32_t zero = seed_drawing_zero();
    {
        // A generator of its own, because calling it advances the state and the next draw would no
        // longer be 0.
        boost::rand48 check(zero);
        ASSERT_EQ(check(), 0u) << "the seed must make a draw of exactly 0";
    }
    // A draw of exactly 0 lands on the first entry with weight, not on a weightless first one.
    boost::rand48 generator(zero);
    EXPECT_EQ(weightedIndex(generator, {0.0, 0.0, 1.0}), 2u);
    // The call above used up the zero draw, so the generator is set back before the second check.
    generator.seed(zero);
    EXPECT_EQ(weightedIndex(generator, {0.5, 0.5}), 0u);

    auto minusOneFirst = placement("", {{"minus", -1}, {"one", 1}});
    minusOneFirst->seed(zero);
    for (int i = 0; i < 500; ++i) EXPECT_EQ(minusOneFirst->choose()->id(), "one");

    // -1 and 1 read as unsigned would wrap to a sum of exactly 0 and yield nothing.
    auto negative = placement("", {{"big", -1}, {"small", 1}, {"low", -2147483647 - 1}});
    for (int i = 0; i < 200; ++i) {
        const auto chosen = negative->choose();
        ASSERT_TRUE(chosen);
        EXPECT_EQ(chosen->id(), "small");
    }

    // Positive rates whose sum passes 2^32 keep their shares.
    auto wide = placement("", {{"a", 2147483647}, {"b", 2147483647}, {"c", 2}});
    // The three rates add up to exactly 4294967296, which would wrap to 0 in 32 unsigned bits.
    wide->seed(3);
    std::map<std::string, int> counts;
    for (int i = 0; i < 2000; ++i) {
        const auto chosen = wide->choose();
        ASSERT_TRUE(chosen);
        ++counts[chosen->id()];
    }
    EXPECT_NEAR(counts["a"], 1000, 120);
    EXPECT_NEAR(counts["b"], 1000, 120);
    // The share of c is 2 in 2^32, far too small to turn up in 2000 draws.
    EXPECT_EQ(counts["c"], 0);
}

}  // namespace
