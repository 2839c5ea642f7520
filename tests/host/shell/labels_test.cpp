/*
 * Checks how the interface language is picked. A tag means Chinese when its first part is zh,
 * whatever its case and surrounding blanks; a QOR_LANG that is not blank decides before the
 * system's language is considered, so zhx gives English even on a Chinese system.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "shell/labels.hpp"

using qor::labels::Language;

TEST(Labels, TagRule) {
  struct Case {
    const char* tag;
    Language want;
  } cases[] = {
      {" ZH_cn ", Language::chinese}, {"zh", Language::chinese},       {"zhx", Language::english},
      {"zh-Hans-CN", Language::chinese}, {"zh.UTF-8", Language::chinese}, {"zh@latin", Language::chinese},
      {"", Language::english},          {"en-US", Language::english},   {"z", Language::english},
      {"ZH", Language::chinese},
  };
  for (const auto& c : cases) EXPECT_EQ(qor::labels::language_of_tag(c.tag), c.want) << "tag '" << c.tag << "'";
}

TEST(Labels, EnvironmentBeforeSystem) {
  struct Case {
    const char* env;  // nullptr: unset
    const char* system;
    Language want;
  } cases[] = {
      {" ZH_cn ", "en-US", Language::chinese},
      {"zh", "en-US", Language::chinese},
      {"zhx", "zh-Hans-CN", Language::english},
      {"   ", "zh-Hans-CN", Language::chinese},  // blank falls back to the system
      {nullptr, "zh-Hans-CN", Language::chinese},
      {nullptr, "", Language::english},
  };
  for (const auto& c : cases) {
    // The environment outlives a round, so each case sets or removes the variable itself.
    if (c.env)
      setenv("QOR_LANG", c.env, 1);
    else
      unsetenv("QOR_LANG");
    std::string sys = c.system;
    EXPECT_EQ(qor::labels::system_language([&] { return sys; }), c.want) << (c.env ? c.env : "(unset)");
  }
  // Leaves no value behind for later tests in this process.
  unsetenv("QOR_LANG");
}
