/*
 * Translates a menu or section between TOML text, the source model in memory and the chunked
 * binary file. try_parse_toml and try_decode fill a source, while try_write_toml and encode turn
 * one back into text or bytes. Parsing goes through table_reader, which notes the keys it is asked
 * for so that finish can report the rest. Findings gather in one report, and the TOML functions
 * take their result from it too, so it should come in without errors. Records are appended to the
 * lists, so the source to fill should be fresh. Lint judges the model itself, whichever form it
 * came from.
 */
#include "cfg_source.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <toml++/toml.h>

#include "toml_guard.h"
#include "tool_text.h"

namespace tycfg_tool {

// The parser, the writer and lint use these names by index, so a new order here would attach them
// to the wrong values.
const char* const c_picture_keys[4] = {"header", "footer", "band",
                                       "selected_band"};
const char* const c_offset_keys[3] = {"selected_band", "title", "byline_end"};
const char* const c_color_keys[4] = {"title", "selected_title", "byline",
                                     "selected_byline"};

namespace {

// The sixteen PC text colours by number; "gray" is read as "grey".
const char* const c_color_names[16] = {
    "black",     "blue",          "green",       "cyan",
    "red",       "magenta",       "brown",       "light grey",
    "dark grey", "light blue",    "light green", "light cyan",
    "light red", "light magenta", "yellow",      "white"};

std::string lower_words(const std::string& s) {
  // Lower case, runs of blanks as one space, "gray" as "grey".
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_') {
      // The first test drops leading blanks and the second folds runs, so "  Light--Blue" becomes
      // "light blue".
      if (!out.empty() && out.back() != ' ')
        out += ' ';
    } else {
      out += (char)((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  // The new spelling is as long as the old one, so the search can go on four characters further.
  for (size_t i = out.find("gray"); i != std::string::npos;
       i = out.find("gray", i + 4))
    out[i + 2] = 'e';
  return out;
}

// Compares whole words exactly, so it expects text that has been through lower_words. An unknown
// word gives -1.
int color_number(const std::string& word) {
  for (int i = 0; i < 16; i++)
    if (word == c_color_names[i])
      return i;
  return -1;
}

std::string pos_text(pos at) {
  if (at.line == 0)
    return "";
  return ":" + std::to_string(at.line) + ":" + std::to_string(at.column);
}

pos pos_of(const toml::source_region& s) {
  return pos{(uint32_t)s.begin.line, (uint32_t)s.begin.column};
}

// Display text: UTF-8 in the source, code page 437 in the file.
bool try_to_cp437(const std::string& utf8, std::string* out, std::string* why) {
  return tool_text::try_utf8_to_cp437(utf8, out, why);
}

bool is_utf8(const std::string& s) {
  return tool_text::is_utf8(reinterpret_cast<const uint8_t*>(s.data()),
                            s.size());
}

// A TOML basic string holding the bytes of s, which are UTF-8.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  // Unsigned, because UTF-8 bytes from 0x80 up could otherwise be negative and pass the test for
  // control characters below 0x20.
  for (unsigned char c : s) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    default:
      if (c < 0x20 || c == 0x7F) {
        char buf[8];
        // A control byte such as 0x01 becomes a backslash, "u" and "0001", which with the closing
        // NUL takes seven of the eight bytes.
        snprintf(buf, sizeof buf, "\\u%04X", c);
        out += buf;
      } else {
        out += (char)c;
      }
    }
  }
  return out + "\"";
}

// High digit first, so 74 becomes "4a"; try_unhex reverses it.
std::string hex_of(const bytes_t& b) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Takes two digits for each byte, in either case: "4A" gives 4 * 16 + 10 = 74. An empty string
// succeeds with no bytes. An odd length fails before out is touched, while a bad digit leaves the
// bytes decoded so far in it.
bool try_unhex(const std::string& s, bytes_t* out) {
  if (s.size() % 2)
    return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; k++) {
      char c = s[k];
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0)
        return false;
      v = v * 16 + d;
    }
    out->push_back((uint8_t)v);
  }
  return true;
}

