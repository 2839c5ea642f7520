#pragma once
// Showing a file in the user's file manager, selected. Each system has its own way; the caller
// only learns whether it worked.
#include <QString>
#include <expected>
#include <functional>
#include <string>

namespace qor::platform {

using Revealed = std::function<void(std::expected<void, std::string>)>;

// `path` is absolute. Answers on the event-loop thread, never blocking it. A missing file is an error;
// when the file manager cannot select the file, its folder is opened instead.
void reveal_file(const QString& path, Revealed done);

}  // namespace qor::platform
