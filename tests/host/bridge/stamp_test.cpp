/*
 * Tests the stamp file, which records a version with the size and time of an installed copy and,
 * if there is one, of a bundled copy. A stamp is written as compact JSON, read back and compared
 * as a whole; damaged files read as no stamp. Fingerprints taken from files are what a later check
 * compares with the stored ones. Writing needs the `app` folder to exist already, so the
 * round-trip test creates it first.
 */
#include <gtest/gtest.h>

#include "bridge/stamp.hpp"
#include "fixture.hpp"

namespace {

using qor::stamp::Fingerprint;
using qor::stamp::Stamp;
using qor::testing::TempHome;
using qor::testing::write_file;

TEST(Stamp, WritesCompactJsonInMemberOrderAndReadsItBack) {
  TempHome home;
  std::filesystem::create_directories(home / "app");
  // This time is above 2^53, so it survives the round trip only if it is handled as an integer; a
  // double would round it.
  const Stamp with{Fingerprint{10, 1'700'000'000'123'456'789}, Fingerprint{20, 5}, "1.4.2-beta.1"};
  ASSERT_TRUE(qor::stamp::write(home.path(), with));
  EXPECT_EQ(qor::testing::read_file(qor::stamp::location(home.path())),
            R"({"bundled":{"size":10,"modified":1700000000123456789},"installed":{"size":20,"modified":5},)"
            R"("version":"1.4.2-beta.1"})");
  EXPECT_EQ(qor::stamp::read(home.path()), with);

  // A stamp without a bundled copy must come back as absent, not as a fingerprint of zeros.
  const Stamp without{std::nullopt, Fingerprint{20, 5}, "1.0.0"};
  ASSERT_TRUE(qor::stamp::write(home.path(), without));
  EXPECT_EQ(qor::stamp::read(home.path()), without);

  qor::stamp::forget(home.path());
  EXPECT_FALSE(qor::stamp::read(home.path()));
  qor::stamp::forget(home.path());  // nothing to delete is fine
}

TEST(Stamp, AnythingButAWholeStampReadsAsNone) {
  TempHome home;
  const auto file = qor::stamp::location(home.path());
  EXPECT_FALSE(qor::stamp::read(home.path())) << "missing file";
  // A missing `bundled` member is refused although null is accepted, so absence has to be written
  // out. Numbers must be whole and not negative: -1 and 2.5 both fail.
  const char* bad[] = {
      "",
      "not json",
      "[]",
      R"({"installed":{"size":1,"modified":2},"version":"1.0.0"})",                  // no bundled
      R"({"bundled":null,"version":"1.0.0"})",                                       // no installed
      R"({"bundled":null,"installed":{"size":1,"modified":2}})",                     // no version
      R"({"bundled":null,"installed":{"size":1,"modified":2},"version":1})",         // wrong type
      R"({"bundled":null,"installed":{"size":-1,"modified":2},"version":"1.0.0"})",  // negative size
      R"({"bundled":{"size":1},"installed":{"size":1,"modified":2},"version":"1"})",
      R"({"bundled":null,"installed":{"size":1,"modified":2.5},"version":"1.0.0"})",
  };
  for (const char* text : bad) {
    write_file(file, text);
    EXPECT_FALSE(qor::stamp::read(home.path())) << text;
  }
  // Unknown members are ignored at the top level and inside a fingerprint, so a file with extra
  // fields still reads.
  write_file(file, R"({"extra":true,"bundled":null,"installed":{"size":1,"modified":2,"more":0},"version":"1.0.0"})");
  EXPECT_EQ(qor::stamp::read(home.path()), (Stamp{std::nullopt, Fingerprint{1, 2}, "1.0.0"}));
}

TEST(Stamp, WriteFailureIsReportedAndLeavesNoTemporaryFile) {
  TempHome home;  // no app folder: the write cannot succeed
  auto written = qor::stamp::write(home.path(), Stamp{std::nullopt, Fingerprint{1, 2}, "1.0.0"});
  ASSERT_FALSE(written);
  // The error names the target path, and the failed write must not create the folder either.
  EXPECT_NE(written.error().find(qor::stamp::location(home.path()).string()), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(home / "app"));
}

TEST(Stamp, FingerprintOnlyForRegularFiles) {
  TempHome home;
  write_file(home / "f", "12345");
  auto fp = qor::stamp::fingerprint(home / "f");
  ASSERT_TRUE(fp);
  EXPECT_EQ(fp->size, 5u);
  // The time is in nanoseconds since 1970: 1.6 billion seconds times a billion is 1.6e18, which
  // fits in 64 bits.
  EXPECT_GT(fp->modified, 1'600'000'000ull * 1'000'000'000ull);
  std::filesystem::create_symlink(home / "f", home / "link");
  // A link is followed, so it has the fingerprint of its target.
  EXPECT_EQ(qor::stamp::fingerprint(home / "link"), fp);
  EXPECT_FALSE(qor::stamp::fingerprint(home.path()));
  EXPECT_FALSE(qor::stamp::fingerprint(home / "missing"));
}

TEST(Stamp, StillValidOnlyWhenBothCopiesMatch) {
  const Fingerprint a{1, 100}, b{2, 200};
  const Stamp with{a, b, "1.0.0"}, without{std::nullopt, b, "1.0.0"};
  struct Case {
    const char* name;
    // The table holds references, so both stamps must outlive it.
    const Stamp& stamp;
    std::optional<Fingerprint> shipped, stable;
    bool valid;
  };
  // Absent matches only absent for the shipped copy: `without` is valid with no shipped copy but
  // not once one appears. The stable copy must exist and match in size and time, so 201 instead of
  // 200 is enough to fail.
  const Case cases[] = {
      {"both match", with, a, b, true},
      {"no shipped copy then or now", without, std::nullopt, b, true},
      {"stable copy gone", with, a, std::nullopt, false},
      {"stable copy changed size", with, a, Fingerprint{3, 200}, false},
      {"stable copy touched", with, a, Fingerprint{2, 201}, false},
      {"shipped copy changed", with, Fingerprint{1, 101}, b, false},
      {"shipped copy appeared", without, a, b, false},
      {"shipped copy vanished", with, std::nullopt, b, false},
  };
  for (const auto& c : cases) EXPECT_EQ(qor::stamp::still_valid(c.stamp, c.shipped, c.stable), c.valid) << c.name;
}

}  // namespace
