/*
 * Reads a one-line-per-entry form of TOML and edits it while keeping the text of untouched lines.
 * parse_lines runs a Cursor over each line, lets the recursive value readers turn its value into
 * JSON, and records the full key path beside the raw text. TomlDoc looks keys up by scanning those
 * lines, and an edit changes or inserts a line's raw text through the render functions. After an
 * edit the document is dumped and parsed again, so paths and tables match the new layout before
 * the next call.
 */
#include "conf_toml.hpp"

#include "conf_common.hpp"

#include <algorithm>
#include <cstdint>
#include <set>

namespace qor::dev::conf_toml {

using conf::json;

namespace {

// The raw text is what dump writes; the other fields are derived from it by parse_lines and serve
// lookup and rewriting.
struct Line {
  enum Kind { Blank, Comment, Table, ArrayTable, KeyValue } kind = Blank;
  std::string raw;
  std::vector<std::string> table;  // header path, or the table a key belongs to
  std::vector<std::string> path;   // key_value: full path
  // Set for keys below a [[name]] header. Their paths repeat from element to element, so lookups,
  // edits and the duplicate check pass over them.
  bool in_array_table = false;
  // Pieces that rerender puts back around a new value, so the key's spelling and the trailing
  // comment survive an edit.
  std::string indent, key_text, comment;
  json value;
};

// The column counts from 0 within the line; parse_lines adds 1 and the line number.
struct Error {
  int column;
  std::string message;
};

// Reads one line without owning it. Peeking past the end gives '\0', so the readers can look ahead
// without a bounds check.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  bool done() const { return i_ >= s_.size(); }
  char peek(size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
  void skip_ws() {
    while (!done() && (peek() == ' ' || peek() == '\t')) ++i_;
  }
  size_t pos() const { return i_; }
  // May step past the end, as after a lone backslash at the end of a line; done and rest both
  // allow for that.
  void advance(size_t n = 1) { i_ += n; }
  std::string_view rest() const { return s_.substr(std::min(i_, s_.size())); }
  std::string_view slice(size_t a, size_t b) const { return s_.substr(a, b - a); }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

bool bare_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Expects the cursor on the opening quote and leaves it just after the closing one.
std::expected<std::string, Error> basic_string(Cursor& c) {
  // The empty string "" gets through, because its second quote is not followed by a third.
  if (c.peek(1) == '"' && c.peek(2) == '"') return std::unexpected(Error{int(c.pos()), "multi-line strings are not supported"});
  c.advance();
  std::string out;
  while (true) {
    if (c.done()) return std::unexpected(Error{int(c.pos()), "unterminated string"});
    char ch = c.peek();
    if (ch == '"') {
      c.advance();
      return out;
    }
    if (ch == '\\') {
      char e = c.peek(1);
      // The backslash and its letter are consumed together, so the unicode case starts on the
      // first hex digit.
      c.advance(2);
      switch (e) {
        case 'b': out += '\b'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'f': out += '\f'; break;
        case 'r': out += '\r'; break;
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'u':
        case 'U': {
          size_t n = e == 'u' ? 4 : 8;
          std::uint32_t cp = 0;
          for (size_t k = 0; k < n; ++k) {
            char h = c.peek();
            int d = conf_common::hex_digit(h);
            if (d < 0) return std::unexpected(Error{int(c.pos()), "bad unicode escape"});
            cp = cp * 16 + static_cast<std::uint32_t>(d);
            c.advance();
          }
          conf_common::append_utf8(out, cp);
          break;
        }
        default: return std::unexpected(Error{int(c.pos()), "bad escape"});
      }
      continue;
    }
    out += ch;
    c.advance();
  }
}

// Single quotes know no escapes, so the text between them is taken as it stands, backslashes
// included.
std::expected<std::string, Error> literal_string(Cursor& c) {
  if (c.peek(1) == '\'' && c.peek(2) == '\'') return std::unexpected(Error{int(c.pos()), "multi-line strings are not supported"});
  c.advance();
  size_t start = c.pos();
  while (!c.done() && c.peek() != '\'') c.advance();
  if (c.done()) return std::unexpected(Error{int(c.pos()), "unterminated string"});
  std::string out(c.slice(start, c.pos()));
  c.advance();
  return out;
}

// Splits on dots outside quotes: a."b.c" gives the two segments a and b.c. Blanks around a dot are
// allowed, and on success the cursor rests on the first non-blank character after the key.
std::expected<std::vector<std::string>, Error> dotted_key(Cursor& c) {
  std::vector<std::string> segs;
  while (true) {
    c.skip_ws();
    if (c.peek() == '"') {
      auto s = basic_string(c);
      if (!s) return std::unexpected(s.error());
      segs.push_back(*s);
    } else if (c.peek() == '\'') {
      auto s = literal_string(c);
      if (!s) return std::unexpected(s.error());
      segs.push_back(*s);
    } else {
      size_t start = c.pos();
      while (!c.done() && bare_char(c.peek())) c.advance();
      if (c.pos() == start) return std::unexpected(Error{int(c.pos()), "expected a key"});
      segs.emplace_back(c.slice(start, c.pos()));
    }
    c.skip_ws();
    if (c.peek() != '.') return segs;
    c.advance();
  }
}

// Declared ahead because arrays and inline tables call it for their elements, and it calls them in
// turn.
std::expected<json, Error> value(Cursor& c);

// Takes an unquoted word up to a delimiter and decides its type: boolean, inf or nan, date or
// time, then number.
std::expected<json, Error> scalar_word(Cursor& c) {
  size_t start = c.pos();
  while (!c.done()) {
    char ch = c.peek();
    if (ch == ',' || ch == ']' || ch == '}' || ch == '#' || ch == ' ' || ch == '\t') {
      // a date-time may carry one space between date and time
      if (ch == ' ' && c.pos() - start == 10 && c.peek(1) >= '0' && c.peek(1) <= '9') {
        // Ten characters is the length of YYYY-MM-DD. Taking this space into the word keeps the
        // time with its date, where it would otherwise be left over as unexpected text.
        c.advance();
        continue;
      }
      break;
    }
    c.advance();
  }
  std::string w(c.slice(start, c.pos()));
  if (w.empty()) return std::unexpected(Error{int(start), "expected a value"});
  if (w == "true") return json(true);
  if (w == "false") return json(false);
  // JSON numbers have no form for these, so the word itself is kept as a string.
  if (w == "inf" || w == "+inf" || w == "-inf" || w == "nan" || w == "+nan" || w == "-nan") return json(w);
  // dates and times stay text
  if (w.size() >= 8 && ((w[4] == '-' && w.size() >= 10) || w[2] == ':')) {
    // A '-' at index 4 or a ':' at index 2 led here, so a single character from outside this set
    // rejects the whole word.
    for (char ch : w)
      if (!((ch >= '0' && ch <= '9') || ch == '-' || ch == ':' || ch == 'T' || ch == 't' || ch == 'Z' || ch == 'z' ||
            ch == '.' || ch == '+' || ch == ' '))
        return std::unexpected(Error{int(start), "invalid value '" + w + "'"});
    return json(w);
  }
  std::string digits;
  bool is_float = false;
  for (size_t k = 0; k < w.size(); ++k) {
    char ch = w[k];
    if (ch == '_') {
      // An underscore may only stand inside the number: 1_000 is collected as 1000, while _1 and
      // 1_ are refused.
      if (k == 0 || k + 1 == w.size()) return std::unexpected(Error{int(start), "invalid number '" + w + "'"});
      continue;
    }
    // A dot or an exponent is what makes the number a float; without one it is read as a 64-bit
    // integer.
    if (ch == '.' || ch == 'e' || ch == 'E') is_float = true;
    else if (!((ch >= '0' && ch <= '9') || ch == '+' || ch == '-'))
      return std::unexpected(Error{int(start), "invalid value '" + w + "'"});
    digits += ch;
  }
  try {
    size_t used = 0;
    if (is_float) {
      double d = std::stod(digits, &used);
      if (used != digits.size()) throw std::invalid_argument("float");
      return json(d);
    }
    long long n = std::stoll(digits, &used, 10);
    // The conversion stops at the first character it can't use. For 1-2 it uses one of three
    // characters, and the mismatch turns into an error here.
    if (used != digits.size()) throw std::invalid_argument("int");
    return json(n);
  } catch (...) {
    // Also reached when the number is out of range or has no digits, since the standard
    // conversions throw for both.
    return std::unexpected(Error{int(start), "invalid value '" + w + "'"});
  }
}

// Expects the cursor on '['. The closing bracket is looked for before each element, so both [] and
// a trailing comma as in [1, 2,] are accepted.
std::expected<json, Error> array(Cursor& c) {
  c.advance();
  json out = json::array();
  while (true) {
    c.skip_ws();
    // Input is handed over one line at a time, so reaching its end or a comment here means the
    // array goes on below.
    if (c.done() || c.peek() == '#') return std::unexpected(Error{int(c.pos()), "multi-line arrays are not supported"});
    if (c.peek() == ']') {
      c.advance();
      return out;
    }
    auto v = value(c);
    if (!v) return v;
    out.push_back(*v);
    c.skip_ws();
    if (c.peek() == ',') {
      c.advance();
      continue;
    }
    if (c.peek() == ']') {
      c.advance();
      return out;
    }
    return std::unexpected(Error{int(c.pos()), "expected ',' or ']' in an array"});
  }
}

// Expects the cursor on '{'. After a comma the loop goes straight to dotted_key, so a trailing
// comma fails with "expected a key", unlike in an array.
std::expected<json, Error> inline_table(Cursor& c) {
  c.advance();
  json out = json::object();
  c.skip_ws();
  if (c.peek() == '}') {
    c.advance();
    return out;
  }
  while (true) {
    auto k = dotted_key(c);
    if (!k) return std::unexpected(k.error());
    c.skip_ws();
    if (c.peek() != '=') return std::unexpected(Error{int(c.pos()), "expected '=' in an inline table"});
    c.advance();
    c.skip_ws();
    auto v = value(c);
    if (!v) return v;
    json* cur = &out;
    // Dotted keys nest inside the table: { a.b = 1, a.c = 2 } becomes {"a":{"b":1,"c":2}}.
    for (size_t i = 0; i + 1 < k->size(); ++i) {
      json& next = (*cur)[(*k)[i]];
      if (!next.is_object()) next = json::object();
      cur = &next;
    }
    if (cur->contains(k->back())) return std::unexpected(Error{int(c.pos()), "duplicate key '" + k->back() + "'"});
    (*cur)[k->back()] = *v;
    c.skip_ws();
    if (c.peek() == ',') {
      c.advance();
      continue;
    }
    if (c.peek() == '}') {
      c.advance();
      return out;
    }
    return std::unexpected(Error{int(c.pos()), "expected ',' or '}' in an inline table"});
  }
}

// The first non-blank character picks the reader. Anything that opens neither a string, an array
// nor a table goes to scalar_word, which also reports a missing value.
std::expected<json, Error> value(Cursor& c) {
  c.skip_ws();
  char ch = c.peek();
  if (ch == '"') {
    auto s = basic_string(c);
    if (!s) return std::unexpected(s.error());
    return json(*s);
  }
  if (ch == '\'') {
    auto s = literal_string(c);
    if (!s) return std::unexpected(s.error());
    return json(*s);
  }
  if (ch == '[') return array(c);
  if (ch == '{') return inline_table(c);
  return scalar_word(c);
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  // Unsigned, so UTF-8 bytes from 0x80 up don't turn negative and pass for control characters;
  // they are copied through unchanged.
  for (unsigned char ch : s) {
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (ch < 0x20 || ch == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", ch);
          out += buf;
        } else {
          out += static_cast<char>(ch);
        }
    }
  }
  return out + "\"";
}

// An empty key or one with a character outside the bare set needs quotes, or dotted_key could not
// read it back as one segment.
std::string render_key(const std::string& k) {
  if (!k.empty() && std::all_of(k.begin(), k.end(), bare_char)) return k;
  return quote(k);
}

// Writes a value on a single line, nested arrays and objects included, because the parser accepts
// no value that spans lines.
std::string render(const json& v) {
  if (v.is_string()) return quote(v.get<std::string>());
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_float()) {
    std::string s = v.dump();
    // Without a dot or exponent the next parse would read the float as an integer.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
  }
  if (v.is_number()) return v.dump();
  if (v.is_array()) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      out += render(v[i]);
    }
    return out + "]";
  }
  if (v.is_object()) {
    if (v.empty()) return "{}";
    std::string out = "{ ";
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      out += render_key(it.key()) + " = " + render(it.value());
    }
    return out + " }";
  }
  // TOML has no null, so a null is written as an empty string.
  return "\"\"";
}

