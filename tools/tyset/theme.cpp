/*
 * Reads a theme from TOML text: built-in defaults first, then one member overwritten per key. One
 * list of rows, built on first use, joins each table and key name to a reader function and the
 * member it fills. parse_theme looks up the row for each key and lets its reader check and convert
 * the value. A reader refuses a value by throwing, and a catch around that single key records a
 * diagnostic. The margins are weighed against the page width last, as that needs all three values.
 * The same rows name the keys and print a theme's values.
 */
#include "tyset/theme.h"

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <toml++/toml.h>

#include "common/toml_guard.h"
#include "common/tool_colors.h"
#include "common/tool_text.h"
#include "picture/picture.h"

namespace tyset_tool {

using tool_cli::diagnostic;
using tool_cli::tool_error;

const char* const c_figlet_dir = "/usr/share/figlet";
const char* const c_hyphen_dir = "/usr/share/hyphen";

// The -1 colours here cannot be written in a theme file, since color_of refuses a value below 0;
// leaving the key out is what keeps them.
theme::theme() {
  m_heading[0].m_style = {14, -1};
  m_heading[0].m_align = alignment::center;
  m_heading[0].m_underline = 0xCD; // ═
  m_heading[0].m_underline_style = {6, -1};
  m_heading[1].m_style = {10, -1};
  m_heading[1].m_underline = 0xC4; // ─
  m_heading[1].m_underline_style = {2, -1};
  m_heading[2].m_style = {15, -1};
  m_emphasis = {11, -1};
  m_strong = {15, -1};
  m_code = {14, 1};
  m_link = {9, -1};
  m_code_block = {15, 1};
  m_quote = {3, -1};
  m_quote_bar = {8, -1};
  m_rule = {8, -1};
  m_bullet = {14, -1};
  m_bullets = {0x07, 0x09, 0xFE}; // • ○ ■
  m_caption = {6, -1};
  m_links_title_style = {15, -1};
  m_links = {9, -1};
  m_strikethrough = {8, -1};
  m_table_border = {8, -1};
  m_table_header = {15, -1};
  m_notes_title_style = {15, -1};
  m_notes = {11, -1};
}

namespace aux_theme {

// Tests a Unicode code point, not a glyph number: the bullet • is U+2022 and so no control, though
// its glyph number 0x07 lies below 0x20.
bool is_control(uint32_t u) { return u < 0x20 || u == 0x7F; }

// A bad value: the key's reading stops, and the theme's reading goes on
// with the next key, so that one run reports every fault of the file.
struct fault {
  // May be a node inside the key's value, such as one item of a list. It points into the tree
  // parse_theme holds, which outlives the catch.
  const toml::node* m_node;
  std::string m_message;
};

[[noreturn]] void fail(const toml::node& n, const std::string& message) {
  throw fault{&n, message};
}

// A value as the file wrote it, for messages.
std::string shown(const toml::node& n) {
  if (auto s = n.value_exact<std::string>()) {
    std::string v = tool_text::escaped_controls(*s);
    if (v.size() > 40)
      v = v.substr(0, 37) + "...";
    return "\"" + v + "\"";
  }
  if (auto i = n.value_exact<int64_t>())
    return std::to_string(*i);
  if (auto f = n.value_exact<double>()) {
    std::ostringstream o;
    o << *f;
    return o.str();
  }
  if (auto b = n.value_exact<bool>())
    return *b ? "true" : "false";
  return n.is_array() ? "an array" : n.is_table() ? "a table" : "a date";
}

// The readers of the keys' values, one per kind of value. Each takes the
// folder a font named by a relative path is looked for in.
template <bool TBackground>
int color_of(const toml::node& n, const std::string&) {
  // Stays -1 for a number outside 0 to 15 and for a value that is neither a whole number nor a
  // text; nearest is filled for a text alone.
  int v = -1;
  std::string nearest;
  if (auto i = n.value_exact<int64_t>())
    v = *i >= 0 && *i <= 15 ? int(*i) : -1;
  else if (auto s = n.value_exact<std::string>())
    v = tool_colors::color_number(*s), nearest = tool_colors::nearest_name(*s);
  if (v < 0)
    fail(n, shown(n) +
                " is not a colour: a number from 0 to 15 or a name such as "
                "\"light cyan\"" +
                nearest);
  if (TBackground && v > 7)
    fail(n, shown(n) + ": " + tool_colors::background_fault(v));
  return v;
}

// The bounds are template arguments so that number_of<20, 80> is a plain function, the form row
// takes; a lambda capturing them would not convert to a function pointer.
template <int TLo, int THi>
int number_of(const toml::node& n, const std::string&) {
  // Compared as 64 bits and narrowed after: narrowed first, 4294967316 would turn into 20 and pass
  // as a page width. A float such as 40.0 is refused, as value_exact does not convert it.
  auto i = n.value_exact<int64_t>();
  if (!i || *i < TLo || *i > THi)
    fail(n, shown(n) + " is not a whole number from " + std::to_string(TLo) +
                " to " + std::to_string(THi));
  return int(*i);
}

bool flag_of(const toml::node& n, const std::string&) {
  if (!n.is_boolean())
    fail(n, shown(n) + " is not true or false");
  return *n.value<bool>();
}

std::string text_of(const toml::node& n) {
  if (!n.is_string())
    fail(n, shown(n) + " is not a text in quotes");
  return *n.value<std::string>();
}

// One code page 437 glyph, given as the character itself; "" is none.
template <bool TNoneAllowed>
uint8_t glyph_of(const toml::node& n, const std::string&) {
  std::string s = text_of(n);
  // 0 is the value for no glyph, which is why the test below refuses a character that maps to 0.
  if (s.empty() && TNoneAllowed)
    return 0;
  uint32_t u = 0;
  size_t used = tool_text::decode_utf8(
      reinterpret_cast<const uint8_t*>(s.data()), s.size(), &u);
  int g = used == 0 ? -1 : tool_text::unicode_to_cp437(u);
  // The whole text must be one character: "═" is 3 bytes and all 3 are used, while "ab" uses 1 of
  // 2. When nothing is decoded from an empty text the sizes agree, and g being -1 refuses it. A
  // space is refused too, as it would draw nothing.
  if (used != s.size() || g <= 0 || g == ' ' || is_control(u))
    fail(n, shown(n) +
                " is not one character that code page 437 can draw, such "
                "as \"═\"" +
                (TNoneAllowed ? std::string(", or \"\" for none") : ""));
  return uint8_t(g);
}

std::vector<uint8_t> glyphs_of(const toml::node& n, const std::string& dir) {
  const toml::array* a = n.as_array();
  if (!a || a->empty())
    fail(n, shown(n) + " is not a list of characters, one per depth, such as "
                       "[\"•\", \"○\"]");
  std::vector<uint8_t> glyphs;
  // A bad item throws from glyph_of with its own node, so the error points at the item, and the
  // theme keeps its old list whole.
  for (const toml::node& b : *a)
    glyphs.push_back(glyph_of<false>(b, dir));
  return glyphs;
}

alignment alignment_of(const toml::node& n, const std::string&) {
  std::string a = text_of(n);
  if (a != "left" && a != "center" && a != "centre")
    fail(n, shown(n) + " is not \"left\" or \"center\"");
  return a == "left" ? alignment::left : alignment::center;
}

std::string font_path_of(const toml::node& n, const std::string& dir) {
  std::string s = text_of(n);
  // Without this an empty text would turn into the path /usr/share/figlet/.flf.
  if (s.empty())
    return s;
  // A bare name is one of the system's fonts; a path is the theme's own.
  if (s.find('/') == std::string::npos &&
      (s.size() < 4 || s.compare(s.size() - 4, 4, ".flf") != 0))
    return std::string(c_figlet_dir) + "/" + s + ".flf";
  // With the folder themes, "slant" has become /usr/share/figlet/slant.flf above, "my.flf" becomes
  // themes/my.flf, and "/a/b.flf" stays. The size test above keeps s.size() - 4 from wrapping
  // round on a short name.
  if (s[0] == '/' || dir.empty())
    return s;
  return dir + "/" + s;
}

std::string language_of(const toml::node& n, const std::string&) {
  const std::string language = text_of(n);
  if (!valid_language(language))
    fail(n, shown(n) + " is not a language code such as \"en_US\" or "
                       "\"de\"");
  return language;
}

// Every character of a text has a glyph.
bool drawable(const std::string& text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0, used = 0; i < text.size(); i += used) {
    uint32_t u = 0;
    used = tool_text::decode_utf8(p + i, text.size() - i, &u);
    // The used == 0 test also keeps the loop moving, as i advances by used. A space passes here,
    // unlike in glyph_of, and an empty text counts as drawable.
    if (used == 0 || is_control(u) || tool_text::unicode_to_cp437(u) < 0)
      return false;
  }
  return true;
}

std::string title_of(const toml::node& n, const std::string&) {
  const std::string title = text_of(n);
  if (!drawable(title))
    fail(n, shown(n) + " has a character that code page 437 cannot "
                       "draw");
  return title;
}

// A member's value as text, so that two themes compare key by key.
std::string value_text(int v) { return std::to_string(v); }
std::string value_text(uint8_t v) { return std::to_string(v); }
std::string value_text(bool v) { return v ? "true" : "false"; }
std::string value_text(const std::string& v) { return "\"" + v + "\""; }
std::string value_text(alignment v) { return std::to_string(int(v)); }
// Glyphs 7, 9 and 254 give [7 9 254], and an empty list gives [].
std::string value_text(const std::vector<uint8_t>& v) {
  std::string s;
  for (uint8_t g : v)
    s += (s.empty() ? "" : " ") + std::to_string(g);
  return "[" + s + "]";
}

// One key a theme may set: its table, its name, how its value is read and
// the member of the theme it sets. Checking a file, applying it and the
// example theme's test all follow from these rows, so that no key can be
// allowed and then left unread.
struct theme_key {
  std::string m_table, m_key;
  std::function<void(const toml::node&, const std::string& dir, theme*)> m_read;
  std::function<std::string(const theme&)> m_value;
};

// TMember: a generic lambda giving the member of a theme, const or not.
template <typename T, typename TMember>
theme_key row(std::string table, std::string key,
              T (*read)(const toml::node&, const std::string&),
              TMember member) {
  // When read throws, the assignment does not happen, so the member keeps the value it had. T
  // comes from the reader, while value_text is picked by the member's own type, so a member of a
  // new type needs a value_text that takes it.
  return {std::move(table), std::move(key),
          [read, member](const toml::node& n, const std::string& dir,
                         theme* th) { member(*th) = read(n, dir); },
          [member](const theme& th) { return value_text(member(th)); }};
}

std::vector<theme_key> make_theme_keys() {
  // The -> auto& matters: without it a lambda returns a copy, and the row could not set the
  // theme's member. These ranges bound one key at a time; how margins and width fit together is
  // checked at the end of parse_theme.
  std::vector<theme_key> rows = {
      row(
          "page", "width", number_of<20, 80>,
          [](auto& t) -> auto& { return t.m_width; }),
      row(
          "page", "margin_left", number_of<0, 30>,
          [](auto& t) -> auto& { return t.m_margin_left; }),
      row(
          "page", "margin_right", number_of<0, 30>,
          [](auto& t) -> auto& { return t.m_margin_right; }),
      row(
          "page", "margin_top", number_of<0, 25>,
          [](auto& t) -> auto& { return t.m_margin_top; }),
      row(
          "page", "margin_bottom", number_of<0, 25>,
          [](auto& t) -> auto& { return t.m_margin_bottom; }),
      row(
          "page", "block_gap", number_of<0, 5>,
          [](auto& t) -> auto& { return t.m_block_gap; }),
      row(
          "page", "justify", flag_of,
          [](auto& t) -> auto& { return t.m_justify; }),
      row(
          "page", "hyphenate", flag_of,
          [](auto& t) -> auto& { return t.m_hyphenate; }),
      row(
          "page", "lossy", flag_of, [](auto& t) -> auto& { return t.m_lossy; }),
      row(
          "page", "language", language_of,
          [](auto& t) -> auto& { return t.m_language; }),
      row(
          "heading1", "font", font_path_of,
          [](auto& t) -> auto& { return t.m_heading[0].m_font; }),
      row(
          "heading1", "fill", glyph_of<true>,
          [](auto& t) -> auto& { return t.m_heading[0].m_font_fill; }),
      row(
          "quote", "bar", glyph_of<false>,
          [](auto& t) -> auto& { return t.m_quote_bar_glyph; }),
      row(
          "quote", "bar_fg", color_of<false>,
          [](auto& t) -> auto& { return t.m_quote_bar.m_fg; }),
      row(
          "rule", "fg", color_of<false>,
          [](auto& t) -> auto& { return t.m_rule.m_fg; }),
      row(
          "rule", "glyph", glyph_of<false>,
          [](auto& t) -> auto& { return t.m_rule_glyph; }),
      row(
          "list", "fg", color_of<false>,
          [](auto& t) -> auto& { return t.m_bullet.m_fg; }),
      row(
          "list", "bullets", glyphs_of,
          [](auto& t) -> auto& { return t.m_bullets; }),
      row(
          "list", "done", glyph_of<false>,
          [](auto& t) -> auto& { return t.m_task_done_glyph; }),
      row(
          "table", "fg", color_of<false>,
          [](auto& t) -> auto& { return t.m_table_border.m_fg; }),
      row(
          "table", "header_fg", color_of<false>,
          [](auto& t) -> auto& { return t.m_table_header.m_fg; }),
      row(
          "table", "header_bg", color_of<true>,
          [](auto& t) -> auto& { return t.m_table_header.m_bg; }),
      row(
          "table", "header_rule", flag_of,
          [](auto& t) -> auto& { return t.m_table_header_rule; }),
      row(
          "table", "row_rules", flag_of,
          [](auto& t) -> auto& { return t.m_table_row_rules; }),
      row(
          "links", "title", title_of,
          [](auto& t) -> auto& { return t.m_links_title; }),
      row(
          "links", "title_fg", color_of<false>,
          [](auto& t) -> auto& { return t.m_links_title_style.m_fg; }),
      row(
          "links", "fg", color_of<false>,
          [](auto& t) -> auto& { return t.m_links.m_fg; }),
      row(
          "notes", "title", title_of,
          [](auto& t) -> auto& { return t.m_notes_title; }),
      row(
          "notes", "title_fg", color_of<false>,
          [](auto& t) -> auto& { return t.m_notes_title_style.m_fg; }),
      row(
          "notes", "fg", color_of<false>,
          [](auto& t) -> auto& { return t.m_notes.m_fg; }),
  };
  // The tables that are one colour pair, and the quote's text.
  for (auto [table, s] : {std::pair{"text", &theme::m_text},
                          {"emphasis", &theme::m_emphasis},
                          {"strong", &theme::m_strong},
                          {"strikethrough", &theme::m_strikethrough},
                          {"code", &theme::m_code},
                          {"link", &theme::m_link},
                          {"code_block", &theme::m_code_block},
                          {"quote", &theme::m_quote},
                          {"caption", &theme::m_caption}}) {
    // The member pointer is copied in as s = s because a C++17 lambda cannot capture a structured
    // binding by name, and the rows are run after this loop has ended.
    rows.push_back(row(
        table, "fg",
        color_of<false>, [s = s](auto& t) -> auto& { return (t.*s).m_fg; }));
    rows.push_back(row(
        table, "bg",
        color_of<true>, [s = s](auto& t) -> auto& { return (t.*s).m_bg; }));
  }
  for (int level = 0; level < 3; ++level) {
    const std::string table = "heading" + std::to_string(level + 1);
    // Level 1 is the table heading2. It is captured by value here, and heading again in each row,
    // because these locals are gone when the rows are run; a reference would dangle.
    auto heading = [level](auto& t) -> auto& { return t.m_heading[level]; };
    rows.push_back(row(
        table, "fg", color_of<false>, [heading](auto& t) -> auto& {
          return heading(t).m_style.m_fg;
        }));
    rows.push_back(row(
        table, "bg", color_of<true>, [heading](auto& t) -> auto& {
          return heading(t).m_style.m_bg;
        }));
    rows.push_back(row(
        table, "band",
        flag_of, [heading](auto& t) -> auto& { return heading(t).m_band; }));
    rows.push_back(row(
        table, "align", alignment_of, [heading](auto& t) -> auto& {
          return heading(t).m_align;
        }));
    rows.push_back(row(
        table, "underline", glyph_of<true>, [heading](auto& t) -> auto& {
          return heading(t).m_underline;
        }));
    rows.push_back(row(
        table, "underline_fg", color_of<false>, [heading](auto& t) -> auto& {
          return heading(t).m_underline_style.m_fg;
        }));
  }
  return rows;
}

const std::vector<theme_key>& theme_keys() {
  // Built once and not changed after: key_index keeps pointers to these rows, which a growing
  // vector would leave dangling.
  static const std::vector<theme_key> rows = make_theme_keys();
  return rows;
}

// The rows by table and key; the names sorted, for "did you mean".
struct key_index {
  std::map<std::string, std::map<std::string, const theme_key*>> m_tables;
  std::vector<std::string> m_table_names;
};

const key_index& keys_by_table() {
  static const key_index index = [] {
    key_index i;
    for (const theme_key& k : theme_keys())
      i.m_tables[k.m_table][k.m_key] = &k;
    for (const auto& t : i.m_tables)
      i.m_table_names.push_back(t.first);
    return i;
  }();
  return index;
}

} // namespace aux_theme

