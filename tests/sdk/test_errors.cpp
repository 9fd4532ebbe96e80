/*
 * Pins down what the error types say, what they carry and which handlers catch them. KR_THROW and
 * KR_THROW_FF raise them with boost error info attached, and the tests read the message through
 * what() and the rest through get_error_info. Some errors also pass through a
 * boost::exception_ptr, once between threads, to show that type, text and attached data survive.
 */
#include "KrErrors.h"

#include <gtest/gtest.h>

#include <thread>

using namespace corvane::errors;

TEST(Errors, FixedTexts) {
    EXPECT_STREQ(kr_error().what(), "corvane sdk error");
    EXPECT_STREQ(error().what(), "corvane sdk error");
    EXPECT_STREQ(invalid_argument().what(), "invalid argument");
    EXPECT_STREQ(invalid_pointer().what(), "invalid pointer");
    EXPECT_STREQ(invalid_operation().what(), "invalid operation");
    EXPECT_STREQ(bad_alloc().what(), "bad alloc");
    // The given text is the whole message here, whereas media::error puts its own fixed text and a
    // colon before it.
    EXPECT_STREQ(failure("could't open file").what(), "could't open file");
    EXPECT_STREQ(not_implemented().what(), "not implemented");
    EXPECT_STREQ(unexpected().what(), "unexpected");
    EXPECT_STREQ(media::error().what(), "corvane media sdk error");
    EXPECT_STREQ(media::error("x").what(), "corvane media sdk error: x");
}

TEST(Errors, FfmpegInfoTravelsBesideTheMessage) {
    try {
        // FFmpeg reports errors as negative numbers; the sign is turned before storing, so -5 is
        // read back as 5.
        KR_THROW_FF(invalid_operation(), "av_read_frame", -5);
        FAIL();
    } catch (const kr_error& e) {
        EXPECT_STREQ(e.what(), "invalid operation");
        // get_error_info gives a pointer to the stored value, or null if nothing was attached. The
        // value is itself a C string, hence the double pointer.
        const char* const* api = boost::get_error_info<boost::errinfo_api_function>(e);
        const int* err = boost::get_error_info<boost::errinfo_errno>(e);
        ASSERT_TRUE(api && err);
        EXPECT_STREQ(*api, "av_read_frame");
        EXPECT_EQ(*err, 5);
        EXPECT_NE(boost::get_error_info<boost::throw_line>(e), nullptr);
    }
}

TEST(Errors, ClonedAcrossExceptionPtr) {
    boost::exception_ptr p;
    try {
        KR_THROW(failure("boom"));
    } catch (...) {
        // Keeps the exception alive after this handler ends. The handler for failure below matches
        // only if the concrete type was kept.
        p = boost::current_exception();
    }
    try {
        boost::rethrow_exception(p);
    } catch (const failure& e) {
        EXPECT_STREQ(e.what(), "boom");
    }
}

namespace {
// Names no kr_error constructor, so the default text applies.
struct component_error : virtual error {};
struct text_kind : virtual error {
    // The most derived class initialises a virtual base, so this text wins over what error would
    // pass on.
    explicit text_kind(const std::string& t) : kr_error("k : " + t) {}
};
}  // namespace

TEST(Errors, DerivedKindKeepsItsOwnTextThroughEveryHandler) {
    // Throws afresh for each handler type. A base class reachable by two separate paths would be
    // ambiguous, its handler would not match, and the exception would escape the lambda.
    auto check = [](auto&& thrower, const char* text) {
        try { thrower(); } catch (const error& e) { EXPECT_STREQ(e.what(), text); }
        try { thrower(); } catch (const kr_error& e) { EXPECT_STREQ(e.what(), text); }
        try { thrower(); } catch (const boost::exception& e) {
            // boost::exception has no what(), so the text is reached by a cross-cast to the other
            // base.
            EXPECT_STREQ(dynamic_cast<const std::exception&>(e).what(), text);
        }
        try { thrower(); } catch (const std::exception& e) { EXPECT_STREQ(e.what(), text); }
    };
    check([] { KR_THROW(component_error()); }, "corvane sdk error");
    check([] { KR_THROW(text_kind("failed")); }, "k : failed");
}

namespace {
struct outside_error : virtual kr_error {
    explicit outside_error(const std::string& t) : kr_error("audio encoder: " + until_nul(t)) {}
};
}  // namespace

TEST(Errors, KindsOutsideErrorAreOnlyCaughtAsKrError) {
    bool caught_as_error = false;
    try {
        try {
            // The length 8 takes in the NUL and "tail"; until_nul then cuts the text to "bad".
            KR_THROW(outside_error(std::string("bad\0tail", 8)));
        } catch (const error&) {
            caught_as_error = true;
        }
    } catch (const kr_error& e) {
        EXPECT_STREQ(e.what(), "audio encoder: bad");
    }
    EXPECT_FALSE(caught_as_error);
    // failure keeps its whole text, NUL included.
    EXPECT_EQ(std::string(failure(std::string("a\0b", 3)).what()), "a");
    // Index 0 is 'a', 1 is the NUL and 2 is 'b', which a C string comparison cannot see.
    EXPECT_EQ(failure(std::string("a\0b", 3)).what()[2], 'b');
}

TEST(Errors, DiagnosticsShowWhereAndWhatFailedButTheMessageDoesNot) {
    boost::exception_ptr p;
    std::thread([&p] {
        try {
            KR_THROW_FF(failure("could't open file"), "avformat_open_input", -2);
        } catch (...) {
            p = boost::current_exception();
        }
    }).join();
    try {
        boost::rethrow_exception(p);
    } catch (const failure& e) {
        EXPECT_STREQ(e.what(), "could't open file");
        const std::string diag = boost::diagnostic_information(e);
        EXPECT_NE(diag.find("avformat_open_input"), std::string::npos) << diag;
        // Depends on the name of this source file, which the throw macro records.
        EXPECT_NE(diag.find("test_errors.cpp"), std::string::npos) << diag;
        ASSERT_NE(boost::get_error_info<boost::errinfo_errno>(e), nullptr);
        EXPECT_EQ(*boost::get_error_info<boost::errinfo_errno>(e), 2);
    }
}