// Segments are quoted one by one, so a dot inside a segment is not taken for a separator.
std::string render_path(const std::vector<std::string>& segs) {
  std::string out;
  for (size_t i = 0; i < segs.size(); ++i) {
    if (i) out += '.';
    out += render_key(segs[i]);
  }
  return out;
}

struct Parse {
  std::vector<Line> lines;
  bool final_newline = true;
};

std::expected<Parse, conf::ParseError> parse_lines(std::string_view text) {
  Parse p;
  // Empty text counts as ending in a newline, so a document started from nothing is written with a
  // final one.
  p.final_newline = text.empty() || text.back() == '\n';
  auto raw = conf_common::split_lines(text);
  std::vector<std::string> table;
  bool in_array = false;
  // Full paths of keys and of [table] headers seen so far. Checking against both also catches a
  // name used once as a key and once as a table.
  std::set<std::vector<std::string>> defined, headers;
  for (size_t n = 0; n < raw.size(); ++n) {
    std::string_view r = raw[n];
    // The '\r' is hidden from the parser only; raw keeps it for dump.
    if (!r.empty() && r.back() == '\r') r.remove_suffix(1);
    Line line;
    line.raw = std::string(raw[n]);
    int lineno = static_cast<int>(n) + 1;
    auto err = [&](const Error& e) { return std::unexpected(conf::ParseError{lineno, e.column + 1, e.message}); };
    Cursor c(r);
    c.skip_ws();
    line.indent = std::string(r.substr(0, c.pos()));
    if (c.done()) {
      line.kind = Line::Blank;
    } else if (c.peek() == '#') {
      line.kind = Line::Comment;
    } else if (c.peek() == '[') {
      bool arr = c.peek(1) == '[';
      c.advance(arr ? 2 : 1);
      auto k = dotted_key(c);
      if (!k) return err(k.error());
      c.skip_ws();
      if (c.peek() != ']' || (arr && c.peek(1) != ']')) return err(Error{int(c.pos()), "expected ']' after the table name"});
      c.advance(arr ? 2 : 1);
      c.skip_ws();
      if (!c.done() && c.peek() != '#') return err(Error{int(c.pos()), "unexpected text after the table name"});
      line.kind = arr ? Line::ArrayTable : Line::Table;
      line.table = *k;
      table = *k;
      in_array = arr;
      // A [[name]] header adds one more element, so it may repeat and is not recorded.
      if (!arr) {
        if (defined.contains(*k) || headers.contains(*k)) return err(Error{1, "table [" + render_path(*k) + "] defined twice"});
        headers.insert(*k);
      }
    } else {
      auto k = dotted_key(c);
      if (!k) return err(k.error());
      // Cut from the source rather than rebuilt from the segments, to keep the quoting and dots as
      // written. dotted_key has already passed the blanks before '=', so they are trimmed off
      // below.
      line.key_text = std::string(r.substr(line.indent.size(), c.pos() - line.indent.size()));
      while (!line.key_text.empty() && (line.key_text.back() == ' ' || line.key_text.back() == '\t')) line.key_text.pop_back();
      c.skip_ws();
      if (c.peek() != '=') return err(Error{int(c.pos()), "expected '=' after the key"});
      c.advance();
      c.skip_ws();
      auto v = value(c);
      if (!v) return err(v.error());
      c.skip_ws();
      if (!c.done() && c.peek() != '#') return err(Error{int(c.pos()), "unexpected text after the value"});
      if (!c.done()) line.comment = std::string(c.rest());
      line.kind = Line::KeyValue;
      line.table = table;
      line.in_array_table = in_array;
      // Under [a.b], the line c.d = 1 gets the path a.b.c.d while its table stays a.b.
      line.path = table;
      line.path.insert(line.path.end(), k->begin(), k->end());
      line.value = *v;
      if (!in_array) {
        if (defined.contains(line.path) || headers.contains(line.path))
          return err(Error{0, "key '" + render_path(line.path) + "' defined twice"});
        defined.insert(line.path);
      }
    }
    p.lines.push_back(std::move(line));
  }
  return p;
}

