/*
 * Parses a YAML subset into a list of source lines and edits the document by rewriting those
 * lines, so that untouched text keeps its layout and comments. parse_lines walks the text once
 * with a stack of open keys and gives keys and list items a path and a value. YamlDoc answers
 * lookups by matching paths against that list. An edit changes raw text, then refresh parses the
 * whole dump again, because inserted lines carry only a kind and raw text. What the render
 * functions write must therefore be readable by the scalar readers above them.
 */
#include "conf_yaml.hpp"

#include "conf_common.hpp"

#include <algorithm>
#include <set>

namespace qor::dev::conf_yaml {

using conf::json;

namespace {

// One source line with what was parsed from it. Edits work on raw, and the other fields are
// rebuilt from it by the next parse. key_text keeps the key as it was spelled, quotes included, so
// that set can write it back unchanged.
struct Line {
  enum Kind { Blank, Comment, Marker, Entry, Item, Continuation } kind = Blank;
  std::string raw;
  int indent = 0;
  std::string key_text;
  std::vector<std::string> path;  // entry: its full path; item: the owning entry's path
  bool open = false;              // entry without an inline value: a block follows
  bool block_scalar = false;
  json value;                     // entry leaf value, or item value
  std::string comment;
};

// The column counts within the piece of text being read; parse_lines adds the offset of that piece
// to get the column in the line.
struct Error {
  std::string message;
  int column = 1;
};

std::string rstrip(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(0, e));
}

std::string strip(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return rstrip(s.substr(b));
}

// Accepts an optional sign followed by digits alone. A lone "-" has nothing after the sign and is
// refused, so it stays text.
bool is_int(const std::string& s) {
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i >= s.size()) return false;
  return std::all_of(s.begin() + static_cast<long>(i), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Wants at least one digit plus a dot or an exponent, which keeps it apart from is_int. "1.5" and
// "1e-5" pass, the sign after the e being skipped together with it. "1.2.3" fails at its second
// dot, so version numbers stay text.
bool is_float(const std::string& s) {
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  bool digit = false, dot = false, exp = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') digit = true;
    else if (c == '.' && !dot && !exp) dot = true;
    else if ((c == 'e' || c == 'E') && digit && !exp) {
      exp = true;
      if (i + 1 < s.size() && (s[i + 1] == '-' || s[i + 1] == '+')) ++i;
    } else return false;
  }
  return digit && (dot || exp);
}

// Gives an unquoted scalar its type by trying null, booleans, integers and floats in turn, with
// text as the last resort. Null and the booleans match in any letter case. A number that the
// conversion rejects as out of range stays text: 99999999999999999999 passes is_int but overflows
// stoll, so it comes back as a string.
json plain_scalar(const std::string& s) {
  std::string l = s;
  for (auto& c : l)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (s.empty() || l == "null" || s == "~") return nullptr;
  if (l == "true") return true;
  if (l == "false") return false;
  if (is_int(s)) {
    try {
      return std::stoll(s);
    } catch (...) {
      return s;
    }
  }
  if (is_float(s)) {
    try {
      return std::stod(s);
    } catch (...) {
      return s;
    }
  }
  return s;
}

// Reads a quoted scalar starting at s[i]; i ends after the closing quote.
std::expected<std::string, Error> quoted(std::string_view s, size_t& i) {
  char q = s[i++];
  std::string out;
  while (i < s.size()) {
    char c = s[i];
    // Single-quoted text has one escape, the doubled quote: 'it''s' reads as it's. A backslash in
    // it is an ordinary character.
    if (q == '\'' && c == '\'') {
      if (i + 1 < s.size() && s[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      ++i;
      return out;
    }
    if (q == '"' && c == '"') {
      ++i;
      return out;
    }
    if (q == '"' && c == '\\' && i + 1 < s.size()) {
      char e = s[i + 1];
      i += 2;
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        case '"': out += '"'; break;
        case '/': out += '/'; break;
        case '\\': out += '\\'; break;
        case 'u': {
          if (i + 4 > s.size()) return std::unexpected(Error{"bad unicode escape", int(i)});
          std::uint32_t cp = 0;
          for (int k = 0; k < 4; ++k) {
            char h = s[i + static_cast<size_t>(k)];
            int d = conf_common::hex_digit(h);
            if (d < 0) return std::unexpected(Error{"bad unicode escape", int(i)});
            cp = cp * 16 + static_cast<std::uint32_t>(d);
          }
          i += 4;
          conf_common::append_utf8(out, cp);
          break;
        }
        default: return std::unexpected(Error{std::string("bad escape \\") + e, int(i)});
      }
      continue;
    }
    out += c;
    ++i;
  }
  return std::unexpected(Error{"unterminated quoted text", int(i)});
}

// Reads one element of a flow list, or one side of a flow map entry. An empty element is null, and
// quoted text stays a string even if it looks like a number.
std::expected<json, Error> flow_scalar(std::string_view s) {
  std::string t = strip(s);
  if (t.empty()) return json(nullptr);
  if (t[0] == '"' || t[0] == '\'') {
    size_t i = 0;
    auto q = quoted(t, i);
    if (!q) return std::unexpected(q.error());
    if (!strip(std::string_view(t).substr(i)).empty()) return std::unexpected(Error{"unexpected text after quoted text"});
    return json(*q);
  }
  if (t[0] == '[' || t[0] == '{') return std::unexpected(Error{"nested flow collections are not supported"});
  return plain_scalar(t);
}

// Splits a one-line flow collection's inside at top-level commas.
std::expected<std::vector<std::string>, Error> flow_items(std::string_view inner) {
  std::vector<std::string> out;
  std::string cur;
  // Holds the quote character that is open, or 0 outside quotes. Commas count as separators only
  // at 0, so ["a, b", c] gives two items. The doubled quote of single-quoted text closes and
  // reopens at once, which leaves the state right.
  char q = 0;
  for (size_t i = 0; i < inner.size(); ++i) {
    char c = inner[i];
    if (q) {
      cur += c;
      if (c == q) q = 0;
      else if (c == '\\' && q == '"' && i + 1 < inner.size()) cur += inner[++i];
      continue;
    }
    if (c == '"' || c == '\'') q = c;
    if (c == ',') {
      out.push_back(cur);
      cur.clear();
      continue;
    }
    cur += c;
  }
  if (q) return std::unexpected(Error{"unterminated quoted text"});
  // The last item has no comma after it and is added here, while empty brackets add nothing. One
  // trailing comma is allowed: for "a, b," the empty third item is pushed and then popped by the
  // next line, which leaves two.
  if (!strip(cur).empty() || !out.empty()) out.push_back(cur);
  if (!out.empty() && strip(out.back()).empty()) out.pop_back();
  return out;
}

// The comment keeps its leading '#', so that set can append it to a rewritten line as it is.
struct Inline {
  json value;
  std::string comment;
};

// Reads the value part of a key or list item that fits on one line, along with the comment behind
// it. The first character picks the form: quoted, flow collection or plain. Empty text gives null
// with no comment.
std::expected<Inline, Error> inline_value(std::string_view rest) {
  std::string t = strip(rest);
  Inline r;
  if (t.empty()) return r;
  char c0 = t[0];
  if (c0 == '&' || c0 == '*' || c0 == '!') return std::unexpected(Error{"anchors, aliases and tags are not supported"});
  if (c0 == '"' || c0 == '\'') {
    size_t i = 0;
    auto q = quoted(t, i);
    if (!q) return std::unexpected(q.error());
    std::string after = strip(std::string_view(t).substr(i));
    if (!after.empty() && after[0] != '#') return std::unexpected(Error{"unexpected text after quoted text", int(i)});
    r.value = *q;
    r.comment = after;
    return r;
  }
  if (c0 == '[' || c0 == '{') {
    char close = c0 == '[' ? ']' : '}';
    char q = 0;
    size_t end = std::string::npos;
    // Looks for the closing bracket outside quotes, so ["]"] ends at the second bracket. Another
    // opening bracket on the way is refused, because values in a flow collection can only be
    // scalars.
    for (size_t i = 1; i < t.size(); ++i) {
      char c = t[i];
      if (q) {
        if (c == q) q = 0;
        continue;
      }
      if (c == '"' || c == '\'') q = c;
      else if (c == close) {
        end = i;
        break;
      } else if (c == '[' || c == '{') return std::unexpected(Error{"nested flow collections are not supported", int(i)});
    }
    if (end == std::string::npos) return std::unexpected(Error{std::string("missing '") + close + "'"});
    std::string after = strip(std::string_view(t).substr(end + 1));
    if (!after.empty() && after[0] != '#') return std::unexpected(Error{"unexpected text after the flow collection", int(end + 1)});
    r.comment = after;
    auto items = flow_items(std::string_view(t).substr(1, end - 1));
    if (!items) return std::unexpected(items.error());
    if (c0 == '[') {
      r.value = json::array();
      for (const auto& it : *items) {
        auto v = flow_scalar(it);
        if (!v) return std::unexpected(v.error());
        r.value.push_back(*v);
      }
    } else {
      r.value = json::object();
      for (const auto& it : *items) {
        auto colon = it.find(':');
        if (colon == std::string::npos) return std::unexpected(Error{"expected 'key: value' in a flow map"});
        auto k = flow_scalar(it.substr(0, colon));
        auto v = flow_scalar(it.substr(colon + 1));
        if (!k || !v) return std::unexpected(Error{"bad flow map entry"});
        // Keys of the document are strings, so a key that reads as a number, boolean or null is
        // turned back into text: {8080: x} is stored under "8080". When a key is repeated, the
        // last value wins.
        r.value[k->is_string() ? k->get<std::string>() : k->dump()] = *v;
      }
    }
    return r;
  }
  // plain scalar: a comment starts at " #"
  std::string val = t;
  // A '#' needs a space before it to start a comment, so "a#b" is a whole value while "a #b" is
  // the value a with a comment.
  if (auto hash = t.find(" #"); hash != std::string::npos) {
    val = rstrip(std::string_view(t).substr(0, hash));
    r.comment = strip(std::string_view(t).substr(hash));
  }
  if (val.find(": ") != std::string::npos) return std::unexpected(Error{"a value may not contain ': ' unquoted"});
  r.value = plain_scalar(val);
  return r;
}

// Tells whether a string can be written without quotes and still be read back as the same string.
// In a flow collection commas and brackets count as syntax too, so "a, b" is plain as a block
// value but needs quotes as a list item.
bool plain_safe(const std::string& s, bool in_flow) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
  if (std::string("-?:,[]{}#&*!|>'\"%@`").find(s.front()) != std::string::npos) return false;
  if (s.find(": ") != std::string::npos || s.find(" #") != std::string::npos) return false;
  for (unsigned char c : s)
    if (c < 0x20) return false;
  if (in_flow && s.find_first_of(",[]{}") != std::string::npos) return false;
  // Text that would be read as another type needs quotes. The string "8080" would come back as a
  // number and "true" as a boolean.
  json as = plain_scalar(s);
  return as.is_string();
}

std::string dquote(const std::string& s) {
  std::string out = "\"";
  // The loop must use unsigned char: with a signed char, UTF-8 bytes from 0x80 up would be
  // negative and fall under the test for control characters. As it stands they are copied through
  // unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Writes a value on one line: strings plain where plain_safe allows it, lists and objects in flow
// form. Elements are rendered with in_flow set, so separators inside them get quoted. Map keys go
// the same way, which puts quotes around a key such as "8080".
std::string render(const json& v, bool in_flow = false) {
  if (v.is_null()) return "null";
  if (v.is_string()) {
    auto s = v.get<std::string>();
    return plain_safe(s, in_flow) ? s : dquote(s);
  }
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number()) return v.dump();
  if (v.is_array()) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      out += render(v[i], true);
    }
    return out + "]";
  }
  std::string out = "{";
  bool first = true;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (!first) out += ", ";
    first = false;
    out += render(json(it.key()), true) + ": " + render(it.value(), true);
  }
  return out + "}";
}

