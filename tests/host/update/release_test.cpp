/*
 * Checks how a release description is read, how its version compares with the running one and
 * which download addresses are accepted. The fixture signs a small file with minisign once per
 * test and puts that signature into a valid JSON description. Tests change a copy of the
 * description and pass its text to parse. The version and address tests are plain tables and need
 * no minisign.
 */
#include "update/release.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support.hpp"

namespace {

using namespace qor::testing;
namespace rel = qor::release;

// The signature has to be a real one because parse decodes it. The address is never fetched, so it
// need not lead to the signed file.
class ReleaseParse : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_minisign()) GTEST_SKIP() << "minisign is not installed";
    auto keys = make_keys(dir.path(), "k");
    write_file(dir / "artifact", "bytes");
    signature = sign_base64(dir / "artifact", keys);
  }
  // Builds a new object on each call, so a test can change its copy without affecting another.
  nlohmann::json good() const {
    return {{"version", "0.5.0"},
            {"notes", "  ## English\nFaster.\n"},
            {"pub_date", "2026-12-01T00:00:00Z"},
            {"url", "https://updates.example/desktop/qor-desktop-0.5.0"},
            {"signature", signature}};
  }
  TempDir dir;
  std::string signature;
};

TEST_F(ReleaseParse, ReadsTheDescription) {
  auto r = rel::parse(good().dump());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->version, "0.5.0");
  // Spaces and newlines are trimmed at both ends, while the newline between the two lines stays.
  EXPECT_EQ(r->notes, "## English\nFaster.");
  EXPECT_EQ(r->pub_date, "2026-12-01T00:00:00Z");
  EXPECT_EQ(r->url, "https://updates.example/desktop/qor-desktop-0.5.0");
  EXPECT_TRUE(r->signature.prehashed);
}

TEST_F(ReleaseParse, BlankNotesAreNone) {
  auto d = good();
  // Notes of nothing but whitespace are empty after trimming and must count as absent, the same as
  // a missing key.
  d["notes"] = " \n\t ";
  auto r = rel::parse(d.dump());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->notes);
  d.erase("notes");
  d.erase("pub_date");
  r = rel::parse(d.dump());
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->notes);
  EXPECT_FALSE(r->pub_date);
}

TEST_F(ReleaseParse, RefusesBadDescriptions) {
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> change;
    const char* says;
  } cases[] = {
      {"no signature", [](auto& d) { d.erase("signature"); }, "not signed"},
      {"empty signature", [](auto& d) { d["signature"] = " "; }, "not signed"},
      {"signature not base64", [](auto& d) { d["signature"] = "%%%"; }, "not valid base64"},
      {"signature not minisign", [](auto& d) { d["signature"] = "aGVsbG8K"; }, "malformed"},
      {"no version", [](auto& d) { d.erase("version"); }, "version"},
      {"version not semver", [](auto& d) { d["version"] = "five"; }, "version"},
      {"no url", [](auto& d) { d.erase("url"); }, "download address"},
      {"plain http elsewhere", [](auto& d) { d["url"] = "http://updates.example/x"; }, "https"},
      {"file address", [](auto& d) { d["url"] = "file:///etc/passwd"; }, "not an http"},
  };
  for (const auto& c : cases) {
    // Every case starts from a valid description, so the one change made to it is what causes the
    // error.
    auto d = good();
    c.change(d);
    auto r = rel::parse(d.dump());
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().find(c.says), std::string::npos) << c.name << ": " << r.error();
  }
  // An array is valid JSON but not an object, and a lone brace is not JSON; both are errors.
  EXPECT_FALSE(rel::parse("[1,2]"));
  EXPECT_FALSE(rel::parse("{"));
  // This text is one byte longer than the limit.
  EXPECT_FALSE(rel::parse(std::string(rel::longest_description + 1, ' ')));
}

TEST(ReleaseVersion, ComparesWithTheRunningVersion) {
  // These follow semantic version order: a pre-release comes before its release, numeric parts
  // compare as numbers (100 is above 27, 9 is below it) and build metadata after the plus sign
  // does not count.
  struct Case {
    const char* release;
    const char* current;
    bool newer;
  } cases[] = {
      {"0.5.0", "0.4.0-alpha.27", true},
      {"0.4.0-alpha.28", "0.4.0-alpha.27", true},
      {"0.4.0-alpha.100", "0.4.0-alpha.27", true},
      {"0.4.0", "0.4.0-alpha.27", true},
      {"0.4.0-alpha.27", "0.4.0-alpha.27", false},
      {"0.4.0-alpha.27+build.5", "0.4.0-alpha.27", false},
      {"0.3.9", "0.4.0-alpha.27", false},
      {"0.4.0-alpha.9", "0.4.0-alpha.27", false},
  };
  for (const auto& c : cases) {
    // The outer result says whether both versions could be read, the inner bool whether the
    // release is newer. A version such as "v1" gives an error, not a plain false.
    auto r = rel::is_newer(c.release, c.current);
    ASSERT_TRUE(r) << c.release;
    EXPECT_EQ(*r, c.newer) << c.release << " vs " << c.current;
  }
  EXPECT_FALSE(rel::is_newer("v1", "0.4.0"));
}

TEST(ReleaseAddress, HttpsOrLoopbackOnly) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://updates.example/desktop/alpha/latest.json", true},
      {"HTTPS://Updates.Example/x", true},
      {"http://127.0.0.1:8080/desktop/alpha/latest.json", true},
      {"http://localhost:1/x", true},
      {"http://[::1]:8080/x", true},
      {"http://updates.example/x", false},
      {"http://127.0.0.1.evil.example/x", false},
      {"https://user:pw@updates.example/x", false},
      {"ftp://updates.example/x", false},
      {"https:///x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bool(rel::check_address(c.url)), c.ok) << c.url;
}

}  // namespace