// Holds the file as a list of lines. A key is found either as a line of its own or inside the
// inline table of a line whose path is a prefix of it.
class TomlDoc final : public conf::Document {
 public:
  explicit TomlDoc(Parse p) : p_(std::move(p)) {}

  // A name that exists only as a [table] header has no key line and gives none.
  std::optional<json> get(std::string_view key) const override {
    auto segs = conf::split_key(key);
    for (const auto& l : p_.lines) {
      if (l.kind != Line::KeyValue || l.in_array_table) continue;
      if (l.path == segs) return l.value;
      if (l.value.is_object() && conf_common::has_prefix(segs, l.path)) return conf_common::value_under(l.value, segs, l.path.size());
    }
    return std::nullopt;
  }

  // Tries the places for the value in order: the key's own line, an inline table that covers it,
  // next to a dotted sibling, then its table, which is created at the end if absent.
  void set(std::string_view key, const json& v) override {
    auto segs = conf::split_key(key);
    for (auto& l : p_.lines) {
      if (l.kind != Line::KeyValue || l.in_array_table) continue;
      if (l.path == segs) {
        l.value = v;
        rerender(l);
        refresh();
        return;
      }
      if (l.value.is_object() && conf_common::has_prefix(segs, l.path)) {
        json* cur = &l.value;
        for (size_t i = l.path.size(); i + 1 < segs.size(); ++i) {
          json& next = (*cur)[segs[i]];
          if (!next.is_object()) next = json::object();
          cur = &next;
        }
        (*cur)[segs.back()] = v;
        rerender(l);
        refresh();
        return;
      }
    }
    std::vector<std::string> table(segs.begin(), segs.end() - 1);
    // A sibling written as a dotted key ("a.b.c = …") decides where and how the new key goes.
    std::optional<size_t> sibling;
    for (size_t i = 0; i < p_.lines.size(); ++i) {
      const auto& l = p_.lines[i];
      // A path longer than its table by more than one segment means the key was written with a
      // dot. The scan doesn't stop at a match, so the new key follows the last such sibling.
      if (l.kind == Line::KeyValue && !l.in_array_table && l.path.size() == segs.size() && l.path.size() > l.table.size() + 1 &&
          std::equal(table.begin(), table.end(), l.path.begin()))
        sibling = i;
    }
    if (sibling) {
      const auto& sl = p_.lines[*sibling];
      Line nl;
      nl.kind = Line::KeyValue;
      nl.indent = sl.indent;
      // The part already given by the header is left off: under [a] with b.c = 1, setting a.b.d
      // writes b.d.
      nl.key_text = render_path(std::vector<std::string>(segs.begin() + static_cast<long>(sl.table.size()), segs.end()));
      nl.value = v;
      rerender(nl);
      p_.lines.insert(p_.lines.begin() + static_cast<long>(*sibling) + 1, nl);
      refresh();
      return;
    }
    Line nl;
    nl.kind = Line::KeyValue;
    nl.key_text = render_key(segs.back());
    nl.value = v;
    rerender(nl);
    if (table.empty()) {
      // A top-level key has to stand before the first header, or it would belong to that table. It
      // goes after the last key found there.
      size_t at = 0, first_header = p_.lines.size();
      for (size_t i = 0; i < p_.lines.size(); ++i) {
        if (p_.lines[i].kind == Line::Table || p_.lines[i].kind == Line::ArrayTable) {
          first_header = i;
          break;
        }
        if (p_.lines[i].kind == Line::KeyValue) at = i + 1;
      }
      // With no top-level key yet, the new one goes right before the first header, below any
      // leading comments. The blank inserted first is pushed down by the key and ends up between
      // the two.
      if (at == 0) {
        at = first_header;
        if (first_header < p_.lines.size()) {
          Line blank;
          p_.lines.insert(p_.lines.begin() + static_cast<long>(at), blank);
        }
      }
      p_.lines.insert(p_.lines.begin() + static_cast<long>(at), nl);
    } else {
      auto header = std::find_if(p_.lines.begin(), p_.lines.end(), [&](const Line& l) { return l.kind == Line::Table && l.table == table; });
      if (header != p_.lines.end()) {
        size_t h = static_cast<size_t>(header - p_.lines.begin());
        // Starts just below the header for a table without keys, then moves past its last key, so
        // comments and blanks that trail the table stay below the new line.
        size_t at = h + 1;
        for (size_t i = h + 1; i < p_.lines.size(); ++i) {
          if (p_.lines[i].kind == Line::Table || p_.lines[i].kind == Line::ArrayTable) break;
          if (p_.lines[i].kind == Line::KeyValue) at = i + 1;
        }
        p_.lines.insert(p_.lines.begin() + static_cast<long>(at), nl);
      } else {
        // Keeps the new table apart from the text above it; an empty document gets no leading
        // blank.
        if (!p_.lines.empty() && p_.lines.back().kind != Line::Blank) p_.lines.push_back(Line{});
        Line hl;
        hl.kind = Line::Table;
        // Only the raw text is needed here, as refresh fills in the table name and paths.
        hl.raw = "[" + render_path(table) + "]";
        p_.lines.push_back(hl);
        p_.lines.push_back(nl);
      }
    }
    refresh();
  }