// Reads the keys of one TOML table, reporting unknown keys and wrong types.
class table_reader {
public:
  // Keeps a reference to the table, which must therefore outlive the reader. The prefix brings its
  // own separator: "pictures." and "band" give "pictures.band".
  table_reader(const toml::table& t, std::string prefix, report* r)
      : m_t(t), m_prefix(std::move(prefix)), m_r(r) {}

  pos at() const { return pos_of(m_t.source()); }
  std::string field(const std::string& key) const { return m_prefix + key; }

  // The typed readers below look keys up through here, because finish reports each key that was
  // not noted. A key is noted even when the table lacks it.
  const toml::node* get(const char* key) {
    m_known.insert(key);
    return m_t.get(key);
  }

  // A string; `display` turns UTF-8 into code page 437.
  bool string(const char* key, bool required, bool display, std::string* out,
              pos* out_at = nullptr) {
    const toml::node* n = get(key);
    // An absent optional key counts as success and leaves *out as it was, so the caller's initial
    // value serves as the default.
    if (!n) {
      if (required)
        m_r->error(at(), field(key), "is missing");
      return !required;
    }
    if (out_at)
      *out_at = pos_of(n->source());
    const auto* v = n->as_string();
    if (!v) {
      m_r->error(pos_of(n->source()), field(key), "must be a string");
      return false;
    }
    const std::string& s = v->get();
    if (s.find('\0') != std::string::npos) {
      m_r->error(pos_of(n->source()), field(key),
                 "holds a NUL character, which ends a string in the file");
      return false;
    }
    if (!display) {
      *out = s;
      return true;
    }
    std::string why;
    if (!try_to_cp437(s, out, &why)) {
      m_r->error(pos_of(n->source()), field(key), why);
      return false;
    }
    return true;
  }

  // An absent key leaves s empty, which decodes to no bytes, so a file without tails passes.
  bool hex(const char* key, bytes_t* out) {
    std::string s;
    pos p;
    if (!string(key, false, false, &s, &p))
      return false;
    if (!try_unhex(s, out)) {
      m_r->error(p, field(key), "must be pairs of hexadecimal digits");
      return false;
    }
    return true;
  }

  // An array of `count` integers, each within [lo, hi].
  bool integers(const char* key, bool required, size_t count, int64_t lo,
                int64_t hi, int16_t* out, pos* out_at) {
    const toml::node* n = get(key);
    if (!n) {
      if (required)
        m_r->error(at(), field(key), "is missing");
      return !required;
    }
    *out_at = pos_of(n->source());
    const toml::array* a = n->as_array();
    if (!a || a->size() != count) {
      m_r->error(*out_at, field(key),
                 "must be an array of " + std::to_string(count) + " integers");
      return false;
    }
    // The values are narrowed to int16_t, so lo and hi must lie within that type's range, as they
    // do in the calls below. A bad element ends the loop with the earlier ones already stored.
    for (size_t i = 0; i < count; i++) {
      const auto* v = (*a)[i].as_integer();
      if (!v || v->get() < lo || v->get() > hi) {
        m_r->error(pos_of((*a)[i].source()), field(key),
                   "must hold integers from " + std::to_string(lo) + " to " +
                       std::to_string(hi));
        return false;
      }
      out[i] = (int16_t)v->get();
    }
    return true;
  }

  // Takes a colour pair or its number: "yellow on blue" and 30 both give 0x1E. There is no
  // optional form, and out is written only on success.
  bool attribute(const char* key, uint8_t* out) {
    const toml::node* n = get(key);
    if (!n) {
      m_r->error(at(), field(key), "is missing");
      return false;
    }
    const pos p = pos_of(n->source());
    if (const auto* i = n->as_integer()) {
      if (i->get() < 0 || i->get() > 255) {
        m_r->error(p, field(key), "must be a number from 0 to 255");
        return false;
      }
      *out = (uint8_t)i->get();
      return true;
    }
    // A string that does not parse falls through to the same message as a value of another type.
    if (const auto* s = n->as_string())
      if (try_parse_attribute(s->get(), out))
        return true;
    m_r->error(p, field(key),
               "must be a colour pair such as \"yellow on blue\" or a number "
               "from 0 to 255");
    return false;
  }

