#pragma once
// The one place that names the platform the program was built for, and the choices that follow
// from it. Everything that differs between systems asks here instead of testing macros itself.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qor::os {

enum class Platform { macos, windows, linux };

#if defined(__APPLE__)
inline constexpr Platform current = Platform::macos;
#elif defined(_WIN32)
inline constexpr Platform current = Platform::windows;
#else
inline constexpr Platform current = Platform::linux;
#endif

// The word the page is told: "macos", "windows" or "linux".
std::string_view name(Platform p);

// Whether the system shows a parentless menu bar itself (the global menu). Where it does not, the
// menu's commands are bound in the main window so their shortcuts still work.
bool global_menu_bar(Platform p);

// Whether "Hide Others" and "Show All" mean anything: only a system that hides whole applications.
bool hides_applications(Platform p);

// Reads an environment variable; nullopt when unset.
using Env = std::function<std::optional<std::string>(std::string_view)>;

// The process's own environment.
std::optional<std::string> process_env(std::string_view name);

// The window-system backend to ask Qt for before it starts, or nullopt to leave Qt's own choice.
// In a Wayland session the popover cannot be placed under the tray icon (a Wayland client may not
// position its windows), so the X11 backend is chosen through XWayland when there is one and the
// user has not chosen a backend.
std::optional<std::string> window_backend(Platform p, const Env& env);

// Whether the windows are drawn in software instead of through the system's graphics library.
// Without a graphics device (a virtual machine, a remote or headless display) that library draws
// on the processor too, and every frame the page's engine has already drawn is uploaded to it and
// drawn again; with the engine's own graphics switched off (--disable-gpu) the upload is all it
// adds. Drawn in software, the program starts about 40 ms sooner and weighs about 30 MiB less.
// A Qt Quick backend the user chose wins; other systems keep Qt's own choice.
bool software_drawing(Platform p, const Env& env, bool graphics_device);

// Whether the system has a graphics device the program could draw with (on Linux, a DRM node).
bool graphics_device();

// Hands memory freed after start-up back to the system. The GNU allocator keeps freed pages of its
// main heap for reuse; start-up (two pages, fonts, the first answers) leaves a lot of them behind.
void release_free_memory();

// Keeps the allocator handing freed memory back to the system. The GNU allocator raises the size
// from which it maps a block on its own to the largest block freed so far (a window-sized image:
// 2.8 MiB for the main window), and its heaps' trim size to twice that, so blocks that size and
// less then come from its heaps and up to twice as much stays free at the top of each thread's
// heap, where release_free_memory does not reach. Here blocks of a megabyte or more are always
// mapped on their own. Called before any thread starts.
void keep_heaps_trimmed();

// Lets the system take back the pages of constant data mapped from the program's file once they
// have been read, such as an embedded page file after it was served: they count against the
// program for as long as they stay mapped, and come back from the file cache if read again. Only
// pages wholly inside the range are given back.
void release_read_pages(const void* data, std::size_t size);

}  // namespace qor::os
