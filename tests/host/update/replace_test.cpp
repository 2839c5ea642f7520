/*
 * Checks that a new program is staged in the installed program's folder and takes its place only
 * on commit. A staged file is created, written in pieces and then committed, discarded or simply
 * dropped, and the tests compare the program's bytes and the number of folder entries afterwards.
 * The last two tests ask replaceable which paths may be updated at all.
 */
#include "update/replace.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support.hpp"

namespace {

using namespace qor::testing;
namespace rp = qor::replace;

// Counts the program too, so a result of 1 means that no staged file is left.
std::size_t entries(const fs::path& dir) {
  return std::size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(Replace, CommitPutsTheWholeFileInPlaceWithTheProgramsMode) {
  TempDir dir;
  fs::path program = dir / "qor-desktop";
  // The mode is not the helper's default of 0644, so the check at the end shows that it was taken
  // from the old program.
  write_file(program, "old program", 0750);
  auto staged = rp::Staged::create(program);
  ASSERT_TRUE(staged) << staged.error();
  // Being in the same folder keeps both files on one filesystem, where a rename can swap them.
  EXPECT_EQ(staged->path().parent_path(), dir.path());
  ASSERT_TRUE(staged->write("new "));
  ASSERT_TRUE(staged->write("program"));
  EXPECT_EQ(staged->size(), 11u);
  // Until the commit the installed program is untouched.
  EXPECT_EQ(read_file(program), "old program");
  auto ok = staged->commit();
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(read_file(program), "new program");
  struct stat st{};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(Replace, AnUncommittedFileLeavesNoTrace) {
  TempDir dir;
  fs::path program = dir / "qor-desktop";
  write_file(program, "old program", 0755);
  {
    // The staged file goes away when this object leaves the block without a commit.
    auto staged = rp::Staged::create(program);
    ASSERT_TRUE(staged);
    ASSERT_TRUE(staged->write("half"));
  }
  EXPECT_EQ(entries(dir.path()), 1u);
  auto staged = rp::Staged::create(program);
  ASSERT_TRUE(staged);
  ASSERT_TRUE(staged->write("whole"));
  ASSERT_TRUE(staged->finish());
  // Discarding also works after finish, and a commit after it must fail and leave the old program
  // alone.
  staged->discard();
  EXPECT_FALSE(staged->commit());
  EXPECT_EQ(read_file(program), "old program");
  EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(Replace, OwnProgramIsReplaceable) {
  TempDir dir;
  write_file(dir / "qor-desktop", "x", 0755);
  auto ok = rp::replaceable(dir / "qor-desktop");
  EXPECT_TRUE(ok) << (ok ? "" : ok.error());
  EXPECT_FALSE(rp::replaceable(dir / "missing"));
  EXPECT_FALSE(rp::replaceable(dir.path()));
}

// A program the package manager installed belongs to another user (as root) or to a folder this
// user cannot write (otherwise).
TEST(Replace, SystemInstalledProgramIsRefused) {
  TempDir dir;
  fs::path folder = dir / "usr-bin";
  fs::create_directories(folder);
  fs::path program = folder / "qor-desktop";
  write_file(program, "system program", 0755);
  // Root may write to a folder whatever its mode, so the refusal has to come from the file's owner
  // there. Other users cannot give files away with chown and lose write access to the folder
  // instead.
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(program.c_str(), 65534, 65534), 0);
  } else {
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  }
  // The result is kept and the folder made writable again before any assertion can end the test,
  // so that the folder can be removed.
  auto r = rp::replaceable(program);
  ::chmod(folder.c_str(), 0755);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("package manager"), std::string::npos) << r.error();
  EXPECT_EQ(read_file(program), "system program");
}

}  // namespace
