/*
 * Parses a JSON text into a tree and serves dotted-key reads and edits on it through the Document
 * interface. Edits change the tree in place, and dump writes the whole of it anew, so the input's
 * spacing is not kept. Library exceptions from parsing become ParseError values with a line and
 * column.
 */
#include "conf_json.hpp"

namespace qor::dev::conf_json {

using conf::json;

namespace {

class JsonDoc final : public conf::Document {
 public:
  explicit JsonDoc(json root) : root_(std::move(root)) {}

  std::optional<json> get(std::string_view key) const override {
    const json* cur = &root_;
    for (const auto& seg : conf::split_key(key)) {
      if (!cur->is_object()) return std::nullopt;
      auto it = cur->find(seg);
      if (it == cur->end()) return std::nullopt;
      cur = &*it;
    }
    return *cur;
  }

  void set(std::string_view key, const json& value) override {
    auto segs = conf::split_key(key);
    json* cur = &root_;
    for (size_t i = 0; i + 1 < segs.size(); ++i) {
      json& next = (*cur)[segs[i]];
      // A value in the way is replaced by an object: with {"a":1}, setting a.b to 2 gives
      // {"a":{"b":2}}.
      if (!next.is_object()) next = json::object();
      cur = &next;
    }
    (*cur)[segs.back()] = value;
  }

  void erase(std::string_view key) override {
    auto segs = conf::split_key(key);
    erase_at(root_, segs, 0);
  }

  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  std::string dump() const override { return root_.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; }
  bool empty() const override { return root_.empty(); }

 private:
  // Removes the key and then any parent object that the removal left empty.
  static bool erase_at(json& node, const std::vector<std::string>& segs, size_t i) {
    if (!node.is_object()) return false;
    auto it = node.find(segs[i]);
    if (it == node.end()) return false;
    if (i + 1 == segs.size()) {
      node.erase(it);
      return true;
    }
    bool removed = erase_at(*it, segs, i + 1);
    // Testing removed keeps a parent that was already empty when the key was not found.
    if (removed && it->is_object() && it->empty()) node.erase(it);
    return removed;
  }

  json root_;
};

std::pair<int, int> line_col(std::string_view text, size_t byte) {
  int line = 1, col = 1;
  for (size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }
  return {line, col};
}

}  // namespace

conf::Parsed parse(std::string_view text) {
  try {
    json root = json::parse(text.begin(), text.end());
    if (!root.is_object()) return std::unexpected(conf::ParseError{1, 1, "the top level is not an object"});
    return std::make_unique<JsonDoc>(std::move(root));
  } catch (const json::parse_error& e) {
    std::string what = e.what();
    // Keep the reader's explanation, not the library's exception tag.
    if (auto pos = what.find("syntax error"); pos != std::string::npos) what = what.substr(pos);
    else if (auto br = what.find("] "); br != std::string::npos) what = what.substr(br + 2);
    // The library counts bytes from 1, while line_col wants an offset from 0.
    size_t at = e.byte > 0 ? e.byte - 1 : 0;
    auto [line, col] = line_col(text, at);
    return std::unexpected(conf::ParseError{line, col, what});
  } catch (const std::exception& e) {
    return std::unexpected(conf::ParseError{0, 0, e.what()});
  }
}

}  // namespace qor::dev::conf_json
