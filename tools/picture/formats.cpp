/*
 * Holds the table of picture formats and answers lookups in it by format, extension or option
 * spelling. The lookups and lists all walk format_rows, so a new row reaches them without further
 * edits, and the order of rows decides both the order of the lists and which row wins when two
 * would match. The row pointers handed out point into that one table.
 */
#include "picture/formats.h"

#include "picture/import.h"

namespace tool_picture {

namespace aux_formats {

// The importers of a fixed width take no options.
template <picture (*TImport)(const uint8_t*, size_t)>
picture without_options(const uint8_t* data, size_t size,
                        const import_options&) {
  // Dropping the options loses no width: the rows wrapped this way have m_width_given false, so
  // import_picture refuses a width before calling them.
  return TImport(data, size);
}

} // namespace aux_formats

// Built on the first call and constant afterwards, so pointers to its rows stay valid while the
// program runs.
const std::vector<format_row>& format_rows() {
  using aux_formats::without_options;
  // One row per format, in the order messages list them: id, name, with
  // its article, --format, extensions, width may be given, character art,
  // importer.
  // clang-format off
  static const std::vector<format_row> s_rows = {
      {input_format::xbin,    "XBin",       "an XBin",      "xbin",    {"xb", "xbin"},               false, false, without_options<import_xbin>},
      {input_format::ansi,    "ANSI",       "an ANSI",      "ansi",    {"ans"},                      true,  true,  import_ansi},
      {input_format::bin,     "BIN",        "a BIN",        "bin",     {"bin"},                      true,  false, import_bin},
      {input_format::text,    "text",       "a text",       "text",    {"txt", "asc", "nfo", "diz"}, true,  true,  import_text},
      {input_format::tbm,     "TBM",        "a TBM",        "tbm",     {"tbm"},                      false, false, without_options<import_tbm>},
      {input_format::pcboard, "PCBoard",    "a PCBoard",    "pcboard", {"pcb"},                      true,  true,  import_pcboard},
      {input_format::adf,     "ArtWorx",    "an ArtWorx",   "adf",     {"adf"},                      true,  false, import_adf},
      {input_format::idf,     "iCE Draw",   "an iCE Draw",  "idf",     {"idf"},                      false, false, without_options<import_idf>},
      {input_format::tundra,  "TundraDraw", "a TundraDraw", "tundra",  {"tnd"},                      false, false, without_options<import_tundra>},
  };
  // clang-format on
  return s_rows;
}

// import_picture uses the result without a null test, so each format that detect_format can return
// needs a row.
const format_row* row_of(input_format f) {
  for (const format_row& r : format_rows())
    if (r.m_format == f)
      return &r;
  return nullptr;
}

// Compares exactly, so the caller must fold case first, as detect_format does through
// lower_extension.
const format_row* row_of_extension(const std::string& ext) {
  for (const format_row& r : format_rows())
    for (const std::string& e : r.m_extensions)
      if (e == ext)
        return &r;
  return nullptr;
}

std::vector<std::string> source_extensions() {
  std::vector<std::string> out;
  for (const format_row& r : format_rows())
    for (const std::string& e : r.m_extensions)
      out.push_back("." + e);
  return out;
}

std::string format_options_text() {
  const std::vector<format_row>& rows = format_rows();
  std::string s;
  // The first name is tested for before the last, so a table of one row would give no stray " or
  // ".
  for (size_t i = 0; i < rows.size(); ++i)
    s += std::string(i == 0                 ? ""
                     : i + 1 == rows.size() ? " or "
                                            : ", ") +
         rows[i].m_option;
  return s;
}

const char* format_name(input_format f) {
  const format_row* r = row_of(f);
  return r ? r->m_name : "automatic";
}

// Matches the whole spelling, case included. "automatic" has no row and so is refused; *out is
// then left as it was.
bool try_parse_format(const std::string& name, input_format* out) {
  for (const format_row& r : format_rows())
    if (name == r.m_option) {
      *out = r.m_format;
      return true;
    }
  return false;
}

} // namespace tool_picture
