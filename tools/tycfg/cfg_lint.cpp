/*
 * Checks a source model against the limits on counts, names, offsets, colours and body size,
 * adding findings to the report without stopping at the first. The overload for a whole source
 * picks the menu or the section rules by kind. Both sets of rules end by encoding the model, since
 * the body's size is known only from its encoded form.
 */
#include "tycfg/cfg_lint.h"

#include <algorithm>
#include <set>

#include "tycfg/cfg_codec.h"
#include "tycfg/cfg_text.h"

namespace tycfg_tool {

void lint(const source& s, report* r) {
  if (s.kind == kind_menu)
    lint(s.menu, r);
  else
    lint(s.section, r);
}

void lint(const menu_source& m, report* r) {
  // The count is clamped before the cast, because a plain narrowing could wrap a huge list round
  // to a small, acceptable number.
  if (const char* why = menu_config::check_section_limit(
          (segsize_t)std::min<size_t>(m.sections.size(), SEGSIZE_MAX)))
    r->error(pos{}, "sections", why);
  std::set<std::string> seen;
  for (size_t i = 0; i < m.sections.size(); i++) {
    const auto& rec = m.sections[i];
    const std::string field = "sections[" + std::to_string(i) + "].path";
    // Empty paths never enter seen, so two of them give two errors and no warning about a repeat.
    if (rec.path.empty())
      r->error(rec.at, field, "names no section file");
    else if (!seen.insert(rec.path).second)
      r->warning(rec.at, field,
                 "'" + rec.path +
                     "' is listed twice; the reader opens the last one");
  }
  for (const char* path : menu_config::c_section_paths)
    if (!seen.count(path))
      r->error(pos{}, "sections",
               std::string("does not list '") + path +
                   "', which the main menu opens");
  // Taking off the 8 header bytes and the file tail leaves the body, with body_tail still counted.
  // An encoded size of 1,108 with a 100-byte file tail means a body of 1,000.
  if (encode(m).size() - 8 - m.file_tail.size() > iff::c_data_size_max)
    r->error(pos{}, "", "the body is larger than 0x7FFF bytes");
}

void lint(const section_source& s, report* r) {
  if (const char* why = menu_config::check_option_count(
          (segsize_t)std::min<size_t>(s.articles.size(), SEGSIZE_MAX)))
    r->error(s.articles_at, "articles", why);
  if (const char* why = menu_config::check_option_limit(
          (segsize_t)std::min<size_t>(s.articles.size(), SEGSIZE_MAX)))
    r->error(s.articles_at, "articles", why);
  for (int i = 0; i < 4; i++)
    if (s.pictures[i].empty())
      r->error(s.picture_at[i], std::string("pictures.") + c_picture_keys[i],
               "names no picture");
  // Both coordinates of an offset share one finding, because they share one key and one position.
  for (int i = 0; i < 3; i++)
    if (!menu_config::within_margin(s.offsets[i][0]) ||
        !menu_config::within_margin(s.offsets[i][1]))
      r->error(s.offset_at[i], std::string("placement.") + c_offset_keys[i],
               "lies outside the coordinate margin -8191 ... 8191");
  // A number may set bit 7, which no colour names give: the reader shows
  // the background dark all the same.
  for (int i = 0; i < 4; i++)
    if (s.colors[i] & 0x80)
      r->warning(pos{}, std::string("colors.") + c_color_keys[i],
                 std::to_string(s.colors[i]) +
                     " sets bit 7; the reader shows it as \"" +
                     attribute_name(uint8_t(s.colors[i] & 0x7F)) + "\"");
  for (size_t i = 0; i < s.articles.size(); i++)
    if (s.articles[i].picture.empty())
      r->error(s.articles[i].picture_at,
               "articles[" + std::to_string(i) + "].picture",
               "names no picture");
  if (encode(s).size() - 8 - s.file_tail.size() > iff::c_data_size_max)
    r->error(pos{}, "", "the body is larger than 0x7FFF bytes");
}

} // namespace tycfg_tool
