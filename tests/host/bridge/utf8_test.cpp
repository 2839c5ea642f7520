/*
 * Checks the bridge's UTF-8 helpers on byte strings written out in hex. The first test feeds
 * broken and well-formed input to lossy and valid together, and the second checks that
 * last_scalars takes a tail by characters, so a multibyte character is kept or dropped whole.
 */
#include <gtest/gtest.h>

#include "bridge/utf8.hpp"

namespace {

const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8, LossyReplacesEachMaximalIllFormedSubpart) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"ascii", "plain text\n", "plain text\n"},
      {"valid multibyte", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"stray byte", "a\xFF" "b", "a" + R + "b"},
      {"lone continuation", "\x80", R},
      {"truncated three-byte at end", "x\xE2\x82", "x" + R},
      {"truncated then ascii", "\xE2\x82z", R + "z"},
      {"overlong two-byte", "\xC0\xAF", R + R},
      {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
      {"surrogate", "\xED\xA0\x80", R + R + R},
      {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
      {"largest scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qor::utf8::lossy(c.in), c.out) << c.name;
    // No input holds U+FFFD itself, so input that lossy returns unchanged is well formed and needs
    // no column of its own.
    EXPECT_EQ(qor::utf8::valid(c.in), c.in == c.out) << c.name;
  }
}

TEST(Utf8, LastScalarsCountsCharactersNotBytes) {
  EXPECT_EQ(qor::utf8::last_scalars("abc", 5), "abc");
  EXPECT_EQ(qor::utf8::last_scalars("abc", 2), "bc");
  EXPECT_EQ(qor::utf8::last_scalars("abc", 0), "");
  // The characters take 1, 3 and 4 bytes; the last two make 7.
  EXPECT_EQ(qor::utf8::last_scalars("a\xE4\xB8\xAD\xF0\x9F\x98\x80", 2), "\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(qor::utf8::last_scalars("\xE4\xB8\xAD", 1), "\xE4\xB8\xAD");
}

}  // namespace
