// The nesting depth the feed readers check before parsing: what counts as a level and what is skipped.
#include "XmlNesting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(XmlNesting, Depths) {
    struct Case {
        std::string text;
        std::size_t depth;
    };
    const Case cases[] = {
        {"", 0},
        {"plain text", 0},
        {"<a/>", 1},
        {"<a></a>", 1},
        {"<a><b/><c><d>x</d></c></a>", 3},
        {"<a><b></b><b></b><b></b></a>", 2},
        {"<?xml version='1.0'?><a><b/></a>", 2},
        {"<a><!-- <b><c><d> --></a>", 1},
        {"<a><![CDATA[<b><c><d>]]></a>", 1},
        {"<a x='>' y=\"<b>\"><b/></a>", 2},
        {"<a x='/'>", 1},
        {"<!DOCTYPE a [<!ENTITY e '<b><c>'>]><a>&e;</a>", 1},
        {"<!DOCTYPE a><a><b/></a>", 2},
        {"<a><b><c>", 3},
        {"</a></a><a>", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Feedback::xmlNestingDepth(c.text), c.depth) << c.text;
}

TEST(XmlNesting, StopsCountingAtTheLimit) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    EXPECT_EQ(Feedback::xmlNestingDepth(deep), Feedback::maxFeedNesting + 1);
    EXPECT_EQ(Feedback::xmlNestingDepth(deep, 10), 10u);
}

}  // namespace
