/*
 * Turns TOML text into the source model of either a menu or a section. try_parse_toml checks and
 * parses the text, picks the kind from the top-level keys, and passes the root table to parse_menu
 * or parse_section. These read each table through a table_reader, which remembers the keys it was
 * asked for, so finish() has to come last on a reader to report the rest. Results are gathered
 * with &= instead of &&, so one run reports as many mistakes as it can; on failure the output may
 * be partly filled.
 */
#include "tycfg/cfg_toml_read.h"

#include <set>
#include <toml++/toml.h>

#include "common/toml_guard.h"
#include "common/tool_text.h"
#include "tycfg/cfg_text.h"

namespace tycfg_tool {

namespace {

pos pos_of(const toml::source_region& s) {
  return pos{int(s.begin.line), int(s.begin.column)};
}

// Display text: UTF-8 in the source, code page 437 in the file; a curly
// quote or a dash pasted from elsewhere is set as its nearest form.
bool try_to_cp437(const std::string& utf8, std::string* out, std::string* why) {
  return tool_text::try_utf8_to_cp437(utf8, out, why, true);
}

// Reads the keys of one TOML table, reporting unknown keys and wrong types.
class table_reader {
public:
  // Keeps a reference to the table, so the table must outlive the reader. The prefix includes its
  // trailing dot: with "sections[2]." the key path is reported as "sections[2].path".
  table_reader(const toml::table& t, std::string prefix, report* r)
      : m_t(t), m_prefix(std::move(prefix)), m_r(r) {}

  pos at() const { return pos_of(m_t.source()); }
  std::string field(const std::string& key) const { return m_prefix + key; }

  // The readers below look keys up through here, because finish() treats a key as known only once
  // it was asked for, whether or not it is present. A key read from m_t alone would be reported as
  // unknown.
  const toml::node* get(const char* key) {
    m_known.insert(key);
    return m_t.get(key);
  }

