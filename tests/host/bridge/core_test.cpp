/*
 * Checks how Core picks between the copy of the tool shipped with the app and the stable copy in
 * the tool home, and how it remembers that choice. Each test builds throwaway shell scripts as the
 * two copies, runs Core::stable() and looks at the result, the files on disk and the stamp. The
 * scripts append a line to a shared file whenever they answer --version, so the tests can tell a
 * fresh check from a remembered one. The last two tests cover reading a version out of the tool's
 * output and which files can be probed at all.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "bridge/core.hpp"
#include "bridge/stamp.hpp"
#include "fixture.hpp"
#include "shell/log.hpp"

namespace {

namespace fs = std::filesystem;
using qor::Core;
using qor::Stable;
using qor::testing::count_lines;
using qor::testing::read_file;
using qor::testing::TempHome;
using qor::testing::tool;

// The folder layout of one test. `home` must stay the first member, because the other paths are
// built from it during initialisation.
struct Homes {
  TempHome home;
  fs::path shipped = home / "bundle/resources/qor";
  fs::path stable = home / "app/qor";
  fs::path probes = home / "probes";

  // Writes the shipped script. `prefix` is shell code put ahead of the --version branch, so it
  // affects probes as well as normal runs.
  void ship(const std::string& version, const std::string& tag = "", const std::string& prefix = "") {
    tool(shipped, version, "echo ran", probes, tag);
    // The first 10 characters are the shebang line "#!/bin/sh" with its newline; they are cut off
    // and written again so that the prefix lands right after them.
    if (!prefix.empty()) qor::testing::write_file(shipped, "#!/bin/sh\n" + prefix + read_file(shipped).substr(10), 0755);
  }
  void place(const std::string& version, const std::string& tag = "") { tool(stable, version, "echo ran", probes, tag); }
  std::size_t probe_count() const { return count_lines(probes); }
  // Names of temporary copies still lying next to the stable copy. The iterator throws when that
  // folder does not exist, so call this only once something has been placed or installed there.
  std::vector<std::string> staged_leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(stable.parent_path()))
      if (e.path().filename().string().starts_with(".staged.")) out.push_back(e.path().filename());
    return out;
  }
};

// Permission bits without the file type. A path that cannot be read gives 0, since `st` starts
// zeroed.
mode_t mode_of(const fs::path& p) {
  struct stat st{};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(Core, KeepOrInstallDecision) {
  struct Case {
    const char* name;
    std::optional<std::string> shipped;  // version, absent for no shipped copy
    std::string shipped_tag;
    std::optional<std::string> stable;
    std::string stable_tag;
    Stable::Action action;
    std::string version;
  };
  // Versions compare by number, so 1.10.0 is above 1.2.0. When they are equal the bytes decide:
  // tags "a" and "b" give different scripts and force an install. Build metadata takes no part and
  // is dropped from the reported version, so 1.2.0+7 is expected as 1.2.0.
  const Case cases[] = {
      {"no stable copy yet", "1.2.0", "", std::nullopt, "", Stable::Action::installed, "1.2.0"},
      {"newer shipped copy", "1.3.0", "", "1.2.0", "", Stable::Action::installed, "1.3.0"},
      {"tool updated itself past the shipped copy", "1.2.0", "", "1.10.0", "", Stable::Action::kept, "1.10.0"},
      {"release beats its pre-release", "2.0.0", "", "2.0.0-rc.1", "", Stable::Action::installed, "2.0.0"},
      {"equal versions, same bytes", "1.2.0", "a", "1.2.0", "a", Stable::Action::kept, "1.2.0"},
      {"equal versions, rebuilt tool", "1.2.0", "a", "1.2.0", "b", Stable::Action::installed, "1.2.0"},
      {"equal apart from build metadata, rebuilt", "1.2.0+7", "a", "1.2.0+8", "b", Stable::Action::installed, "1.2.0"},
      {"no shipped copy", std::nullopt, "", "1.2.0", "", Stable::Action::kept, "1.2.0"},
  };
  for (const auto& c : cases) {
    // A new home for each case, so no stamp or copy from the previous one can influence the
    // decision.
    Homes s;
    if (c.shipped) s.ship(*c.shipped, c.shipped_tag);
    if (c.stable) s.place(*c.stable, c.stable_tag);
    Core core(s.home.path(), c.shipped ? std::optional(s.shipped) : std::nullopt);
    auto got = core.stable();
    ASSERT_TRUE(got) << c.name << ": " << got.error();
    EXPECT_EQ(got->action, c.action) << c.name;
    EXPECT_EQ(got->version, c.version) << c.name;
    EXPECT_EQ(got->path, s.stable) << c.name;
    if (c.action == Stable::Action::installed) {
      EXPECT_EQ(read_file(s.stable), read_file(s.shipped)) << c.name;
      EXPECT_EQ(mode_of(s.stable), 0755u) << c.name;
      EXPECT_TRUE(s.staged_leftovers().empty()) << c.name;
    }
    // The stamp is written for kept copies too. It holds the fingerprints of both files as they
    // are after the decision, with none for the shipped copy when there is none.
    auto st = qor::stamp::read(s.home.path());
    ASSERT_TRUE(st) << c.name;
    EXPECT_EQ(st->version, c.version) << c.name;
    EXPECT_EQ(st->installed, qor::stamp::fingerprint(s.stable)) << c.name;
    EXPECT_EQ(st->bundled, c.shipped ? qor::stamp::fingerprint(s.shipped) : std::nullopt) << c.name;
  }
}

TEST(Core, InstallCreatesAPrivateStableFolder) {
  Homes s;
  s.ship("1.0.0");
  Core core(s.home.path(), s.shipped);
  ASSERT_TRUE(core.stable());
  EXPECT_EQ(mode_of(s.home / "app"), 0700u);
}

// Comparing 1.0.0 with 2.0.0 takes one run of each script, hence two probe lines. The second Core
// starts with no result in memory, so an unchanged count shows that it relied on the stamp on
// disk.
TEST(Core, KeptNewerStableIsStampedSoTheNextStartProbesNothing) {
  Homes s;
  s.ship("1.0.0");
  s.place("2.0.0");
  {
    Core first(s.home.path(), s.shipped);
    auto got = first.stable();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->action, Stable::Action::kept);
    EXPECT_EQ(s.probe_count(), 2u);
  }
  Core next(s.home.path(), s.shipped);
  auto again = next.stable();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->version, "2.0.0");
  EXPECT_EQ(again->action, Stable::Action::kept);
  EXPECT_EQ(s.probe_count(), 2u) << "the stamp should have spared the probes";
}

TEST(Core, NewerShippedCopyAfterAnAppUpdateDefeatsTheStamp) {
  Homes s;
  s.ship("1.0.0");
  {
    Core first(s.home.path(), s.shipped);
    ASSERT_TRUE(first.stable());
  }
  // Both version texts have the same length, so the tag is what makes the new script differ in
  // size from the stamped one.
  s.ship("1.1.0", "a longer build tag changes the size");
  Core next(s.home.path(), s.shipped);
  auto got = next.stable();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->action, Stable::Action::installed);
  EXPECT_EQ(got->version, "1.1.0");
}

// There are two memories: the result inside Core and the stamp on disk. invalidate() clears both,
// so the next call probes again, while forget() removes only the stamp and leaves the result in
// Core usable.
TEST(Core, ResultIsCachedUntilInvalidated) {
  Homes s;
  s.ship("1.0.0");
  Core core(s.home.path(), s.shipped);
  ASSERT_TRUE(core.stable());
  ASSERT_TRUE(qor::stamp::read(s.home.path()));

  core.invalidate("test");
  EXPECT_FALSE(qor::stamp::read(s.home.path()));
  const auto probes = s.probe_count();
  ASSERT_TRUE(core.stable());
  EXPECT_GT(s.probe_count(), probes) << "an invalidated check starts from the beginning";
  ASSERT_TRUE(qor::stamp::read(s.home.path()));

  const auto checked = s.probe_count();
  qor::stamp::forget(s.home.path());
  ASSERT_TRUE(core.stable());
  EXPECT_EQ(s.probe_count(), checked) << "a cached result needs no probe";
}

// The prefix exits with 9 before the script can print a version. The shipped 1.0.0 is therefore
// ignored and the older 0.9.0 stays.
TEST(Core, ShippedCopyThatFailsItsProbeCountsAsAbsent) {
  Homes s;
  s.ship("1.0.0", "", "exit 9\n");
  s.place("0.9.0");
  {
    Core core(s.home.path(), s.shipped);
    auto got = core.stable();
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->action, Stable::Action::kept);
    EXPECT_EQ(got->version, "0.9.0");
  }
  fs::remove(s.stable);
  // With the stamp gone as well, the second Core has no earlier result to lean on and must report
  // that neither copy runs.
  qor::stamp::forget(s.home.path());
  Core core(s.home.path(), s.shipped);
  auto got = core.stable();
  ASSERT_FALSE(got);
  // The text between the parentheses says why the shipped copy was rejected; the test leaves its
  // wording open.
  EXPECT_TRUE(got.error().starts_with("no runnable qor: the app bundles none (")) << got.error();
  EXPECT_TRUE(got.error().ends_with(") and " + s.stable.string() + " is missing or broken")) << got.error();
}

TEST(Core, StableCopyWithoutAVersionIsReplaced) {
  Homes s;
  s.ship("1.0.0");
  // This script exits cleanly but prints no version for any argument, so a clean exit alone is not
  // enough to keep a copy.
  qor::testing::script(s.stable, "echo 'qor unknown'");
  Core core(s.home.path(), s.shipped);
  auto got = core.stable();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->action, Stable::Action::installed);
}

// The new copy is tried under its temporary name before it takes the stable place. The script
// looks at its own path in $0 and exits with 1 there, so the check fails while the old copy is
// still untouched.
TEST(Core, StagedCopyThatCannotRunLeavesTheOldStableCopy) {
  Homes s;
  // Runs where it is shipped, but not once copied into the stable folder.
  s.ship("2.0.0", "", "case \"$0\" in *.staged.*) exit 1;; esac\n");
  s.place("1.0.0");
  const std::string before = read_file(s.stable);
  Core core(s.home.path(), s.shipped);
  auto got = core.stable();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "staged copy does not run as 2.0.0 (got nothing)");
  EXPECT_TRUE(s.staged_leftovers().empty());
  EXPECT_EQ(read_file(s.stable), before);
  // A failure is not cached: the next call checks again.
  const auto probes = s.probe_count();
  EXPECT_FALSE(core.stable());
  EXPECT_GT(s.probe_count(), probes);
}

TEST(Core, NothingRunnableAtAll) {
  Homes s;
  Core core(s.home.path(), std::nullopt);
  auto got = core.stable();
  ASSERT_FALSE(got);
  EXPECT_TRUE(got.error().starts_with("no runnable qor: the app bundles none")) << got.error();
}

TEST(Core, LogsEnsureAndInvalidate) {
  qor::log::init(qor::testing::log_home());
  Homes s;
  s.ship("1.0.0");
  Core core(s.home.path(), s.shipped);
  ASSERT_TRUE(core.stable());
  // The reason and the "elsewhere" home below both contain this test's folder, which is how their
  // records are found again in the shared log.
  core.invalidate("reason " + s.home.path().string());
  Core broken(s.home.path() / "elsewhere", std::nullopt);
  ASSERT_FALSE(broken.stable());

  std::vector<nlohmann::ordered_json> mine;
  std::istringstream in(read_file(qor::log::file()));
  for (std::string l; std::getline(in, l);)
    if (l.find(s.home.path().string()) != std::string::npos) mine.push_back(nlohmann::ordered_json::parse(l));
  ASSERT_EQ(mine.size(), 3u);
  EXPECT_EQ(mine[0]["what"], "core.ensure");
  EXPECT_EQ(mine[0]["result"], "ok");
  // Comparing the dumped text also pins the order of the keys.
  EXPECT_EQ(mine[0]["detail"].dump(),
            nlohmann::ordered_json({{"path", s.stable.string()}, {"version", "1.0.0"}, {"action", "installed"}}).dump());
  EXPECT_EQ(mine[1]["what"], "core.invalidate");
  EXPECT_EQ(mine[1]["detail"], nlohmann::json({{"reason", "reason " + s.home.path().string()}}));
  EXPECT_EQ(mine[2]["what"], "core.ensure");
  EXPECT_EQ(mine[2]["result"], "fail");
  EXPECT_EQ(mine[2]["detail"]["bundled"], nullptr);
  EXPECT_EQ(mine[2]["detail"]["home"], (s.home.path() / "elsewhere").string());
  EXPECT_TRUE(mine[2]["detail"]["error"].get<std::string>().starts_with("no runnable qor"));
}

TEST(Probe, VersionFromOutput) {
  struct Case {
    const char* out;
    const char* version;  // nullptr: nothing
  };
  // Blank lines, surrounding white space and leading "v" letters are skipped, and a pre-release
  // part is kept while build metadata is cut. "qor 2.0" has only two numbers and yields nothing,
  // even though a full version follows on the next line.
  const Case cases[] = {
      {"qor 2.0.1\n", "2.0.1"},
      {"v2.0.1", "2.0.1"},
      {"qor 2.0.1+build.7\n", "2.0.1"},
      {"\n  \r\n\tqor version vv2.0.1-beta.2 \r\nqor 9.9.9\n", "2.0.1-beta.2"},
      {"qor 2.0\nqor 3.0.0\n", nullptr},  // only the first non-blank line counts
      {"", nullptr},
      {"qor\n", nullptr},
  };
  for (const auto& c : cases) {
    auto v = qor::version_from_output(c.out);
    if (c.version == nullptr) {
      EXPECT_FALSE(v) << c.out;
    } else {
      ASSERT_TRUE(v) << c.out;
      EXPECT_EQ(v->text(), c.version) << c.out;
    }
  }
}

// The second script prints a proper version but exits with 1, so the exit code outweighs the
// output. The last call passes a folder, which exists but is not a regular file.
TEST(Probe, OnlyARegularFileThatExitsCleanly) {
  TempHome home;
  EXPECT_EQ(qor::probe(tool(home / "ok", "3.1.4"))->text(), "3.1.4");
  EXPECT_FALSE(qor::probe(qor::testing::script(home / "fails", "echo 'qor 3.1.4'; exit 1")));
  EXPECT_FALSE(qor::probe(home / "missing"));
  EXPECT_FALSE(qor::probe(home.path()));
}

}  // namespace
