/*
 * Checks SemanticVersion parsing, ordering and refusals: each neighbouring pair in a sorted list
 * must compare both ways, build metadata is ignored in comparison but kept in the text, and
 * malformed strings give one fixed error text.
 */
#include "vellmoor/updater/semantic_version.h"

#include <gtest/gtest.h>

using vellmoor::updater::SemanticVersion;

namespace {

TEST(SemanticVersion, Order)
{
    // Each is lower than the next, by the semantic-versioning rules.
    const char* ascending[] = {
        "0.9.9", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
        "4.4.0", "4.4.1", "4.5.0-rc.1", "4.5.0", "4.10.0", "10.0.0",
    };
    // Compares each neighbour pair; beta.2 before beta.11 shows numeric identifiers compare as
    // numbers.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto lower = SemanticVersion::parse(ascending[i]);
        auto higher = SemanticVersion::parse(ascending[i + 1]);
        ASSERT_TRUE(lower && higher) << ascending[i] << " / " << ascending[i + 1];
        EXPECT_LT(*lower, *higher) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(*higher, *lower) << ascending[i + 1] << " > " << ascending[i];
    }
}

TEST(SemanticVersion, BuildMetadataDoesNotCount)
{
    EXPECT_EQ(*SemanticVersion::parse("4.4.0+linux.1"), *SemanticVersion::parse("4.4.0"));
    EXPECT_EQ(SemanticVersion::parse("4.4.0+linux.1")->text(), "4.4.0+linux.1");
}

TEST(SemanticVersion, RefusesWhatIsNotOne)
{
    // Covers leading zeros, empty or trailing identifiers, a leading 'v', a trailing space, a bad
    // character and a major number too long to fit.
    const char* refused[] = { "", "4", "4.4", "4.4.0.1", "v4.4.0", "04.4.0", "4.4.0-", "4.4.0-01", "4.4.0+", "4.4.0-rc..1", "4.4.0 ", "4.a.0",
        "99999999999999999999.0.0", "4.4.0-rc_1" };
    for (const char* text : refused) {
        auto parsed = SemanticVersion::parse(text);
        EXPECT_FALSE(parsed) << '"' << text << '"';
        if (!parsed) {
            EXPECT_EQ(parsed.error().text, "\"" + std::string(text) + "\" is not a semantic version");
        }
    }
}

}
