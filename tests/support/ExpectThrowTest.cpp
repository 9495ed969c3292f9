// The helper the database tests lean on: it must fail the test for a call that returns or that
// raises the wrong error, and hand back the right one whole.
#include "tests/support/ExpectThrow.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct TWide : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct TNarrow : TWide {
    TNarrow(const char *what, int code) : TWide(what), Code(code) {}
    int Code;
};

TEST(ExpectThrow, HandsBackTheErrorRaised)
{
    const auto e = ExpectThrow<TWide>([] { throw TNarrow("narrow", 7); });
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(), "narrow");
    const auto narrow = ExpectThrow<TNarrow>([] { throw TNarrow("narrow", 7); });
    ASSERT_TRUE(narrow);
    EXPECT_EQ(narrow->Code, 7);
    EXPECT_TRUE((ExpectThrow<TWide, TNarrow>([] { throw TWide("wide"); })));
}

TEST(ExpectThrow, ACallThatReturnsFailsWithTheContext)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(ExpectThrow<TWide>([] {}, "the open")), "the open: raised nothing, not ");
}

TEST(ExpectThrow, AnotherErrorFailsNamingIt)
{
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(ExpectThrow<TNarrow>([] { throw std::logic_error("oops"); })),
                            "raised std::logic_error (oops), not ");
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(ExpectThrow<TWide>([] { throw 42; })), "no std::exception");
    // The narrower kind excluded: a wide error is wanted, a narrow one is a failure.
    EXPECT_NONFATAL_FAILURE(EXPECT_FALSE((ExpectThrow<TWide, TNarrow>([] { throw TNarrow("narrow", 1); }))),
                            "(narrow), which is a ");
}

} // namespace