// Stricter than plain_safe, but without its type check: parse_lines keeps block keys as text, so
// the key 8080 needs no quotes. An empty key, or one with a space or colon, is quoted.
std::string render_key(const std::string& k) {
  bool plain = !k.empty() && std::all_of(k.begin(), k.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '/' ||
           c == '.';
  });
  return plain ? k : dquote(k);
}

struct Parse {
  std::vector<Line> lines;
  bool final_newline = true;
};

// A key whose children are still being read. The first child fixes child_indent and children, and
// later ones must agree with both, so a block cannot mix keys with list items or change its
// indentation. Frames on the stack grow in indent from the root, which has -1 so that a key in the
// first column lies below it.
struct Frame {
  int indent;
  std::vector<std::string> path;
  int child_indent = -1;
  char children = 0;  // 'm' mapping, 's' list
  size_t line = 0;
};

std::expected<Parse, conf::ParseError> parse_lines(std::string_view text) {
  Parse p;
  // Empty text counts as ending in a newline, so a document built up from nothing gets one too.
  p.final_newline = text.empty() || text.back() == '\n';
  auto raw = conf_common::split_lines(text);
  std::vector<Frame> stack{{-1, {}, -1, 0, 0}};
  // Holds full paths, so the same name may occur under different parents but not twice under one.
  std::set<std::vector<std::string>> seen;
  // A literal or folded block being collected. entry is an index into p.lines, not a pointer,
  // because the vector may move its elements as it grows.
  struct Block {
    size_t entry;
    int parent_indent;
    int content_indent = -1;
    bool folded;
    std::vector<std::string> text;
  };
  std::optional<Block> block;
  auto finish_block = [&] {
    if (!block) return;
    while (!block->text.empty() && block->text.back().empty()) block->text.pop_back();
    std::string joined;
    for (size_t i = 0; i < block->text.size(); ++i) {
      // Two neighbouring non-empty lines of a folded block join with a space: "a" and "b" give "a
      // b". Elsewhere, and throughout a literal block, the line break is kept.
      if (i) joined += block->folded && !block->text[i].empty() && !block->text[i - 1].empty() ? " " : "\n";
      joined += block->text[i];
    }
    if (!block->text.empty()) joined += "\n";
    p.lines[block->entry].value = joined;
    block.reset();
  };
  for (size_t n = 0; n < raw.size(); ++n) {
    std::string_view r = raw[n];
    if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
    int lineno = static_cast<int>(n) + 1;
    auto err = [&](const Error& e, int base) { return std::unexpected(conf::ParseError{lineno, base + e.column, e.message}); };
    Line line;
    line.raw = std::string(raw[n]);
    size_t ind = 0;
    while (ind < r.size() && r[ind] == ' ') ++ind;
    line.indent = static_cast<int>(ind);
    std::string_view content = r.substr(ind);
    // This test comes before the other kinds, so a '#' or "- " inside block text is text and not a
    // comment or an item. The block ends at the first non-blank line that is indented no deeper
    // than its key, and that line is then parsed as usual.
    if (block) {
      if (strip(content).empty() || line.indent > block->parent_indent) {
        line.kind = Line::Continuation;
        if (strip(content).empty()) {
          block->text.emplace_back();
        } else {
          if (block->content_indent < 0) block->content_indent = line.indent;
          // The first non-blank line sets how much indentation is removed. With 4 there, a line
          // indented by 6 keeps 2 spaces, and one indented by 3 loses just its 3, so no text is
          // cut off.
          int cut = std::min(line.indent, block->content_indent);
          block->text.emplace_back(r.substr(static_cast<size_t>(cut)));
        }
        p.lines.push_back(std::move(line));
        continue;
      }
      finish_block();
    }
    if (!content.empty() && content[0] == '\t')
      return std::unexpected(conf::ParseError{lineno, line.indent + 1, "tabs are not allowed in indentation"});
    if (strip(content).empty()) {
      line.kind = Line::Blank;
    } else if (content[0] == '#') {
      line.kind = Line::Comment;
    } else if (ind == 0 && (content == "---" || content.rfind("--- ", 0) == 0 || content == "...")) {
      line.kind = Line::Marker;
    } else if (content[0] == '-' && (content.size() == 1 || content[1] == ' ')) {
      while (stack.size() > 1 && stack.back().indent > line.indent) stack.pop_back();
      Frame& owner = stack.back();
      // A list may stand in the same column as its key, as "key:" with "- a" right below it. The
      // root frame cannot own items, so an item with no open key above it is refused.
      bool compact_ok = owner.indent == line.indent && stack.size() > 1;
      if (owner.indent > line.indent || (owner.indent == line.indent && !compact_ok) || stack.size() == 1)
        return std::unexpected(conf::ParseError{lineno, line.indent + 1, "a list item where a key was expected"});
      if (owner.children == 'm') return std::unexpected(conf::ParseError{lineno, line.indent + 1, "a list item among keys"});
      if (owner.child_indent >= 0 && owner.child_indent != line.indent)
        return std::unexpected(conf::ParseError{lineno, line.indent + 1, "list items are not aligned"});
      owner.children = 's';
      owner.child_indent = line.indent;
      std::string_view rest = content.substr(1);
      std::string item = strip(rest);
      // Catches "- name: x", "- name:" and "- - x" before inline_value can take them for plain
      // text. Quoted and bracketed items are left to inline_value.
      if (!item.empty() && item[0] != '"' && item[0] != '\'' && item[0] != '[' && item[0] != '{' &&
          (item.find(": ") != std::string::npos || item.back() == ':' || item.rfind("- ", 0) == 0))
        return std::unexpected(conf::ParseError{lineno, line.indent + 3, "mappings inside lists are not supported"});
      auto v = inline_value(rest);
      if (!v) return err(v.error(), line.indent + 2);
      line.kind = Line::Item;
      line.path = owner.path;
      line.value = v->value;
      line.comment = v->comment;
    } else {
      std::string key;
      size_t after = 0;
      if (content[0] == '"' || content[0] == '\'') {
        size_t i = 0;
        auto q = quoted(content, i);
        if (!q) return err(q.error(), line.indent);
        while (i < content.size() && content[i] == ' ') ++i;
        if (i >= content.size() || content[i] != ':') return std::unexpected(conf::ParseError{lineno, line.indent + int(i) + 1, "expected ':' after the key"});
        key = *q;
        after = i + 1;
      } else {
        if (std::string("[]{}&*!|>%@`,?").find(content[0]) != std::string::npos)
          return std::unexpected(conf::ParseError{lineno, line.indent + 1, "expected 'key: value'"});
        size_t colon = std::string_view::npos;
        for (size_t i = 0; i < content.size(); ++i) {
          if (content[i] == ':' && (i + 1 == content.size() || content[i + 1] == ' ')) {
            colon = i;
            break;
          }
          if (content[i] == '#' && i > 0 && content[i - 1] == ' ') break;
        }
        if (colon == std::string_view::npos) return std::unexpected(conf::ParseError{lineno, line.indent + 1, "expected 'key: value'"});
        key = rstrip(content.substr(0, colon));
        after = colon + 1;
      }
      // after points behind the colon, so this copies the key as written, quotes included and
      // without the colon.
      line.key_text = std::string(content.substr(0, after - 1));
      while (!line.key_text.empty() && line.key_text.back() == ' ') line.key_text.pop_back();
      while (stack.size() > 1 && stack.back().indent >= line.indent) stack.pop_back();
      Frame& parent = stack.back();
      // The pops above removed siblings and deeper keys, so the top frame is the nearest open key
      // with a smaller indent.
      if (parent.children == 's') return std::unexpected(conf::ParseError{lineno, line.indent + 1, "a key among list items"});
      // With "b" at indent 2 under "a", a following "c" at 3 is refused here. Root keys follow the
      // same rule and share one column.
      if (parent.child_indent >= 0 && parent.child_indent != line.indent)
        return std::unexpected(conf::ParseError{lineno, line.indent + 1, "unexpected indentation"});
      parent.child_indent = line.indent;
      parent.children = 'm';
      line.kind = Line::Entry;
      line.path = parent.path;
      line.path.push_back(key);
      // Two entries with one path would make find, which returns the first match, hide the second.
      if (!seen.insert(line.path).second)
        return std::unexpected(conf::ParseError{lineno, line.indent + 1, "key '" + key + "' defined twice"});
      std::string rest = strip(content.substr(after));
      if (rest.empty() || rest[0] == '#') {
        line.open = true;
        line.comment = rest;
        // Only an entry without a value can own deeper lines. Anything indented below a scalar
        // therefore fails the alignment test of the parent.
        stack.push_back(Frame{line.indent, line.path, -1, 0, p.lines.size()});
      } else if (rest[0] == '|' || rest[0] == '>') {
        line.block_scalar = true;
        line.value = "";
        // The line is pushed at the end of this pass, so the current size is its index. Its value
        // stays an empty string until finish_block fills it in.
        block = Block{p.lines.size(), line.indent, -1, rest[0] == '>', {}};
      } else {
        auto v = inline_value(content.substr(after));
        if (!v) return err(v.error(), line.indent + int(after));
        line.value = v->value;
        line.comment = v->comment;
      }
    }
    p.lines.push_back(std::move(line));
  }
  finish_block();
  return p;
}