  // A sub-table; a missing one is reported when required.
  const toml::table* table(const char* key) {
    // Null stands for a missing key as well as for a wrong type. Both have been reported by then,
    // so the caller only has to fail.
    const toml::node* n = get(key);
    if (!n) {
      m_r->error(at(), field(key), "is missing");
      return nullptr;
    }
    const toml::table* t = n->as_table();
    if (!t)
      m_r->error(pos_of(n->source()), field(key), "must be a table");
    return t;
  }

  // An absent key gives null without a finding, a wrong type gives null with an error, and
  // try_parse_toml tells the two apart by asking the report. An empty array is let through by its
  // own test, since is_array_of_tables is false for it.
  const toml::array* tables(const char* key, pos* out_at) {
    const toml::node* n = get(key);
    if (!n)
      return nullptr;
    *out_at = pos_of(n->source());
    const toml::array* a = n->as_array();
    if (!a || (!a->empty() && !a->is_array_of_tables())) {
      m_r->error(*out_at, field(key),
                 std::string("must be a list of tables ([[") + key + "]])");
      return nullptr;
    }
    return a;
  }

  // Reports every key that nothing asked for.
  bool finish() {
    // Has to run after the last lookup in the table, or keys still to be read would be reported as
    // unknown.
    bool ok = true;
    for (auto&& [k, v] : m_t) {
      (void)v;
      if (!m_known.count(std::string(k.str()))) {
        m_r->error(pos_of(k.source()), field(std::string(k.str())),
                   "is not a key of this table");
        ok = false;
      }
    }
    return ok;
  }

private:
  const toml::table& m_t;
  std::string m_prefix;
  report* m_r;
  std::set<std::string> m_known;
};

// Results are joined with &=, which does not short-circuit as && would, so a bad key does not keep
// the later ones from being read and reported.
bool parse_menu(table_reader& top, const toml::array& sections, menu_source* m,
                report* r) {
  bool ok = top.string("name", false, true, &m->name);
  ok &= top.hex("body_tail", &m->body_tail);
  ok &= top.hex("file_tail", &m->file_tail);
  for (size_t i = 0; i < sections.size(); i++) {
    // The dereference holds because table_reader::tables returns only arrays whose elements are
    // tables.
    const toml::table& t = *sections[i].as_table();
    table_reader rec(t, "sections[" + std::to_string(i) + "].", r);
    menu_source::record out;
    out.at = rec.at();
    pos ignored;
    // The position starts at the record's table and moves to the value of path when there is one;
    // lint points its findings there.
    ok &= rec.string("path", true, false, &out.path, &out.at);
    ok &= rec.string("name", false, true, &out.name);
    // Without this key the six numbers keep their initial zeros.
    ok &= rec.integers("numbers", false, 6, INT16_MIN, INT16_MAX,
                       out.numbers.data(), &ignored);
    ok &= rec.finish();
    m->sections.push_back(out);
  }
  return ok;
}