  // Takes out a whole line, or one member of an inline table. An absent key changes nothing.
  void erase(std::string_view key) override {
    auto segs = conf::split_key(key);
    for (size_t i = 0; i < p_.lines.size(); ++i) {
      auto& l = p_.lines[i];
      if (l.kind != Line::KeyValue || l.in_array_table) continue;
      if (l.path == segs) {
        // Copied first, because l refers into the vector and no longer means this line once it is
        // erased.
        auto table = l.table;
        p_.lines.erase(p_.lines.begin() + static_cast<long>(i));
        drop_empty_table(table);
        refresh();
        return;
      }
      if (l.value.is_object() && conf_common::has_prefix(segs, l.path) && segs.size() > l.path.size()) {
        json* cur = &l.value;
        for (size_t k = l.path.size(); k + 1 < segs.size(); ++k) {
          if (!cur->is_object() || !cur->contains(segs[k])) return;
          cur = &(*cur)[segs[k]];
        }
        if (cur->is_object()) cur->erase(segs.back());
        // The line stays even if its last member went, and then reads key = {}.
        rerender(l);
        refresh();
        return;
      }
    }
  }

  std::string dump() const override { return conf_common::join_lines(p_.lines, p_.final_newline); }

  // Comments, blanks and headers alone don't count as content.
  bool empty() const override {
    return std::none_of(p_.lines.begin(), p_.lines.end(), [](const Line& l) { return l.kind == Line::KeyValue; });
  }

