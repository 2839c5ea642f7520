/*
 * Checks, repairs and trims UTF-8 text. valid and lossy share one walk: ascii_run skips plain
 * bytes, then sequence judges the multi-byte sequence found there. They differ only at a bad one,
 * where valid stops and lossy puts in a replacement and goes on.
 */
#include "utf8.hpp"

namespace qor::utf8 {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at s[i] (i < s.size(), s[i] >= 0x80), or 0 with
// `bad` set to the length of its maximal ill-formed subpart (at least 1).
std::size_t sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const std::size_t n = s.size();
  const auto lead = static_cast<unsigned char>(s[i]);
  int need = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the first continuation byte
  // C0 and C1 are left out because they could only begin overlong forms of ASCII; the raised lower
  // bounds for E0 and F0 bar overlong forms too.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
    need = 2;
  } else if (lead == 0xED) {
    need = 2, hi = 0x9F;  // no surrogates
  } else if (lead == 0xF0) {
    need = 3, lo = 0x90;
  } else if (lead >= 0xF1 && lead <= 0xF3) {
    need = 3;
  } else if (lead == 0xF4) {
    need = 3, hi = 0x8F;  // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  std::size_t j = i + 1;
  for (int k = 0; k < need; ++k, ++j) {
    const unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
    if (j >= n || static_cast<unsigned char>(s[j]) < l || static_cast<unsigned char>(s[j]) > h) {
      // Counts the lead and the continuation bytes accepted so far. For E2 82 41 this is 2, so
      // lossy writes one replacement and resumes at 41.
      bad = j - i;
      return 0;
    }
  }
  return j - i;
}

std::size_t ascii_run(std::string_view s, std::size_t i) {
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i;
}

}  // namespace

bool valid(std::string_view s) {
  std::size_t i = 0;
  while ((i = ascii_run(s, i)) < s.size()) {
    std::size_t bad = 0;
    std::size_t len = sequence(s, i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  for (;;) {
    std::size_t run = ascii_run(s, i);
    out.append(s.data() + i, run - i);
    i = run;
    if (i >= s.size()) break;
    std::size_t bad = 0;
    if (std::size_t len = sequence(s, i, bad); len > 0) {
      out.append(s.data() + i, len);
      i += len;
    } else {
      out.append(replacement);
      i += bad;
    }
  }
  return out;
}

std::string last_scalars(std::string_view text, std::size_t n) {
  if (n == 0) return {};
  std::size_t seen = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    // Bytes of the form 10xxxxxx continue a character, so only first bytes are counted. For 61 C3
    // A9 with n = 1, A9 is skipped and the result starts at C3.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && ++seen == n) return std::string(text.substr(i));
  }
  return std::string(text);
}

}  // namespace qor::utf8