// Goes on to the next table after a failed one, so that one run reports as much as it can. A null
// articles means the file lists none; that is no error here, and lint judges the count.
bool parse_section(table_reader& top, const toml::array* articles,
                   section_source* s, report* r) {
  bool ok = top.string("title", true, true, &s->title);
  ok &= top.hex("body_tail", &s->body_tail);
  ok &= top.hex("file_tail", &s->file_tail);
  if (const toml::table* t = top.table("pictures")) {
    table_reader pics(*t, "pictures.", r);
    for (int i = 0; i < 4; i++)
      ok &= pics.string(c_picture_keys[i], true, false, &s->pictures[i],
                        &s->picture_at[i]);
    ok &= pics.finish();
  } else {
    ok = false;
  }
  if (const toml::table* t = top.table("placement")) {
    table_reader place(*t, "placement.", r);
    for (int i = 0; i < 3; i++) {
      // The position of the whole table stands in until integers finds the key and replaces it.
      s->offset_at[i] = place.at();
      ok &= place.integers(c_offset_keys[i], true, 2, INT16_MIN, INT16_MAX,
                           s->offsets[i].data(), &s->offset_at[i]);
    }
    ok &= place.finish();
  } else {
    ok = false;
  }
  if (const toml::table* t = top.table("colors")) {
    table_reader colors(*t, "colors.", r);
    for (int i = 0; i < 4; i++)
      ok &= colors.attribute(c_color_keys[i], &s->colors[i]);
    ok &= colors.finish();
  } else {
    ok = false;
  }
  if (!articles)
    return ok;
  for (size_t i = 0; i < articles->size(); i++) {
    const toml::table& t = *(*articles)[i].as_table();
    table_reader art(t, "articles[" + std::to_string(i) + "].", r);
    section_source::article a;
    a.at = art.at();
    // The same fallback as for the offsets: the article's own position until the picture key is
    // found.
    a.picture_at = a.at;
    ok &= art.string("title", true, true, &a.title);
    ok &= art.string("byline", false, true, &a.byline);
    ok &= art.string("file", false, false, &a.file);
    ok &= art.string("picture", true, false, &a.picture, &a.picture_at);
    ok &= art.finish();
    s->articles.push_back(a);
  }
  return ok;
}

// Low byte first, whatever the host's byte order: 0x0102 is written as 02 01. Signed values are
// cast by the caller, so -1 becomes FF FF.
void put_u16(bytes_t* b, uint16_t v) {
  b->push_back((uint8_t)v);
  b->push_back((uint8_t)(v >> 8));
}

// The zero byte alone marks the end, so s must not hold one; table_reader::string refuses such
// text in a source.
void put_string(bytes_t* b, const std::string& s) {
  b->insert(b->end(), s.begin(), s.end());
  b->push_back(0);
}

// Writes an eight-byte header, the tag and then the size, both low byte first, followed by the
// body and the tail. The size counts the body alone: 300 bytes give 2C 01 00 00, however long the
// tail is.
bytes_t chunk(uint32_t magic, const bytes_t& body, const bytes_t& tail) {
  bytes_t out;
  for (int i = 0; i < 4; i++)
    out.push_back((uint8_t)(magic >> (8 * i)));
  const uint32_t size = (uint32_t)body.size();
  for (int i = 0; i < 4; i++)
    out.push_back((uint8_t)(size >> (8 * i)));
  out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

// Makes a copy, because the bytes that try_decode reads from lie in a buffer that is gone when it
// returns.
std::string text_of(const menu_config::text& t) {
  return std::string(const_cast<const char*>(t.chars), t.length);
}

// The bytes from the cursor to the end of the unpacker's range.
bytes_t rest_of(const unpacker& u) {
  // Gives what has not been unpacked yet, so it is meant to be called once the last known field
  // has been read.
  const uint8_t* p =
      static_cast<const uint8_t*>(const_cast<const void*>(u.peek_untyped()));
  return bytes_t(p, p + u.remain());
}

} // namespace

// Warnings do not count, so a report with nothing else in it still lets parsing and writing
// succeed.
bool report::has_errors() const {
  for (const auto& d : items)
    if (d.error)
      return true;
  return false;
}

// One line for each finding, such as "a.toml:3:8: error: title: must be a string". A finding about
// the whole file has no field, and that part is left out.
std::string report::format() const {
  std::string out;
  for (const auto& d : items) {
    out += file + pos_text(d.at) + (d.error ? ": error: " : ": warning: ");
    if (!d.field.empty())
      out += d.field + ": ";
    out += d.message + "\n";
  }
  return out;
}

