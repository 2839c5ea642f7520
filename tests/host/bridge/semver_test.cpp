/*
 * Tests version parsing and ordering with tables. Accepted input is compared through `text`, which
 * shows what is kept and that build metadata is dropped. The ordering test then parses neighbours
 * in a sorted chain and compares them in both directions.
 */
#include <gtest/gtest.h>

#include "bridge/semver.hpp"

namespace {

using qor::semver::parse;

TEST(Semver, ParsesAndDropsBuildMetadata) {
  struct Case {
    const char* in;
    const char* text;  // nullptr: not a version
  };
  // Each number must fit in 64 bits: 18446744073709551615 is the largest accepted and one more is
  // refused. A leading zero is refused in the version numbers and in a numeric pre-release part.
  const Case cases[] = {
      {"1.4.2", "1.4.2"},
      {"0.0.0", "0.0.0"},
      {"1.4.2-beta.1", "1.4.2-beta.1"},
      {"2.0.1+build.7", "2.0.1"},
      {"1.0.0-rc.1+exp.sha.5114f85", "1.0.0-rc.1"},
      {"1.0.0-x-y-z.--", "1.0.0-x-y-z.--"},
      {"1.0.0+001", "1.0.0"},  // leading zeros are fine in build metadata
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"", nullptr},
      {"1.2", nullptr},
      {"1.2.3.4", nullptr},
      {"01.2.3", nullptr},
      {"1.2.3-01", nullptr},
      {"1.2.3-", nullptr},
      {"1.2.3+", nullptr},
      {"1.2.3-a..b", nullptr},
      {"1.2.3-a_b", nullptr},
      {"v1.2.3", nullptr},
      {" 1.2.3", nullptr},
      {"18446744073709551616.0.0", nullptr},
  };
  for (const auto& c : cases) {
    auto v = parse(c.in);
    if (c.text == nullptr) {
      EXPECT_FALSE(v) << c.in;
    } else {
      ASSERT_TRUE(v) << c.in;
      EXPECT_EQ(v->text(), c.text) << c.in;
    }
  }
}

TEST(Semver, PrecedenceFollowsTheStandardChain) {
  // Numeric parts compare as numbers, so beta.2 comes before beta.11, and a number ranks below a
  // word, so alpha.1 comes before alpha.beta.
  const char* chain[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                         "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",            "1.0.1",      "1.1.0",
                         "1.10.0",        "2.0.0-0",      "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
    auto a = parse(chain[i]), b = parse(chain[i + 1]);
    ASSERT_TRUE(a && b);
    EXPECT_LT(*a, *b) << chain[i] << " < " << chain[i + 1];
    EXPECT_GT(*b, *a) << chain[i + 1] << " > " << chain[i];
  }
  EXPECT_EQ(*parse("2.0.1+build.7"), *parse("2.0.1+other"));
  // Neither number fits in 64 bits, and comparing them as text would put the 9s last.
  EXPECT_EQ(*parse("1.0.0-99999999999999999999") <=> *parse("1.0.0-100000000000000000000"), std::strong_ordering::less);
}

}  // namespace
