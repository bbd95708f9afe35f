// The configuration compiler's model of the two configuration files.
//
// Texts shown on screen (titles, bylines and the names the reader skips)
// are code page 437 in the binary files and UTF-8 in the sources; archive
// names (pictures, articles, section paths, file names) are kept byte for
// byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/tool_diagnostic.h"
#include "common/tool_fs.h"
#include "menu_config.h"

namespace tycfg_tool {

using tool_fs::bytes_t;

// A place in a source file; line 0 means the value came from a binary file.
typedef tool_cli::text_pos pos;

// Findings about one file, printed as "FILE:LINE:COLUMN: error: FIELD: ..."
// (or "FILE: error: FIELD: ..." for a binary file); the field is the key
// path in the source's terms ("articles[2].picture"), also when the file
// was binary.
typedef tool_cli::diagnostics report;

struct menu_source {
  std::string name; // skipped by the reader, code page 437
  struct record {
    std::array<int16_t, 6> numbers{}; // skipped by the reader
    std::string name;                 // skipped by the reader
    std::string path;
    pos at;
  };
  std::vector<record> sections;
  bytes_t body_tail; // bytes in the body after the last record
  bytes_t file_tail; // bytes after the chunk
};

struct section_source {
  std::string title; // code page 437
  std::array<std::string, 4> pictures;
  std::array<pos, 4> picture_at;
  std::array<std::array<int16_t, 2>, 3> offsets{};
  std::array<pos, 3> offset_at;
  std::array<uint8_t, 4> colors{};
  struct article {
    std::string title;  // code page 437
    std::string byline; // code page 437
    std::string file;
    std::string picture;
    pos at;
    pos picture_at;
  };
  std::vector<article> articles;
  pos articles_at;
  bytes_t body_tail;
  bytes_t file_tail;
};

// The keys of the pictures (header, footer, band, selected band), offsets
// (selected band, title, byline end) and colours (title, selected title,
// byline, selected byline), in file order.
extern const char* const c_picture_keys[4];
extern const char* const c_offset_keys[3];
extern const char* const c_color_keys[4];

// What a TOML source holds: a menu has [[sections]], a section [[articles]].
enum source_kind { kind_unknown, kind_menu, kind_section };

struct source {
  source_kind kind = kind_unknown;
  menu_source menu;
  section_source section;
};

} // namespace tycfg_tool