// "Yellow_on-Blue" is first normalised to "yellow on blue", then split into 14 and 1, which give
// 14 | (1 << 4) = 0x1E. An unknown colour on either side fails and leaves out alone.
bool try_parse_attribute(const std::string& s, uint8_t* out) {
  const std::string w = lower_words(s);
  // No colour name contains " on ", so the first match is the separator; it is four characters
  // long, hence the + 4 below.
  const size_t on = w.find(" on ");
  if (on == std::string::npos)
    return false;
  const int fg = color_number(w.substr(0, on));
  const int bg = color_number(w.substr(on + 4));
  if (fg < 0 || bg < 0)
    return false;
  // A background of 8-15 sets bit 7, shown as a bright background.
  *out = (uint8_t)(fg | (bg << 4));
  return true;
}

// The reverse of try_parse_attribute: 0x9F gives "white on light blue". Both halves of a byte lie
// in 0 to 15, so there is a name for each value.
std::string attribute_name(uint8_t a) {
  return std::string(c_color_names[a & 15]) + " on " + c_color_names[a >> 4];
}

bool try_parse_toml(const std::string& text, source* out, report* r) {
  tool_toml::toml_fault fault;
  // The guard sees the text before the parser does, and a fault found here ends the work.
  if (!tool_toml::try_check_toml_source(text, &fault)) {
    r->error(pos{uint32_t(fault.m_line), uint32_t(fault.m_column)}, "",
             fault.m_message);
    return false;
  }
  toml::table top;
  try {
    top = toml::parse(text, r->file);
  } catch (const toml::parse_error& e) {
    r->error(pos_of(e.source()), "", std::string(e.description()));
    return false;
  }
  table_reader reader(top, "", r);
  pos sections_at, articles_at;
  const toml::array* sections = reader.tables("sections", &sections_at);
  const toml::array* articles = reader.tables("articles", &articles_at);
  // Past this point a null pointer can only mean an absent key. Without the return, a sections key
  // of the wrong type would still select the menu branch and *sections would dereference null.
  if (r->has_errors())
    return false;
  // An empty "sections = []" gives a non-null array too, so it counts as a menu.
  const bool is_menu = sections || (!articles && top.contains("sections"));
  if (is_menu && articles) {
    r->error(articles_at, "articles",
             "a file holds either [[sections]] (the menu) or [[articles]] "
             "(a section), not both");
    return false;
  }
  bool ok;
  if (is_menu) {
    out->kind = kind_menu;
    ok = parse_menu(reader, *sections, &out->menu, r);
  } else if (articles || top.contains("title")) {
    out->kind = kind_section;
    // A title is enough to mark a section, so there may be no article list to point at; findings
    // about it then use the position of the top table.
    out->section.articles_at = articles ? articles_at : reader.at();
    ok = parse_section(reader, articles, &out->section, r);
  } else {
    r->error(pos{1, 1}, "",
             "neither a menu ([[sections]]) nor a section (title and "
             "[[articles]])");
    return false;
  }
  // Comes after the parse functions because they ask for the top-level keys of their kind. A title
  // in a menu, for example, is reported here as unknown.
  ok &= reader.finish();
  return ok && !r->has_errors();
}

