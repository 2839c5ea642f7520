#pragma once
class QWidget;

namespace qor::platform {

// Asks the window manager to show the window on every workspace. Call before each showing:
// managers drop the request when a window is hidden.
void all_workspaces(QWidget* w);

}  // namespace qor::platform