  // A string; `display` turns UTF-8 into code page 437.
  bool string(const char* key, bool required, bool display, std::string* out,
              pos* out_at = nullptr) {
    const toml::node* n = get(key);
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
    for (size_t i = 0; i < count; i++) {
      const auto* v = (*a)[i].as_integer();
      // The range is tested on the 64-bit value before it is narrowed, since 40000 would not fit
      // int16_t. On a failure the elements before it have already been stored in out.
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
    std::string why;
    if (const auto* s = n->as_string()) {
      if (try_parse_attribute(s->get(), out, &why))
        return true;
      // A specific reason from try_parse_attribute wins; without one, the string falls through to
      // the general message below, which also serves values that are neither number nor string.
      if (!why.empty()) {
        m_r->error(p, field(key),
                   "\"" + tool_text::escaped_controls(s->get()) + "\": " + why);
        return false;
      }
    }
    m_r->error(p, field(key),
               "must be a colour pair such as \"yellow on blue\" or a number "
               "from 0 to 255");
    return false;
  }

  // A sub-table; a missing one is reported when required.
  const toml::table* table(const char* key) {
    // Both a missing key and a wrong type are reported here and give nullptr, so the caller has
    // only to lower its own result.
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

  // Gives nullptr both for an absent key, silently, and for a wrong type, with an error; the
  // caller tells them apart by the report. A non-null result holds tables only, which is why the
  // parsers can dereference as_table() on each element untested.
  const toml::array* tables(const char* key, pos* out_at) {
    const toml::node* n = get(key);
    if (!n)
      return nullptr;
    *out_at = pos_of(n->source());
    const toml::array* a = n->as_array();
    // An empty array needs its own test, because toml++ does not count it as an array of tables;
    // cfg_toml_write.cpp writes sections = [] for a menu without sections.
    if (!a || (!a->empty() && !a->is_array_of_tables())) {
      m_r->error(*out_at, field(key),
                 std::string("must be a list of tables ([[") + key + "]])");
      return nullptr;
    }
    return a;
  }

  // Reports every key that nothing asked for.
  bool finish() {
    // Call it after the last lookup: m_known serves both as the test and as the list of
    // suggestions, so a key read later would be reported as unknown.
    bool ok = true;
    for (auto&& [k, v] : m_t) {
      (void)v;
      if (!m_known.count(std::string(k.str()))) {
        const std::string key(k.str());
        m_r->error(pos_of(k.source()), field(tool_text::escaped_controls(key)),
                   "is not a key of this table" +
                       tool_cli::did_you_mean(
                           key, std::vector<std::string>(m_known.begin(),
                                                         m_known.end())));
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

bool parse_menu(table_reader& top, const toml::array& sections, menu_source* m,
                report* r) {
  bool ok = top.string("name", false, true, &m->name);
  ok &= top.hex("body_tail", &m->body_tail);
  ok &= top.hex("file_tail", &m->file_tail);
  for (size_t i = 0; i < sections.size(); i++) {
    const toml::table& t = *sections[i].as_table();
    table_reader rec(t, "sections[" + std::to_string(i) + "].", r);
    menu_source::record out;
    out.at = rec.at();
    pos ignored;
    ok &= rec.string("path", true, false, &out.path, &out.at);
    ok &= rec.string("name", false, true, &out.name);
    ok &= rec.integers("numbers", false, 6, INT16_MIN, INT16_MAX,
                       out.numbers.data(), &ignored);
    ok &= rec.finish();
    // Stored even after an error, so that indices in m->sections match those in the reported field
    // names.
    m->sections.push_back(out);
  }
  return ok;
}

// The title and byline an entry leaves out, from the article's front
// matter.
bool take_front_matter(const article_lookup& lookup, bool has_title,
                       bool has_byline, const table_reader& art,
                       section_source::article* a, report* r) {
  // With no picture there is nothing to look the article up by, so facts stays empty. found only
  // chooses the wording of the error for a missing title.
  article_facts facts;
  const bool found = !a->picture.empty() && lookup(a->picture, a->file, &facts);
  const struct {
    bool given;
    const char* key;
    const std::string& from;
    std::string* to;
  } texts[] = {{has_title, "title", facts.m_title, &a->title},
               {has_byline, "byline", facts.m_byline, &a->byline}};
  bool ok = true;
  for (const auto& t : texts) {
    if (t.given)
      continue;
    std::string why;
    // An article without a byline is accepted in silence; only the title is compulsory.
    if (t.from.empty()) {
      if (t.to == &a->title) {
        r->error(a->at, art.field(t.key),
                 found ? "is missing, here and in the article's front matter "
                         "(title: ...)"
                       : "is missing");
        ok = false;
      }
    } else if (!try_to_cp437(t.from, t.to, &why)) {
      r->error(a->at, art.field(t.key),
               std::string("the article's front-matter ") + t.key + " " + why);
      ok = false;
    }
  }
  return ok;
}

bool parse_section(table_reader& top, const toml::array* articles,
                   section_source* s, report* r, const article_lookup& lookup) {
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
      // Set beforehand, since integers() leaves the position alone when the key is missing.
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
    a.picture_at = a.at;
    // Presence is noted, not content: a title given as an empty string or with a wrong type still
    // counts as given and is not replaced from the front matter.
    const bool has_title = t.contains("title"),
               has_byline = t.contains("byline");
    // With a lookup a missing title is no error yet; take_front_matter reports it if the article
    // has none either, so it is not reported twice.
    ok &= art.string("title", !lookup, true, &a.title);
    ok &= art.string("byline", false, true, &a.byline);
    ok &= art.string("file", false, false, &a.file);
    // file and picture have to be read before take_front_matter, which hands both to lookup.
    ok &= art.string("picture", true, false, &a.picture, &a.picture_at);
    if (lookup && !(has_title && has_byline))
      ok &= take_front_matter(lookup, has_title, has_byline, art, &a, r);
    ok &= art.finish();
    s->articles.push_back(a);
  }
  return ok;
}

} // namespace

bool try_parse_toml(const std::string& text, source* out, report* r,
                    const article_lookup& lookup) {
  tool_toml::toml_fault fault;
  if (!tool_toml::try_check_toml_source(text, &fault)) {
    r->error(pos{int(fault.m_line), int(fault.m_column)}, "", fault.m_message);
    return false;
  }
  toml::table top;
  try {
    top = toml::parse(text, r->m_file);
  } catch (const toml::parse_error& e) {
    r->error(pos_of(e.source()), "",
             tool_toml::parse_error_message(text, int(e.source().begin.line),
                                            int(e.source().begin.column),
                                            std::string(e.description())));
    return false;
  }
  table_reader reader(top, "", r);
  pos sections_at, articles_at;
  const toml::array* sections = reader.tables("sections", &sections_at);
  const toml::array* articles = reader.tables("articles", &articles_at);
  // Past this point a null sections or articles means that the key is absent, not malformed, so
  // *sections below is valid whenever is_menu holds. Errors already in the report on entry also
  // end the parse here.
  if (r->has_errors())
    return false;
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
    // A section may have a title and no articles at all; the position then falls back to the root
    // table.
    out->section.articles_at = articles ? articles_at : reader.at();
    ok = parse_section(reader, articles, &out->section, r, lookup);
  } else {
    r->error(pos{1, 1}, "",
             "neither a menu ([[sections]]) nor a section (title and "
             "[[articles]])");
    return false;
  }
  ok &= reader.finish();
  return ok && !r->has_errors();
}

} // namespace tycfg_tool