// Unpacks the fields in the order encode writes them. Findings carry no position, since there are
// no source lines. After a failure out may be partly filled, with its kind already set.
bool try_decode(const bytes_t& bytes, source* out, report* r) {
  if (bytes.size() > SEGSIZE_MAX) {
    r->error(pos{}, "", "larger than 65535 bytes, so not a resource");
    return false;
  }
  // An odd address, as in an archive, so nothing relies on alignment.
  bytes_t storage(bytes.size() + 1);
  if (!bytes.empty())
    memcpy(storage.data() + 1, bytes.data(), bytes.size());
  unpacker file(storage.data() + 1, (segsize_t)bytes.size());
  // Whatever does not start with the menu's tag is tried as a section, so a file with a foreign
  // tag fails in try_open and has its message replaced below by one that names both tags.
  const bool is_menu =
      bytes.size() >= 4 && memcmp(bytes.data(), "CFmn", 4) == 0;
  unpacker u = file;
  const char* why = menu_config::try_open(
      &u, is_menu ? menu_config::c_menu_magic : menu_config::c_submenu_magic);
  if (why) {
    if (!is_menu && bytes.size() >= 4 && memcmp(bytes.data(), "CFsm", 4) != 0)
      why = "the chunk tag is neither \"CFmn\" (menu.cfg) nor \"CFsm\" (a "
            "section)";
    r->error(pos{}, "", why);
    return false;
  }
  // The body follows the 8 header bytes, so what lies beyond body_end is kept as the tail and
  // encode can put it back.
  const uint32_t body_end = 8 + u.size();
  bytes_t file_tail(bytes.begin() + body_end, bytes.end());
  if (is_menu) {
    out->kind = kind_menu;
    menu_source& m = out->menu;
    menu_config::text name;
    segsize_t count = 0;
    if ((why = menu_config::try_read_menu_head(&u, &name, &count))) {
      r->error(pos{}, "", why);
      return false;
    }
    m.name = text_of(name);
    for (segsize_t i = 0; i < count; i++) {
      menu_config::menu_record rec;
      if ((why = menu_config::try_read_menu_record(&u, &rec))) {
        r->error(pos{}, "sections[" + std::to_string(i) + "]", why);
        return false;
      }
      menu_source::record out_rec;
      for (int k = 0; k < 6; k++)
        out_rec.numbers[k] = unaligned_load<int16_t>(&rec.numbers.value[k]);
      out_rec.name = text_of(rec.name);
      out_rec.path = text_of(rec.path);
      m.sections.push_back(out_rec);
    }
    m.body_tail = rest_of(u);
    m.file_tail = file_tail;
    return true;
  }
  out->kind = kind_section;
  section_source& s = out->section;
  menu_config::submenu_fields f;
  if ((why = menu_config::try_read_submenu_fields(&u, &f))) {
    r->error(pos{}, "", why);
    return false;
  }
  s.title = text_of(f.title);
  // Same order as c_picture_keys; the offsets and colours below follow their key arrays in the
  // same way.
  s.pictures = {text_of(f.menu_header), text_of(f.menu_footer),
                text_of(f.option_unselected_background),
                text_of(f.option_selected_background)};
  const menu_config::submenu_placement& p = f.placement;
  s.offsets = {{{p.option_selected_offset_x, p.option_selected_offset_y},
                {p.option_title_offset_x, p.option_title_offset_y},
                {p.option_byline_offset_x, p.option_byline_offset_y}}};
  s.colors = {
      p.option_unselected_title_attribute, p.option_selected_title_attribute,
      p.option_unselected_byline_attribute, p.option_selected_byline_attribute};
  for (segsize_t i = 0; i < p.option_count; i++) {
    menu_config::article_fields a;
    if ((why = menu_config::try_read_article(&u, &a))) {
      r->error(pos{}, "articles[" + std::to_string(i) + "]", why);
      return false;
    }
    // The braces fill the article in member order, so a new member in the struct has to be matched
    // here.
    s.articles.push_back({text_of(a.title), text_of(a.byline),
                          text_of(a.filename), text_of(a.resource), pos{},
                          pos{}});
  }
  s.body_tail = rest_of(u);
  s.file_tail = file_tail;
  return true;
}

// The layout has to stay in step with the menu branch of try_decode. The count takes 16 bits, so a
// list longer than 65535 would lose the upper ones; lint comes first for such limits.
bytes_t encode(const menu_source& m) {
  bytes_t body;
  put_string(&body, m.name);
  put_u16(&body, (uint16_t)m.sections.size());
  for (const auto& rec : m.sections) {
    for (int16_t v : rec.numbers)
      put_u16(&body, (uint16_t)v);
    put_string(&body, rec.name);
    put_string(&body, rec.path);
  }
  body.insert(body.end(), m.body_tail.begin(), m.body_tail.end());
  return chunk(menu_config::c_menu_magic, body, m.file_tail);
}

