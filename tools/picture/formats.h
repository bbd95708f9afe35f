// The picture formats the importers read, one row each: every name,
// option, extension and rule about a format is read from this table, so
// that a format added here is detected, parsed, named and listed
// everywhere at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tool_picture {

struct picture;
struct import_options;

enum class input_format {
  automatic,
  xbin,
  ansi,
  bin,
  text,
  tbm,
  pcboard,
  adf,
  idf,
  tundra
};

typedef picture (*importer_t)(const uint8_t* data, size_t size,
                              const import_options& options);

struct format_row {
  input_format m_format;
  const char* m_name;         // in messages: "iCE Draw"
  const char* m_with_article; // "an iCE Draw"
  const char* m_option;       // the --format spelling: "idf"
  // In lower case without the dot, the usual one first.
  std::vector<std::string> m_extensions;
  // Whether --width applies; else the file fixes it.
  bool m_width_given;
  // Character art, read as text: refused when plainly binary, and detected
  // by extension only after the binary formats and PCBoard's colour codes.
  bool m_character;
  importer_t m_import;
};

// Every format, in the order messages list them.
const std::vector<format_row>& format_rows();

// The row of a format; nullptr for automatic.
const format_row* row_of(input_format f);
// The row whose extensions hold ext (lower case, no dot), or nullptr.
const format_row* row_of_extension(const std::string& ext);

// Every picture source's extension with its dot, in the table's order:
// ".xb" first.
std::vector<std::string> source_extensions();

// "xbin, ansi, ..., idf or tundra": the --format spellings for messages.
std::string format_options_text();

// The format's name in messages; "automatic" for automatic.
const char* format_name(input_format f);

// Parses a --format spelling; false for another.
bool try_parse_format(const std::string& name, input_format* out);

} // namespace tool_picture