class YamlDoc final : public conf::Document {
 public:
  explicit YamlDoc(Parse p) : p_(std::move(p)) {}

  // Looks for an entry with the exact path first. Failing that, the key may live inside a flow
  // map, which has no line of its own, so shorter prefixes are tried from the longest down.
  std::optional<json> get(std::string_view key) const override {
    auto segs = conf::split_key(key);
    if (auto i = find(segs)) return value_at(*i);
    // inside a one-line flow map
    for (size_t k = segs.size() - 1; k >= 1; --k) {
      auto a = find(std::vector<std::string>(segs.begin(), segs.begin() + static_cast<long>(k)));
      if (!a) continue;
      // An open entry has its children on lines of their own, and the exact search has already
      // missed, so the key does not exist.
      if (p_.lines[*a].open) return std::nullopt;
      // Passes k as the number of leading segments already matched; the rest of the key is looked
      // up in the stored value.
      return conf_common::value_under(p_.lines[*a].value, segs, k);
    }
    return std::nullopt;
  }

  // Rewrites the line of an existing key. Otherwise it finds the deepest parent that exists and
  // adds the missing levels below it. A parent that holds an inline value is first turned into a
  // block, after which the call starts over.
  void set(std::string_view key, const json& v) override {
    auto segs = conf::split_key(key);
    if (auto i = find(segs)) {
      size_t end = block_end(*i);
      Line& l = p_.lines[*i];
      // Indentation, key spelling and comment survive and only the value changes: "  port: 80 #
      // web" set to 90 becomes "  port: 90 # web".
      l.raw = std::string(static_cast<size_t>(l.indent), ' ') + l.key_text + ": " + render(v) + (l.comment.empty() ? "" : " " + l.comment);
      // Lines that belonged to the old value must go, or they would hang below a key that now has
      // an inline value. end was taken before the rewrite for this reason.
      p_.lines.erase(p_.lines.begin() + static_cast<long>(*i) + 1, p_.lines.begin() + static_cast<long>(end));
      refresh();
      return;
    }
    size_t have = 0;
    std::optional<size_t> anc;
    // split_key returns at least one segment, so the subtraction cannot wrap. have ends up as the
    // number of segments that already exist.
    for (size_t k = segs.size() - 1; k >= 1; --k) {
      if (auto a = find(std::vector<std::string>(segs.begin(), segs.begin() + static_cast<long>(k)))) {
        anc = a;
        have = k;
        break;
      }
    }
    size_t at;
    int indent;
    if (anc) {
      Line& a = p_.lines[*anc];
      size_t end = block_end(*anc);
      if (!a.open) {
        // A scalar becomes a mapping to hold the new key; a flow map keeps its entries as
        // block lines under it.
        json keep = a.value.is_object() ? a.value : json::object();
        int child = a.indent + 2;
        // "a: {x: 1}" becomes "a:" with "x: 1" on a line below it. A scalar value is dropped.
        a.raw = std::string(static_cast<size_t>(a.indent), ' ') + a.key_text + ":";
        p_.lines.erase(p_.lines.begin() + static_cast<long>(*anc) + 1, p_.lines.begin() + static_cast<long>(end));
        std::vector<Line> kept;
        for (auto it = keep.begin(); it != keep.end(); ++it) {
          Line kl;
          kl.kind = Line::Entry;
          kl.raw = std::string(static_cast<size_t>(child), ' ') + render_key(it.key()) + ": " + render(it.value());
          kept.push_back(kl);
        }
        p_.lines.insert(p_.lines.begin() + static_cast<long>(*anc) + 1, kept.begin(), kept.end());
        // The parent is open after the new parse, so the second call takes the branch below and
        // adds the key. If the text could not be parsed, it does not recurse.
        if (refresh()) set(key, v);
        return;
      } else {
        indent = a.indent + 2;
        at = *anc + 1;
        bool first = true;
        // Moves the insertion point behind the last line with content, so a new key follows its
        // siblings. In a block without children it goes directly under the parent.
        for (size_t j = *anc + 1; j < end; ++j) {
          const Line& c = p_.lines[j];
          if (c.kind == Line::Entry || c.kind == Line::Item || c.kind == Line::Continuation) {
            // The first child decides the indentation, since a sibling in another column would be
            // refused by the next parse. Two spaces more than the parent is the choice when there
            // is no child key.
            if (first && c.kind == Line::Entry) indent = c.indent;
            first = false;
            at = j + 1;
          }
        }
      }
    } else {
      // A new top-level key takes the column of the first entry, because root keys have to line
      // up.
      indent = 0;
      for (const auto& l : p_.lines)
        if (l.kind == Line::Entry) {
          indent = l.indent;
          break;
        }
      at = p_.lines.size();
      while (at > 0 && p_.lines[at - 1].kind == Line::Blank) --at;
    }
    std::vector<Line> add;
    // Writes one line per missing segment, each two spaces deeper, with the value on the last.
    // Setting env.A.B when only env exists adds "A:" and below it "B: value".
    for (size_t k = have; k < segs.size(); ++k) {
      Line nl;
      nl.kind = Line::Entry;
      std::string pad(static_cast<size_t>(indent), ' ');
      nl.raw = pad + render_key(segs[k]) + (k + 1 == segs.size() ? ": " + render(v) : ":");
      add.push_back(nl);
      indent += 2;
    }
    p_.lines.insert(p_.lines.begin() + static_cast<long>(at), add.begin(), add.end());
    refresh();
  }

