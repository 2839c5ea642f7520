/*
 * Marks a window as belonging to every desktop by writing an X11 property over Qt's own
 * connection; without XCB support, or when Qt is not running on X11, it does nothing.
 */
#include "sticky.hpp"

#include <QGuiApplication>
#include <QWidget>

#if defined(QOR_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstring>
#endif

namespace qor::platform {

void all_workspaces(QWidget* w) {
#if defined(QOR_HAVE_XCB)
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* c = x11->connection();
  // winId() creates the native window when there is none yet, so this works before the first
  // showing.
  auto window = static_cast<xcb_window_t>(w->winId());
  const char* name = "_NET_WM_DESKTOP";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  if (!atom) return;
  // 0xFFFFFFFF: every desktop.
  uint32_t all = 0xFFFFFFFFu;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &all);
  xcb_flush(c);
  free(atom);
#else
  (void)w;
#endif
}

}  // namespace qor::platform
