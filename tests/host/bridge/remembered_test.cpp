/*
 * Tests the reader of a saved overview, which returns the file's text unchanged or nothing at all.
 * Each test puts a file, folder or link at the path given by `location` and then reads it back. No
 * reason is given for a failure, so the tests check only that the result is empty.
 */
#include <gtest/gtest.h>

#include "bridge/remembered.hpp"
#include "fixture.hpp"

namespace {

using qor::testing::TempHome;
using qor::testing::write_file;

TEST(Remembered, ReadsTheSavedOverviewText) {
  TempHome home;
  // The three line feeds at the end show that the text is not trimmed.
  const std::string text = "{\"protocol\":11,\"ok\":true,\"data\":{\"agents\":[\"\xE4\xB8\xAD\"]}}\n\n\n";
  write_file(qor::remembered::location(home.path()), text);
  EXPECT_EQ(qor::remembered::overview(home.path()), text);
  EXPECT_EQ(qor::remembered::location(home.path()), home / "cache/desktop-overview.json");
}

TEST(Remembered, SizeLimitIsInclusive) {
  TempHome home;
  const auto file = qor::remembered::location(home.path());
  // The limit counts bytes: 4,194,304 are accepted and one more gives nothing.
  write_file(file, std::string(qor::remembered::size_limit, 'a'));
  auto at_limit = qor::remembered::overview(home.path());
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->size(), 4'194'304u);
  write_file(file, std::string(qor::remembered::size_limit + 1, 'a'));
  EXPECT_FALSE(qor::remembered::overview(home.path()));
}

TEST(Remembered, EveryProblemIsNothing) {
  TempHome home;
  const auto file = qor::remembered::location(home.path());
  EXPECT_FALSE(qor::remembered::overview(home.path())) << "no file";
  std::filesystem::create_directories(file);
  EXPECT_FALSE(qor::remembered::overview(home.path())) << "a folder in its place";
  // `remove` deletes a folder only when it is empty, as this one is.
  std::filesystem::remove(file);
  write_file(file, "{\"ok\":true}\xFF\n");
  EXPECT_FALSE(qor::remembered::overview(home.path())) << "invalid UTF-8";
  write_file(file, "secret", 0000);
  // Root can read a file whatever its mode, so the check would fail there.
  if (::geteuid() != 0) {
    EXPECT_FALSE(qor::remembered::overview(home.path())) << "unreadable";
  }
}

TEST(Remembered, FollowsALink) {
  TempHome home;
  write_file(home / "elsewhere.json", "{}");
  std::filesystem::create_directories(home / "cache");
  std::filesystem::create_symlink(home / "elsewhere.json", qor::remembered::location(home.path()));
  EXPECT_EQ(qor::remembered::overview(home.path()), "{}");
}

}  // namespace
