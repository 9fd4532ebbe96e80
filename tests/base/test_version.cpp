// Comparing and shortening dotted version texts.
#include "Version.h"

#include <gtest/gtest.h>

using Base::Version;

struct LessCase {
    const char* a;
    const char* b;
    bool less;
};

TEST(Version, IsLessComparesFourNumericParts) {
    const LessCase cases[] = {
        {"1.2", "1.2.0.0", false},        // equal: missing parts are 0
        {"1.2.0.0", "1.2", false},
        {"1.10", "1.9", false},           // numbers, not text
        {"1.9", "1.10", true},
        {"", "0.0.0.1", true},
        {"0.0.0.1", "", false},
        {"3.0.1.4", "3.0.1.5", true},     // the build part decides last
        {"3.0.2", "3.0.1.9", false},
        {"2.99.99.99", "3", true},        // major decides first
        {"3-1_2", "3.1.2", false},        // any single character separates parts
        {"3..1", "3.0.0.1", true},        // "3..1" stops reading after 3
        {"v3.0", "1.0", true},            // a leading letter reads as 0.0.0.0
        {"  2.1", "2.0", false},          // leading blanks are skipped
        {"abc", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Version::isLess(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.less)
            << '"' << c.a << "\" < \"" << c.b << '"';
    }
}

TEST(Version, MinimizeShowsPatchOnlyWhenNotZero) {
    const std::pair<const char*, const char*> cases[] = {
        {"3.0.1.4", "3.0.1"}, {"3.0.0.4", "3.0"}, {"3", "3.0"},     {"", "0.0"},
        {"10.2.3", "10.2.3"}, {"3-1_2", "3.1.2"}, {"3..1", "3.0"}, {"x1.2", "0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Version::minimize(QString::fromUtf8(c.first)).toStdString(), c.second) << c.first;
    }
}