  // Removes the entry with everything block_end counts as its own, then climbs through its parents
  // and removes those left without children. A missing key changes nothing.
  void erase(std::string_view key) override {
    auto segs = conf::split_key(key);
    auto i = find(segs);
    if (!i) return;
    size_t end = block_end(*i);
    p_.lines.erase(p_.lines.begin() + static_cast<long>(*i), p_.lines.begin() + static_cast<long>(end));
    refresh();
    // parents that held only this key go too
    for (size_t k = segs.size() - 1; k >= 1; --k) {
      // Searched anew in each round, because removing lines and parsing again shifts the indices.
      // The climb stops at the first parent that still holds something.
      auto a = find(std::vector<std::string>(segs.begin(), segs.begin() + static_cast<long>(k)));
      if (!a || !p_.lines[*a].open) break;
      size_t e = block_end(*a);
      bool children = false;
      for (size_t j = *a + 1; j < e; ++j)
        if (p_.lines[j].kind == Line::Entry || p_.lines[j].kind == Line::Item) children = true;
      if (children) break;
      p_.lines.erase(p_.lines.begin() + static_cast<long>(*a), p_.lines.begin() + static_cast<long>(e));
      refresh();
    }
  }

  std::string dump() const override { return conf_common::join_lines(p_.lines, p_.final_newline); }