bytes_t encode(const section_source& s) {
  bytes_t body;
  put_string(&body, s.title);
  for (const auto& name : s.pictures)
    put_string(&body, name);
  // Three pairs of offsets, four colours and the count take 12 + 4 + 2 = 18 bytes between the last
  // picture name and the first article.
  for (const auto& o : s.offsets) {
    put_u16(&body, (uint16_t)o[0]);
    put_u16(&body, (uint16_t)o[1]);
  }
  for (uint8_t c : s.colors)
    body.push_back(c);
  put_u16(&body, (uint16_t)s.articles.size());
  for (const auto& a : s.articles) {
    put_string(&body, a.title);
    put_string(&body, a.byline);
    put_string(&body, a.file);
    put_string(&body, a.picture);
  }
  body.insert(body.end(), s.body_tail.begin(), s.body_tail.end());
  return chunk(menu_config::c_submenu_magic, body, s.file_tail);
}

// Everything but a menu is written as a section, kind_unknown included, so the kind must be set
// beforehand.
bytes_t encode(const source& s) {
  return s.kind == kind_menu ? encode(s.menu) : encode(s.section);
}

void lint(const source& s, report* r) {
  if (s.kind == kind_menu)
    lint(s.menu, r);
  else
    lint(s.section, r);
}

// Keys of the top level are written ahead of the first table header, because TOML would otherwise
// count them as part of that table. An error already in the report makes the result false, even if
// the text is complete.
bool try_write_toml(const source& src, std::string* out, report* r) {
  std::string& o = *out;
  o.clear();
  // Archive names are written as they are, so they must be UTF-8.
  auto name = [&](const std::string& s, const std::string& field) {
    // The empty string lets the writing go on, so that further names of this sort are reported in
    // the same run; the error makes the result false at the end.
    if (!is_utf8(s)) {
      r->error(pos{}, field,
               "is not UTF-8, so it cannot be written as TOML source");
      return std::string("\"\"");
    }
    return quoted(s);
  };
  auto tails = [&](const bytes_t& body_tail, const bytes_t& file_tail) {
    if (!body_tail.empty())
      o += "# Bytes left in the body after the last field; the reader skips "
           "them.\nbody_tail = \"" +
           hex_of(body_tail) + "\"\n";
    if (!file_tail.empty())
      o += "# Bytes after the chunk; the reader skips them.\nfile_tail = \"" +
           hex_of(file_tail) + "\"\n";
  };
  if (src.kind == kind_menu) {
    const menu_source& m = src.menu;
    o += "# The sections of the magazine, in the order of \"menu.cfg\".\n";
    if (!m.name.empty())
      o += "name = " + quoted(tool_text::cp437_text_to_utf8(m.name)) + "\n";
    tails(m.body_tail, m.file_tail);
    // Without this line a menu that lists nothing would have no key to mark it as a menu when it
    // is parsed again.
    if (m.sections.empty())
      o += "sections = []\n";
    for (size_t i = 0; i < m.sections.size(); i++) {
      const auto& rec = m.sections[i];
      const std::string field = "sections[" + std::to_string(i) + "]";
      o += "\n[[sections]]\npath = " + name(rec.path, field + ".path") + "\n";
      if (!rec.name.empty())
        o += "name = " + quoted(tool_text::cp437_text_to_utf8(rec.name)) + "\n";
      // Numbers that are all zero are left out, as the parser gives zeros for a missing key.
      bool zero = true;
      for (int16_t v : rec.numbers)
        zero &= v == 0;
      if (!zero) {
        o += "numbers = [";
        for (int k = 0; k < 6; k++)
          o += (k ? ", " : "") + std::to_string(rec.numbers[k]);
        o += "]\n";
      }
    }
    return !r->has_errors();
  }
  const section_source& s = src.section;
  // Written even when empty: the parser requires it, and in a section without articles it is what
  // identifies the kind.
  o += "title = " + quoted(tool_text::cp437_text_to_utf8(s.title)) + "\n";
  tails(s.body_tail, s.file_tail);
  o += "\n[pictures]\n";
  for (int i = 0; i < 4; i++)
    o += std::string(c_picture_keys[i]) + " = " +
         name(s.pictures[i], std::string("pictures.") + c_picture_keys[i]) +
         "\n";
  o += "\n[placement]\n";
  for (int i = 0; i < 3; i++)
    o += std::string(c_offset_keys[i]) + " = [" +
         std::to_string(s.offsets[i][0]) + ", " +
         std::to_string(s.offsets[i][1]) + "]\n";
  o += "\n[colors]\n";
  // The name parses back to the same byte, so nothing is lost by writing words instead of the
  // number.
  for (int i = 0; i < 4; i++)
    o += std::string(c_color_keys[i]) + " = \"" + attribute_name(s.colors[i]) +
         "\"\n";
  for (size_t i = 0; i < s.articles.size(); i++) {
    const auto& a = s.articles[i];
    const std::string field = "articles[" + std::to_string(i) + "]";
    o += "\n[[articles]]\ntitle = " +
         quoted(tool_text::cp437_text_to_utf8(a.title)) + "\n";
    // An empty byline or file is left out, since both are optional and parse back as empty.
    if (!a.byline.empty())
      o += "byline = " + quoted(tool_text::cp437_text_to_utf8(a.byline)) + "\n";
    if (!a.file.empty())
      o += "file = " + name(a.file, field + ".file") + "\n";
    o += "picture = " + name(a.picture, field + ".picture") + "\n";
  }
  return !r->has_errors();
}

