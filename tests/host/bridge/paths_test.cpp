/*
 * Tests how the home folder is picked from `QOR_HOME` or the user's home, and how private folders
 * are created. The first test walks a table and changes the environment of the whole process, so
 * it unsets the variable again at its end. The second works in a temporary home and checks modes
 * and error text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "bridge/paths.hpp"
#include "fixture.hpp"

namespace {

namespace fs = std::filesystem;
using qor::testing::TempHome;

// Masks off the file type and keeps the permission, set-ID and sticky bits.
mode_t mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(Paths, QorHomeFromTheVariableOrTheUserHome) {
  struct Case {
    const char* variable;  // nullptr: unset
    std::optional<fs::path> user_home;
    std::optional<fs::path> home;  // absent: the error
  };
  // A set variable wins and is used as it stands, while the user's home gets `.qor` appended. An
  // empty variable counts as unset: "" with /home/u gives /home/u/.qor.
  const Case cases[] = {
      {"/srv/qor", "/home/u", fs::path("/srv/qor")},
      {"/srv/qor", std::nullopt, fs::path("/srv/qor")},
      {"", "/home/u", fs::path("/home/u/.qor")},
      {nullptr, "/home/u", fs::path("/home/u/.qor")},
      {nullptr, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.variable)
      ::setenv("QOR_HOME", c.variable, 1);
    else
      ::unsetenv("QOR_HOME");
    auto got = qor::paths::qor_home(c.user_home);
    if (c.home) {
      ASSERT_TRUE(got) << (c.variable ? c.variable : "unset");
      EXPECT_EQ(*got, *c.home);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), "QOR_HOME is not set and the home directory is unknown");
    }
  }
  ::unsetenv("QOR_HOME");
}

TEST(Paths, PrivateDirCreatesMissingParentsOwnerOnly) {
  TempHome home;
  const auto deep = home / "a/b/c";
  ASSERT_TRUE(qor::paths::ensure_private_dir(deep));
  for (const auto& p : {home / "a", home / "a/b", deep}) EXPECT_EQ(mode_of(p), 0700u) << p;
  EXPECT_TRUE(qor::paths::ensure_private_dir(deep)) << "an existing folder is fine";

  // A regular file in a parent's place makes creation fail, and the error names the whole
  // requested path.
  qor::testing::write_file(home / "file", "x");
  auto blocked = qor::paths::ensure_private_dir(home / "file/sub");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error(), "create " + (home / "file/sub").string() + ": Not a directory");
}

}  // namespace