 private:
  // Spacing around '=' becomes one space on each side, and a comment follows after one space.
  static void rerender(Line& l) {
    l.raw = l.indent + l.key_text + " = " + render(l.value) + (l.comment.empty() ? "" : " " + l.comment);
  }

  // A table that an erase left without keys goes too, with the blank line before it.
  void drop_empty_table(const std::vector<std::string>& table) {
    // Top-level keys have no header to remove.
    if (table.empty()) return;
    auto header = std::find_if(p_.lines.begin(), p_.lines.end(), [&](const Line& l) { return l.kind == Line::Table && l.table == table; });
    if (header == p_.lines.end()) return;
    size_t h = static_cast<size_t>(header - p_.lines.begin());
    size_t end = h + 1;
    while (end < p_.lines.size() && p_.lines[end].kind != Line::Table && p_.lines[end].kind != Line::ArrayTable) {
      // A remaining key or a comment keeps the table.
      if (p_.lines[end].kind != Line::Blank) return;
      ++end;
    }
    size_t begin = h;
    // the blank line before the header separates what follows; at the end it is left over
    if (end == p_.lines.size() && begin > 0 && p_.lines[begin - 1].kind == Line::Blank) --begin;
    p_.lines.erase(p_.lines.begin() + static_cast<long>(begin), p_.lines.begin() + static_cast<long>(end));
  }

  // Rebuilds paths and tables from the edited text and replaces the lines only if it parses.
  // References to lines are dead after that, so callers touch none afterwards.
  void refresh() {
    auto again = parse_lines(dump());
    if (again) p_ = std::move(*again);
  }

  Parse p_;
};

}  // namespace

// The first bad line ends parsing, and its position and message are passed on as they are.
conf::Parsed parse(std::string_view text) {
  auto p = parse_lines(text);
  if (!p) return std::unexpected(p.error());
  return std::make_unique<TomlDoc>(std::move(*p));
}

}  // namespace qor::dev::conf_toml