// en_US and de pass; an empty code, one over 32 bytes, _en and ../de do not. The casts are needed
// because isalpha and isalnum are not defined for the negative values a plain char may hold.
bool valid_language(const std::string& code) {
  // Letters, then letters, digits, _ or -: never a path.
  if (code.empty() || code.size() > 32 || !isalpha((unsigned char)code[0]))
    return false;
  for (char c : code)
    if (!isalnum((unsigned char)c) && c != '_' && c != '-')
      return false;
  return true;
}

std::string hyphenation_patterns_for(const std::string& code) {
  // en-US and en_US both give /usr/share/hyphen/hyph_en_US.dic. The code is not checked here, so
  // it must have passed valid_language.
  std::string name = code;
  for (char& c : name)
    if (c == '-')
      c = '_';
  return std::string(c_hyphen_dir) + "/hyph_" + name + ".dic";
}

// Reports a bad file through errors rather than by throwing; the theme it returns then still has
// defaults for what failed, so look at errors before using it. The vector should come in empty:
// entries already there would be sorted in with the new ones and would switch the margin check
// off.
theme parse_theme(const std::string& toml_text, const std::string& dir,
                  std::vector<diagnostic>* errors) {
  using namespace aux_theme;
  auto error = [&](const toml::source_region& at, const std::string& field,
                   const std::string& message) {
    errors->push_back(
        diagnostic(int(at.begin.line), int(at.begin.column), message, field));
  };
  theme th;
  tool_toml::toml_fault guard;
  if (!tool_toml::try_check_toml_source(toml_text, &guard)) {
    errors->push_back(
        diagnostic(int(guard.m_line), int(guard.m_column), guard.m_message));
    return th;
  }
  toml::table root;
  try {
    root = toml::parse(toml_text);
  } catch (const toml::parse_error& e) {
    error(e.source(), "",
          tool_toml::parse_error_message(toml_text, int(e.source().begin.line),
                                         int(e.source().begin.column),
                                         std::string(e.description())));
    return th;
  }
  const key_index& index = keys_by_table();
  for (const auto& [key, node] : root) {
    std::string name(key.str());
    auto known = index.m_tables.find(name);
    // A key written above the first table lands here as well: width = 60 at the top is reported as
    // unknown table [width].
    if (known == index.m_tables.end()) {
      // An unknown name is raw text from the file, so its control characters are escaped before it
      // is shown; a known one equals a row's name and needs no escaping.
      error(key.source(), "",
            "unknown table [" + tool_text::escaped_controls(name) + "]" +
                tool_cli::did_you_mean(name, index.m_table_names));
      continue;
    }
    const toml::table* t = node.as_table();
    if (!t) {
      error(node.source(), name,
            shown(node) + " is not a table: write [" + name +
                "] above its keys");
      continue;
    }
    std::vector<std::string> keys;
    for (const auto& k : known->second)
      keys.push_back(k.first);
    for (const auto& [k, v] : *t) {
      const std::string field = name + "." + std::string(k.str());
      auto row = known->second.find(std::string(k.str()));
      if (row == known->second.end()) {
        error(k.source(), tool_text::escaped_controls(field),
              "unknown key in [" + name + "]" +
                  tool_cli::did_you_mean(std::string(k.str()), keys));
        continue;
      }
      try {
        row->second->m_read(v, dir, &th);
      } catch (const fault& f) {
        error(f.m_node->source(), field, f.m_message);
      }
    }
  }
  // The keys come in name order; the file's order reads better.
  std::stable_sort(errors->begin(), errors->end(),
                   [](const diagnostic& a, const diagnostic& b) {
                     return a.m_line != b.m_line ? a.m_line < b.m_line
                                                 : a.m_column < b.m_column;
                   });
  // 80 columns allow margins of 64 together, 20 columns allow 4. Skipped after any error, because
  // a refused width or margin still holds its default here and the sum would be judged on a number
  // the file does not have.
  if (errors->empty() &&
      th.m_margin_left + th.m_margin_right > th.m_width - 16) {
    const toml::node* page = root.get("page");
    error(page ? page->source() : toml::source_region{}, "page",
          "the margins leave fewer than 16 columns of text on a page " +
              std::to_string(th.m_width) + " wide");
  }
  return th;
}

std::vector<std::string> theme_key_names() {
  std::vector<std::string> names;
  for (const aux_theme::theme_key& k : aux_theme::theme_keys())
    names.push_back(k.m_table + "." + k.m_key);
  return names;
}

std::string theme_key_value(const theme& th, const std::string& name) {
  for (const aux_theme::theme_key& k : aux_theme::theme_keys())
    if (k.m_table + "." + k.m_key == name)
      return k.m_value(th);
  // An unknown name gives a text with nothing in it, while a key whose text value is empty gives
  // two quote marks, so the two can be told apart.
  return "";
}

theme parse_theme(const std::string& toml_text, const std::string& dir) {
  std::vector<diagnostic> errors;
  theme th = parse_theme(toml_text, dir, &errors);
  if (!errors.empty()) {
    const diagnostic& d = errors[0];
    std::string s;
    if (d.m_line > 0)
      s = "line " + std::to_string(d.m_line) + ", column " +
          std::to_string(d.m_column) + ": ";
    if (!d.m_field.empty())
      s += d.m_field + ": ";
    s += d.m_message;
    if (errors.size() > 1)
      s += " (and " + std::to_string(errors.size() - 1) + " more)";
    throw tool_error(s);
  }
  return th;
}

} // namespace tyset_tool
