#pragma once
#include <string>

namespace qor::names {

struct Windows {
  std::string main;
  std::string popover;
};
struct Events {
  std::string changed;
  std::string line;
  std::string settings;
  std::string navigate;
  std::string popover_shown;
};
struct Commands {
  std::string remembered_overview;
};
struct Names {
  Windows windows;
  Events events;
  Commands commands;
};

// Read once from the embedded names.json; a malformed file is fatal ("names.json is malformed").
const Names& get();

// The embedded text, for the page bridge.
const std::string& text();

}  // namespace qor::names
