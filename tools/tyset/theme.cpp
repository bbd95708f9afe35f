#include "theme.h"

#include <map>
#include <set>
#include <toml++/toml.h>

#include "picture.h"
#include "toml_guard.h"
#include "tool_colors.h"
#include "tool_text.h"

namespace tyset_tool {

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

std::string where(const toml::node& n) {
  return "line " + std::to_string(n.source().begin.line) + ": ";
}

int color_of(const toml::node& n, const std::string& key, bool background) {
  int v = -1;
  if (auto i = n.value<int64_t>())
    v = *i >= 0 && *i <= 15 ? int(*i) : -1;
  else if (auto s = n.value<std::string>())
    v = tool_colors::color_number(*s);
  if (v < 0)
    throw tool_error(where(n) + key +
                     " is a colour: a number from 0 to 15 or a name such as "
                     "\"light cyan\"");
  if (background && v > 7)
    throw tool_error(where(n) + key + " = " + tool_colors::c_color_names[v] +
                     ": " + tool_colors::background_fault(v));
  return v;
}

int number_of(const toml::node& n, const std::string& key, int lo, int hi) {
  auto i = n.value<int64_t>();
  if (!n.is_integer() || !i || *i < lo || *i > hi)
    throw tool_error(where(n) + key + " takes a whole number from " +
                     std::to_string(lo) + " to " + std::to_string(hi));
  return int(*i);
}

bool flag_of(const toml::node& n, const std::string& key) {
  if (!n.is_boolean())
    throw tool_error(where(n) + key + " is true or false");
  return *n.value<bool>();
}

std::string text_of(const toml::node& n, const std::string& key) {
  if (!n.is_string())
    throw tool_error(where(n) + key + " is a text in quotes");
  return *n.value<std::string>();
}

// One code page 437 glyph, given as the character itself; "" is none.
uint8_t glyph_of(const toml::node& n, const std::string& key,
                 bool none_allowed) {
  std::string s = text_of(n, key);
  if (s.empty() && none_allowed)
    return 0;
  uint32_t u = 0;
  size_t used = tool_text::decode_utf8(
      reinterpret_cast<const uint8_t*>(s.data()), s.size(), &u);
  int g = used == 0 ? -1 : tool_text::unicode_to_cp437(u);
  if (used != s.size() || g <= 0 || g == ' ' || is_control(u))
    throw tool_error(where(n) + key +
                     " is one character that code page 437 can draw, such "
                     "as \"═\"" +
                     (none_allowed ? std::string(", or \"\" for none") : ""));
  return uint8_t(g);
}

std::string font_path_of(const toml::node& n, const std::string& dir) {
  std::string s = text_of(n, "font");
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

void read_style(const toml::table& t, style* s) {
  if (const toml::node* n = t.get("fg"))
    s->m_fg = color_of(*n, "fg", false);
  if (const toml::node* n = t.get("bg"))
    s->m_bg = color_of(*n, "bg", true);
}

void read_table(const std::string& name, const toml::table& t, theme* th,
                const std::string& dir) {
  if (name == "page") {
    auto num = [&](const char* key, int lo, int hi, int* out) {
      if (const toml::node* n = t.get(key))
        *out = number_of(*n, key, lo, hi);
    };
    num("width", 20, 80, &th->m_width);
    num("margin_left", 0, 30, &th->m_margin_left);
    num("margin_right", 0, 30, &th->m_margin_right);
    num("margin_top", 0, 25, &th->m_margin_top);
    num("margin_bottom", 0, 25, &th->m_margin_bottom);
    num("block_gap", 0, 5, &th->m_block_gap);
    if (const toml::node* n = t.get("justify"))
      th->m_justify = flag_of(*n, "justify");
    if (const toml::node* n = t.get("hyphenate"))
      th->m_hyphenate = flag_of(*n, "hyphenate");
    if (const toml::node* n = t.get("language")) {
      th->m_language = text_of(*n, "language");
      if (!valid_language(th->m_language))
        throw tool_error(where(*n) +
                         "language is a code such as \"en_US\" or \"de\"");
    }
    return;
  }
  if (name.compare(0, 7, "heading") == 0) {
    heading_style& h = th->m_heading[name[7] - '1'];
    read_style(t, &h.m_style);
    if (const toml::node* n = t.get("align")) {
      std::string a = text_of(*n, "align");
      if (a != "left" && a != "center" && a != "centre")
        throw tool_error(where(*n) + "align is \"left\" or \"center\"");
      h.m_align = a == "left" ? alignment::left : alignment::center;
    }
    if (const toml::node* n = t.get("band"))
      h.m_band = flag_of(*n, "band");
    if (const toml::node* n = t.get("underline"))
      h.m_underline = glyph_of(*n, "underline", true);
    if (const toml::node* n = t.get("underline_fg"))
      h.m_underline_style.m_fg = color_of(*n, "underline_fg", false);
    if (const toml::node* n = t.get("font"))
      h.m_font = font_path_of(*n, dir);
    if (const toml::node* n = t.get("fill"))
      h.m_font_fill = glyph_of(*n, "fill", true);
    return;
  }
  if (name == "quote") {
    read_style(t, &th->m_quote);
    if (const toml::node* n = t.get("bar"))
      th->m_quote_bar_glyph = glyph_of(*n, "bar", false);
    if (const toml::node* n = t.get("bar_fg"))
      th->m_quote_bar.m_fg = color_of(*n, "bar_fg", false);
    return;
  }
  if (name == "rule") {
    read_style(t, &th->m_rule);
    if (const toml::node* n = t.get("glyph"))
      th->m_rule_glyph = glyph_of(*n, "glyph", false);
    return;
  }
  if (name == "list") {
    read_style(t, &th->m_bullet);
    if (const toml::node* n = t.get("bullets")) {
      const toml::array* a = n->as_array();
      if (!a || a->empty())
        throw tool_error(where(*n) +
                         "bullets is a list of characters, one per depth, "
                         "such as [\"•\", \"○\"]");
      th->m_bullets.clear();
      for (const toml::node& b : *a)
        th->m_bullets.push_back(glyph_of(b, "bullets", false));
    }
    if (const toml::node* n = t.get("done"))
      th->m_task_done_glyph = glyph_of(*n, "done", false);
    return;
  }
  if (name == "table") {
    read_style(t, &th->m_table_border);
    if (const toml::node* n = t.get("header_fg"))
      th->m_table_header.m_fg = color_of(*n, "header_fg", false);
    if (const toml::node* n = t.get("header_bg"))
      th->m_table_header.m_bg = color_of(*n, "header_bg", true);
    if (const toml::node* n = t.get("header_rule"))
      th->m_table_header_rule = flag_of(*n, "header_rule");
    if (const toml::node* n = t.get("row_rules"))
      th->m_table_row_rules = flag_of(*n, "row_rules");
    return;
  }
  if (name == "links" || name == "notes") {
    bool links = name == "links";
    std::string* title = links ? &th->m_links_title : &th->m_notes_title;
    if (const toml::node* n = t.get("title")) {
      *title = text_of(*n, "title");
      if (!drawable(*title))
        throw tool_error(where(*n) + "title has a character that code page 437 "
                                     "cannot draw");
    }
    if (const toml::node* n = t.get("title_fg"))
      (links ? th->m_links_title_style : th->m_notes_title_style).m_fg =
          color_of(*n, "title_fg", false);
    if (const toml::node* n = t.get("fg"))
      (links ? th->m_links : th->m_notes).m_fg = color_of(*n, "fg", false);
    return;
  }
  style* s = name == "text"            ? &th->m_text
             : name == "emphasis"      ? &th->m_emphasis
             : name == "strong"        ? &th->m_strong
             : name == "code"          ? &th->m_code
             : name == "link"          ? &th->m_link
             : name == "strikethrough" ? &th->m_strikethrough
             : name == "caption"       ? &th->m_caption
                                       : &th->m_code_block;
  read_style(t, s);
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

theme parse_theme(const std::string& toml_text, const std::string& dir) {
  using namespace aux_theme;
  tool_toml::toml_fault fault;
  if (!tool_toml::try_check_toml_source(toml_text, &fault))
    throw tool_error((fault.m_line > 0
                          ? "line " + std::to_string(fault.m_line) +
                                ", column " + std::to_string(fault.m_column) +
                                ": "
                          : std::string()) +
                     fault.m_message);
  toml::table root;
  try {
    root = toml::parse(toml_text);
  } catch (const toml::parse_error& e) {
    throw tool_error("line " + std::to_string(e.source().begin.line) + ": " +
                     std::string(e.description()));
  }
  theme th;
  for (const auto& [key, node] : root) {
    std::string name(key.str());
    auto known = c_keys.find(name);
    if (known == c_keys.end())
      throw tool_error(where(node) + "unknown table [" + name + "]");
    const toml::table* t = node.as_table();
    if (!t)
      throw tool_error(where(node) + name + " is a table: write [" + name +
                       "] above its keys");
    for (const auto& [k, v] : *t)
      if (!known->second.count(std::string(k.str())))
        throw tool_error(where(v) + "unknown key " + std::string(k.str()) +
                         " in [" + name + "]");
    read_table(name, *t, &th, dir);
  }
  if (th.m_margin_left + th.m_margin_right > th.m_width - 16)
    throw tool_error("the margins leave fewer than 16 columns of text on a "
                     "page " +
                     std::to_string(th.m_width) + " wide");
  return th;
}

} // namespace tyset_tool
