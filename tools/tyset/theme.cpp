#include "tyset/theme.h"

#include <algorithm>
#include <map>
#include <set>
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

bool is_control(uint32_t u) { return u < 0x20 || u == 0x7F; }

// A bad value: the key's reading stops, and the theme's reading goes on
// with the next key, so that one run reports every fault of the file.
struct fault {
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

int color_of(const toml::node& n, bool background) {
  int v = -1;
  if (auto i = n.value_exact<int64_t>())
    v = *i >= 0 && *i <= 15 ? int(*i) : -1;
  else if (auto s = n.value_exact<std::string>())
    v = tool_colors::color_number(*s);
  if (v < 0)
    fail(n, shown(n) +
                " is not a colour: a number from 0 to 15 or a name such as "
                "\"light cyan\"");
  if (background && v > 7)
    fail(n, shown(n) + ": " + tool_colors::background_fault(v));
  return v;
}

int number_of(const toml::node& n, int lo, int hi) {
  auto i = n.value_exact<int64_t>();
  if (!i || *i < lo || *i > hi)
    fail(n, shown(n) + " is not a whole number from " + std::to_string(lo) +
                " to " + std::to_string(hi));
  return int(*i);
}

bool flag_of(const toml::node& n) {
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
uint8_t glyph_of(const toml::node& n, bool none_allowed) {
  std::string s = text_of(n);
  if (s.empty() && none_allowed)
    return 0;
  uint32_t u = 0;
  size_t used = tool_text::decode_utf8(
      reinterpret_cast<const uint8_t*>(s.data()), s.size(), &u);
  int g = used == 0 ? -1 : tool_text::unicode_to_cp437(u);
  if (used != s.size() || g <= 0 || g == ' ' || is_control(u))
    fail(n, shown(n) +
                " is not one character that code page 437 can draw, such "
                "as \"═\"" +
                (none_allowed ? std::string(", or \"\" for none") : ""));
  return uint8_t(g);
}

std::string font_path_of(const toml::node& n, const std::string& dir) {
  std::string s = text_of(n);
  if (s.empty())
    return s;
  // A bare name is one of the system's fonts; a path is the theme's own.
  if (s.find('/') == std::string::npos &&
      (s.size() < 4 || s.compare(s.size() - 4, 4, ".flf") != 0))
    return std::string(c_figlet_dir) + "/" + s + ".flf";
  if (s[0] == '/' || dir.empty())
    return s;
  return dir + "/" + s;
}

// The keys each table takes, so that a misspelt one is an error rather
// than a look that silently stays the default.
const std::map<std::string, std::set<std::string>> c_keys = {
    {"page",
     {"width", "margin_left", "margin_right", "margin_top", "margin_bottom",
      "block_gap", "justify", "hyphenate", "language"}},
    {"text", {"fg", "bg"}},
    {"heading1",
     {"fg", "bg", "band", "align", "underline", "underline_fg", "font",
      "fill"}},
    {"heading2", {"fg", "bg", "band", "align", "underline", "underline_fg"}},
    {"heading3", {"fg", "bg", "band", "align", "underline", "underline_fg"}},
    {"emphasis", {"fg", "bg"}},
    {"strong", {"fg", "bg"}},
    {"strikethrough", {"fg", "bg"}},
    {"code", {"fg", "bg"}},
    {"link", {"fg", "bg"}},
    {"code_block", {"fg", "bg"}},
    {"quote", {"fg", "bg", "bar", "bar_fg"}},
    {"rule", {"fg", "glyph"}},
    {"list", {"fg", "bullets", "done"}},
    {"table", {"fg", "header_fg", "header_bg", "header_rule", "row_rules"}},
    {"caption", {"fg", "bg"}},
    {"links", {"title", "title_fg", "fg"}},
    {"notes", {"title", "title_fg", "fg"}},
};

// Every character of a text has a glyph.
bool drawable(const std::string& text) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0, used = 0; i < text.size(); i += used) {
    uint32_t u = 0;
    used = tool_text::decode_utf8(p + i, text.size() - i, &u);
    if (used == 0 || is_control(u) || tool_text::unicode_to_cp437(u) < 0)
      return false;
  }
  return true;
}

