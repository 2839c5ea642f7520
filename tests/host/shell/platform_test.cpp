// What the program does differently per platform: the backend choice and the application menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "shell/menus.hpp"
#include "shell/os.hpp"

using qor::menus::Command;
using qor::os::Platform;

namespace {

qor::os::Env env_of(std::map<std::string, std::string> vars) {
  return [vars](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

std::vector<Command> commands(Platform p) {
  std::vector<Command> all;
  for (const auto& sub : qor::menus::application_menu(p))
    for (const auto& item : sub.items) all.push_back(item.command);
  return all;
}

std::optional<qor::menus::Item> find(Platform p, Command c) {
  for (const auto& sub : qor::menus::application_menu(p))
    for (const auto& item : sub.items)
      if (item.command == c) return item;
  return std::nullopt;
}

}  // namespace

TEST(Platform, NamesThePlatformThePageIsTold) {
  EXPECT_EQ(qor::os::name(Platform::macos), "macos");
  EXPECT_EQ(qor::os::name(Platform::windows), "windows");
  EXPECT_EQ(qor::os::name(Platform::linux), "linux");
  EXPECT_EQ(qor::os::name(qor::os::current), "linux");  // the build these tests run in
}

TEST(Platform, WindowBackend) {
  struct Case {
    const char* what;
    Platform platform;
    std::map<std::string, std::string> env;
    std::optional<std::string> backend;
  } cases[] = {
      {"Wayland session with XWayland", Platform::linux, {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, "xcb"},
      {"Wayland socket alone marks the session", Platform::linux, {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}}, "xcb"},
      {"the user's own choice stands", Platform::linux,
       {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}}, std::nullopt},
      {"a blank choice is no choice", Platform::linux,
       {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "  "}}, "xcb"},
      {"no XWayland: Qt decides", Platform::linux, {{"XDG_SESSION_TYPE", "wayland"}}, std::nullopt},
      {"an empty DISPLAY is no XWayland", Platform::linux, {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ""}}, std::nullopt},
      {"an X11 session is left alone", Platform::linux, {{"XDG_SESSION_TYPE", "x11"}, {"DISPLAY", ":0"}}, std::nullopt},
      {"nothing set", Platform::linux, {}, std::nullopt},
      {"not on macOS", Platform::macos, {{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(qor::os::window_backend(c.platform, env_of(c.env)), c.backend) << c.what;
}

TEST(Platform, DrawsInSoftwareWithoutAGraphicsDeviceOrWithTheEnginesGraphicsOff) {
  struct Case {
    const char* what;
    Platform platform;
    std::map<std::string, std::string> env;
    bool device;
    bool software;
  } cases[] = {
      {"no graphics device", Platform::linux, {}, false, true},
      {"a graphics device", Platform::linux, {}, true, false},
      {"engine graphics off", Platform::linux, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--foo --disable-gpu"}}, true, true},
      {"engine graphics off, first", Platform::linux, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu\t--foo"}}, true, true},
      {"a longer flag is another flag", Platform::linux, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu-compositing"}}, true, false},
      {"the user chose a backend", Platform::linux, {{"QT_QUICK_BACKEND", "rhi"}}, false, false},
      {"the user chose a graphics library", Platform::linux, {{"QSG_RHI_BACKEND", "opengl"}}, false, false},
      {"an empty choice is none", Platform::linux, {{"QT_QUICK_BACKEND", " "}}, false, true},
      {"macOS keeps Qt's choice", Platform::macos, {}, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(qor::os::software_drawing(c.platform, env_of(c.env), c.device), c.software) << c.what;
}

TEST(Platform, LinuxMenuLeavesOutWhatDoesNothingThere) {
  auto linux = commands(Platform::linux);
  EXPECT_EQ(std::count(linux.begin(), linux.end(), Command::hide_others), 0);
  EXPECT_EQ(std::count(linux.begin(), linux.end(), Command::show_all), 0);
  auto mac = commands(Platform::macos);
  EXPECT_EQ(std::count(mac.begin(), mac.end(), Command::hide_others), 1);
  EXPECT_EQ(std::count(mac.begin(), mac.end(), Command::show_all), 1);
  EXPECT_FALSE(qor::os::global_menu_bar(Platform::linux));
  EXPECT_TRUE(qor::os::global_menu_bar(Platform::macos));
}

TEST(Platform, MenuShortcutsAndWhichTheWindowBinds) {
  struct Case {
    Command command;
    const char* shortcut;
    bool bound;
  } cases[] = {
      {Command::settings, "Ctrl+,", true}, {Command::quit, "Ctrl+Q", true},     {Command::hide, "Ctrl+H", true},
      {Command::minimize, "Ctrl+M", true}, {Command::close_window, "Ctrl+W", true},
      // The web view handles its own editing keys; binding them in the window would take them from it.
      {Command::copy, "Ctrl+C", false},    {Command::paste, "Ctrl+V", false},   {Command::about, "", false},
  };
  for (const auto& c : cases) {
    auto item = find(Platform::linux, c.command);
    ASSERT_TRUE(item.has_value()) << qor::menus::label(c.command, qor::labels::Language::english);
    EXPECT_EQ(item->shortcut, c.shortcut) << qor::menus::label(c.command, qor::labels::Language::english);
    EXPECT_EQ(item->bound_in_window, c.bound) << qor::menus::label(c.command, qor::labels::Language::english);
  }
}

TEST(Platform, MenuTitlesAndLabelsInBothLanguages) {
  auto subs = qor::menus::application_menu(Platform::linux);
  ASSERT_EQ(subs.size(), 3u);
  EXPECT_EQ(subs[0].title_en, "QOR");
  EXPECT_EQ(subs[1].title_zh, "编辑");
  EXPECT_EQ(subs[2].title_en, "Window");
  EXPECT_EQ(qor::menus::label(Command::settings, qor::labels::Language::chinese), "设置…");
  EXPECT_EQ(qor::menus::label(Command::settings, qor::labels::Language::english), "Settings…");
  EXPECT_EQ(qor::menus::label(Command::close_window, qor::labels::Language::chinese), "关闭窗口");
}

#if defined(__linux__)
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

// Whether the page holding `at` is mapped into this process now (the present bit of pagemap).
bool mapped(const void* at) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const int fd = ::open("/proc/self/pagemap", O_RDONLY);
  if (fd < 0) return false;
  std::uint64_t entry = 0;
  const auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(at) / page * sizeof entry);
  const bool read = ::pread(fd, &entry, sizeof entry, offset) == static_cast<ssize_t>(sizeof entry);
  ::close(fd);
  return read && ((entry >> 63) & 1);
}

}  // namespace

// Served page files are constant data mapped from the program's file: giving their pages back
// must leave the bytes as they were and only drop the pages wholly inside the range.
TEST(ReleaseReadPages, DropsWholePagesOfAReadOnlyMappingAndKeepsItsBytes) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const auto path = std::filesystem::temp_directory_path() / ("qor-pages-" + std::to_string(::getpid()));
  {
    std::ofstream out(path, std::ios::binary);
    for (long i = 0; i < 4 * page; ++i) out.put(static_cast<char>(i * 7 % 251));
  }
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* at = ::mmap(nullptr, 4 * page, PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  std::filesystem::remove(path);
  ASSERT_NE(at, MAP_FAILED);
  const auto* bytes = static_cast<const unsigned char*>(at);
  long sum = 0;
  for (long i = 0; i < 4 * page; ++i) sum += bytes[i];
  for (long p = 0; p < 4; ++p) ASSERT_TRUE(mapped(bytes + p * page)) << p;

  // From the middle of the first page to the middle of the last: pages 1 and 2 go, 0 and 3 stay.
  qor::os::release_read_pages(bytes + page / 2, 3 * page);
  EXPECT_TRUE(mapped(bytes));
  EXPECT_FALSE(mapped(bytes + page));
  EXPECT_FALSE(mapped(bytes + 2 * page));
  EXPECT_TRUE(mapped(bytes + 3 * page));

  long again = 0;
  for (long i = 0; i < 4 * page; ++i) {
    EXPECT_EQ(bytes[i], static_cast<unsigned char>(i * 7 % 251)) << i;
    again += bytes[i];
  }
  EXPECT_EQ(again, sum);
  // Less than a page, and nothing at all, are left alone.
  qor::os::release_read_pages(bytes + 1, page - 2);
  qor::os::release_read_pages(nullptr, 4 * page);
  EXPECT_TRUE(mapped(bytes));
  ::munmap(at, 4 * page);
}
#endif

#if defined(__GLIBC__)
#include <malloc.h>

#include <cstdlib>

namespace {
// Seen from outside, so the compiler keeps every allocation below.
void* volatile kept;
void* allocate(std::size_t size) {
  void* block = std::malloc(size);
  kept = block;
  return block;
}
}  // namespace

// Once a large block has been freed, the GNU allocator would serve the next ones from its heaps and
// keep them there when freed; the program keeps them mapped on their own, so freeing one hands it
// back at once. (Sizes larger than any free space earlier tests may have left in the heap.)
TEST(KeepHeapsTrimmed, LargeBlocksAreMappedOnTheirOwnAfterALargerOneWasFreed) {
  qor::os::keep_heaps_trimmed();
  std::free(allocate(30 << 20));
  const auto before = ::mallinfo2().hblkhd;
  void* block = allocate(24 << 20);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(::mallinfo2().hblkhd, before + (24 << 20));
  std::free(block);
  EXPECT_EQ(::mallinfo2().hblkhd, before);
}
#endif