  // Comments, blank lines and markers do not count as content.
  bool empty() const override {
    return std::none_of(p_.lines.begin(), p_.lines.end(), [](const Line& l) { return l.kind == Line::Entry; });
  }

 private:
  std::optional<size_t> find(const std::vector<std::string>& segs) const {
    for (size_t i = 0; i < p_.lines.size(); ++i)
      if (p_.lines[i].kind == Line::Entry && p_.lines[i].path == segs) return i;
    return std::nullopt;
  }

  // One past the last line that belongs to the entry at i (its children, items, block text);
  // trailing blank lines and comments stay with what follows.
  size_t block_end(size_t i) const {
    const Line& e = p_.lines[i];
    size_t last = i;
    for (size_t j = i + 1; j < p_.lines.size(); ++j) {
      const Line& l = p_.lines[j];
      if (l.kind == Line::Blank || l.kind == Line::Comment) continue;
      // The last case is a list written in the column of its key: such items belong to the entry
      // though they are not indented deeper.
      bool mine = l.kind == Line::Continuation || l.indent > e.indent || (e.open && l.kind == Line::Item && l.indent == e.indent);
      if (!mine) break;
      last = j;
    }
    return last + 1;
  }

  // Builds the value of an open entry from its lines, calling itself for nested keys. Comparing
  // paths keeps out items and keys that belong to deeper entries.
  json value_at(size_t i) const {
    const Line& e = p_.lines[i];
    if (!e.open) return e.value;
    json arr = json::array();
    json obj = json::object();
    size_t end = block_end(i);
    for (size_t j = i + 1; j < end; ++j) {
      const Line& l = p_.lines[j];
      if (l.kind == Line::Item && l.path == e.path) arr.push_back(l.value);
      if (l.kind == Line::Entry && l.path.size() == e.path.size() + 1 && conf_common::has_prefix(l.path, e.path))
        obj[l.path.back()] = value_at(j);
    }
    // A block holds either items or keys, as parse_lines enforces, so at most one of the two is
    // filled. A key with nothing below it reads as null.
    if (!arr.empty()) return arr;
    if (!obj.empty()) return obj;
    return nullptr;
  }

  // Brings paths, values and indices back in line with the edited text. If the text does not
  // parse, p_ keeps the edited lines with their old parsed fields and the result is false. Line
  // references and indices taken earlier must not be used after a success.
  bool refresh() {
    auto again = parse_lines(dump());
    if (!again) return false;
    p_ = std::move(*again);
    return true;
  }

  Parse p_;
};

}  // namespace

// The document owns the parsed lines, which hold copies of the text, so the caller's buffer need
// not outlive the call.
conf::Parsed parse(std::string_view text) {
  auto p = parse_lines(text);
  if (!p) return std::unexpected(p.error());
  return std::make_unique<YamlDoc>(std::move(*p));
}

}  // namespace qor::dev::conf_yaml
