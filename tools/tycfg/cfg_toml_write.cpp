/*
 * Builds the TOML text for a menu or a section by appending to one string, in an order TOML
 * dictates: keys of the root table come before the first [table] or [[list]] header, since a later
 * key would belong to that header. Display text is turned from code page 437 to UTF-8, while
 * archive names are not converted. Errors do not stop the writing; the return value is taken from
 * the report at the end.
 */
#include "tycfg/cfg_toml_write.h"

#include "common/tool_text.h"
#include "tycfg/cfg_text.h"

namespace tycfg_tool {

bool try_write_toml(const source& src, std::string* out, report* r) {
  std::string& o = *out;
  o.clear();
  // Archive names are written as they are, so they must be UTF-8.
  auto name = [&](const std::string& s, const std::string& field) {
    // An empty string takes the place of the bad name and writing goes on, so each such name is
    // reported in one call. pos{} is left blank because there is no TOML text to point into.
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
    // Without this line a menu that has no sections could not be recognised, as cfg_toml_read.cpp
    // picks the kind by this key.
    if (m.sections.empty())
      o += "sections = []\n";
    for (size_t i = 0; i < m.sections.size(); i++) {
      const auto& rec = m.sections[i];
      const std::string field = "sections[" + std::to_string(i) + "]";
      o += "\n[[sections]]\npath = " + name(rec.path, field + ".path") + "\n";
      if (!rec.name.empty())
        o += "name = " + quoted(tool_text::cp437_text_to_utf8(rec.name)) + "\n";
      bool zero = true;
      for (int16_t v : rec.numbers)
        zero &= v == 0;
      // The parser takes numbers as optional, so six zeros are left out; one nonzero value brings
      // out all six, as the parser wants exactly six.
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
  // Written even when empty: the parser recognises a section without articles by its title key.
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
  for (int i = 0; i < 4; i++)
    o += std::string(c_color_keys[i]) + " = " + attribute_source(s.colors[i]) +
         "\n";
  for (size_t i = 0; i < s.articles.size(); i++) {
    const auto& a = s.articles[i];
    const std::string field = "articles[" + std::to_string(i) + "]";
    o += "\n[[articles]]\ntitle = " +
         quoted(tool_text::cp437_text_to_utf8(a.title)) + "\n";
    if (!a.byline.empty())
      o += "byline = " + quoted(tool_text::cp437_text_to_utf8(a.byline)) + "\n";
    if (!a.file.empty())
      o += "file = " + name(a.file, field + ".file") + "\n";
    o += "picture = " + name(a.picture, field + ".picture") + "\n";
  }
  return !r->has_errors();
}

} // namespace tycfg_tool