// One key of a table; the key is known to the table.
void read_key(const std::string& name, const std::string& key,
              const toml::node& n, theme* th, const std::string& dir) {
  if (name == "page") {
    struct {
      const char* m_key;
      int m_lo, m_hi;
      int* m_out;
    } numbers[] = {
        {"width", 20, 80, &th->m_width},
        {"margin_left", 0, 30, &th->m_margin_left},
        {"margin_right", 0, 30, &th->m_margin_right},
        {"margin_top", 0, 25, &th->m_margin_top},
        {"margin_bottom", 0, 25, &th->m_margin_bottom},
        {"block_gap", 0, 5, &th->m_block_gap},
    };
    for (const auto& k : numbers)
      if (key == k.m_key)
        *k.m_out = number_of(n, k.m_lo, k.m_hi);
    if (key == "justify")
      th->m_justify = flag_of(n);
    if (key == "hyphenate")
      th->m_hyphenate = flag_of(n);
    if (key == "language") {
      const std::string language = text_of(n);
      if (!valid_language(language))
        fail(n, shown(n) + " is not a language code such as \"en_US\" or "
                           "\"de\"");
      th->m_language = language;
    }
    return;
  }
  style* s = nullptr;
  if (name.compare(0, 7, "heading") == 0) {
    heading_style& h = th->m_heading[name[7] - '1'];
    s = &h.m_style;
    if (key == "align") {
      std::string a = text_of(n);
      if (a != "left" && a != "center" && a != "centre")
        fail(n, shown(n) + " is not \"left\" or \"center\"");
      h.m_align = a == "left" ? alignment::left : alignment::center;
    } else if (key == "band") {
      h.m_band = flag_of(n);
    } else if (key == "underline") {
      h.m_underline = glyph_of(n, true);
    } else if (key == "underline_fg") {
      h.m_underline_style.m_fg = color_of(n, false);
    } else if (key == "font") {
      h.m_font = font_path_of(n, dir);
    } else if (key == "fill") {
      h.m_font_fill = glyph_of(n, true);
    }
  } else if (name == "quote") {
    s = &th->m_quote;
    if (key == "bar")
      th->m_quote_bar_glyph = glyph_of(n, false);
    else if (key == "bar_fg")
      th->m_quote_bar.m_fg = color_of(n, false);
  } else if (name == "rule") {
    s = &th->m_rule;
    if (key == "glyph")
      th->m_rule_glyph = glyph_of(n, false);
  } else if (name == "list") {
    s = &th->m_bullet;
    if (key == "bullets") {
      const toml::array* a = n.as_array();
      if (!a || a->empty())
        fail(n, shown(n) +
                    " is not a list of characters, one per depth, such as "
                    "[\"•\", \"○\"]");
      std::vector<uint8_t> bullets;
      for (const toml::node& b : *a)
        bullets.push_back(glyph_of(b, false));
      th->m_bullets = bullets;
    } else if (key == "done") {
      th->m_task_done_glyph = glyph_of(n, false);
    }
  } else if (name == "table") {
    s = &th->m_table_border;
    if (key == "header_fg")
      th->m_table_header.m_fg = color_of(n, false);
    else if (key == "header_bg")
      th->m_table_header.m_bg = color_of(n, true);
    else if (key == "header_rule")
      th->m_table_header_rule = flag_of(n);
    else if (key == "row_rules")
      th->m_table_row_rules = flag_of(n);
  } else if (name == "links" || name == "notes") {
    const bool links = name == "links";
    if (key == "title") {
      const std::string title = text_of(n);
      if (!drawable(title))
        fail(n, shown(n) + " has a character that code page 437 cannot "
                           "draw");
      (links ? th->m_links_title : th->m_notes_title) = title;
    } else if (key == "title_fg") {
      (links ? th->m_links_title_style : th->m_notes_title_style).m_fg =
          color_of(n, false);
    } else if (key == "fg") {
      (links ? th->m_links : th->m_notes).m_fg = color_of(n, false);
    }
    return;
  } else {
    s = name == "text"            ? &th->m_text
        : name == "emphasis"      ? &th->m_emphasis
        : name == "strong"        ? &th->m_strong
        : name == "code"          ? &th->m_code
        : name == "link"          ? &th->m_link
        : name == "strikethrough" ? &th->m_strikethrough
        : name == "caption"       ? &th->m_caption
                                  : &th->m_code_block;
  }
  if (key == "fg")
    s->m_fg = color_of(n, false);
  else if (key == "bg")
    s->m_bg = color_of(n, true);
}

} // namespace aux_theme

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
  std::string name = code;
  for (char& c : name)
    if (c == '-')
      c = '_';
  return std::string(c_hyphen_dir) + "/hyph_" + name + ".dic";
}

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
    error(e.source(), "", std::string(e.description()));
    return th;
  }
  std::vector<std::string> tables;
  for (const auto& known : c_keys)
    tables.push_back(known.first);
  for (const auto& [key, node] : root) {
    std::string name(key.str());
    auto known = c_keys.find(name);
    if (known == c_keys.end()) {
      error(key.source(), "",
            "unknown table [" + tool_text::escaped_controls(name) + "]" +
                tool_cli::did_you_mean(name, tables));
      continue;
    }
    const toml::table* t = node.as_table();
    if (!t) {
      error(node.source(), name,
            shown(node) + " is not a table: write [" + name +
                "] above its keys");
      continue;
    }
    const std::vector<std::string> keys(known->second.begin(),
                                        known->second.end());
    for (const auto& [k, v] : *t) {
      const std::string field = name + "." + std::string(k.str());
      if (!known->second.count(std::string(k.str()))) {
        error(k.source(), tool_text::escaped_controls(field),
              "unknown key in [" + name + "]" +
                  tool_cli::did_you_mean(std::string(k.str()), keys));
        continue;
      }
      try {
        read_key(name, std::string(k.str()), v, &th, dir);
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
  if (errors->empty() &&
      th.m_margin_left + th.m_margin_right > th.m_width - 16) {
    const toml::node* page = root.get("page");
    error(page ? page->source() : toml::source_region{}, "page",
          "the margins leave fewer than 16 columns of text on a page " +
              std::to_string(th.m_width) + " wide");
  }
  return th;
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