void lint(const menu_source& m, report* r) {
  // Without the clamp, a list of 65536 would narrow to 0 before it is checked.
  if (const char* why = menu_config::check_section_limit(
          (segsize_t)std::min<size_t>(m.sections.size(), SEGSIZE_MAX)))
    r->error(pos{}, "sections", why);
  std::set<std::string> seen;
  for (size_t i = 0; i < m.sections.size(); i++) {
    const auto& rec = m.sections[i];
    const std::string field = "sections[" + std::to_string(i) + "].path";
    if (rec.path.empty())
      r->error(rec.at, field, "names no section file");
    else if (!seen.insert(rec.path).second)
      r->warning(rec.at, field,
                 "'" + rec.path +
                     "' is listed twice; the reader opens the last one");
  }
  // Needs the finished set, so it runs after the loop. These findings concern paths that no record
  // holds and thus have no position.
  for (const char* path : menu_config::c_section_paths)
    if (!seen.count(path))
      r->error(pos{}, "sections",
               std::string("does not list '") + path +
                   "', which the main menu opens");
  // The subtraction cannot go below zero, because chunk writes the header and the tail whatever
  // the body holds.
  if (encode(m).size() - 8 - m.file_tail.size() > iff::c_data_size_max)
    r->error(pos{}, "", "the body is larger than 0x7FFF bytes");
}

void lint(const section_source& s, report* r) {
  if (const char* why = menu_config::check_option_count(
          (segsize_t)std::min<size_t>(s.articles.size(), SEGSIZE_MAX)))
    r->error(s.articles_at, "articles", why);
  // The count and the limit are separate rules on the same number, and each adds its own finding.
  if (const char* why = menu_config::check_option_limit(
          (segsize_t)std::min<size_t>(s.articles.size(), SEGSIZE_MAX)))
    r->error(s.articles_at, "articles", why);
  for (int i = 0; i < 4; i++)
    if (s.pictures[i].empty())
      r->error(s.picture_at[i], std::string("pictures.") + c_picture_keys[i],
               "names no picture");
  for (int i = 0; i < 3; i++)
    if (!menu_config::within_margin(s.offsets[i][0]) ||
        !menu_config::within_margin(s.offsets[i][1]))
      r->error(s.offset_at[i], std::string("placement.") + c_offset_keys[i],
               "lies outside the coordinate margin -8191 ... 8191");
  // The index in the field name starts at 0, as in the parser's prefixes, so both name an article
  // alike.
  for (size_t i = 0; i < s.articles.size(); i++)
    if (s.articles[i].picture.empty())
      r->error(s.articles[i].picture_at,
               "articles[" + std::to_string(i) + "].picture",
               "names no picture");
  if (encode(s).size() - 8 - s.file_tail.size() > iff::c_data_size_max)
    r->error(pos{}, "", "the body is larger than 0x7FFF bytes");
}

} // namespace tycfg_tool
