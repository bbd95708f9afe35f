// The configuration compiler's model of the two configuration files, and
// its four ways in and out: TOML source (read with toml++, written by hand
// so that a file reads well), and the binary files the reader loads (read
// through the reader's own menu_config functions).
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

#include "menu_config.h"

namespace tycfg_tool {

typedef std::vector<uint8_t> bytes_t;

// A place in a source file; line 0 means the value came from a binary file.
struct pos {
  uint32_t line = 0;
  uint32_t column = 0;
};

// One finding. `field` is the key path in the source's terms, for example
// "articles[2].picture", also when the file was binary.
struct diagnostic {
  bool error = true;
  pos at;
  std::string field;
  std::string message;
};

// Findings about one file, printed as "FILE:LINE:COLUMN: error: FIELD: ..."
// (or "FILE: error: FIELD: ..." for a binary file).
struct report {
  std::string file;
  std::vector<diagnostic> items;

  void error(pos at, const std::string& field, const std::string& message) {
    items.push_back({true, at, field, message});
  }
  void warning(pos at, const std::string& field, const std::string& message) {
    items.push_back({false, at, field, message});
  }
  bool has_errors() const;
  std::string format() const;
};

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

// Parses TOML text; syntax and type errors go to *r with line and column.
bool try_parse_toml(const std::string& text, source* out, report* r);

// "X on Y" with the sixteen PC colour names, or a number 0-255.
bool try_parse_attribute(const std::string& s, uint8_t* out);
std::string attribute_name(uint8_t a);

// The binary files. Decoding reads with the reader's functions and refuses
// what the reader cannot read at all; encoding always succeeds (lint first).
bool try_decode(const bytes_t& bytes, source* out, report* r);
bytes_t encode(const menu_source& m);
bytes_t encode(const section_source& s);
bytes_t encode(const source& s);

// The source text that decodes back to the same bytes. Fails (with a
// report) only when an archive name is not UTF-8.
bool try_write_toml(const source& s, std::string* out, report* r);

// The rules that need no archive, shared by compile and check, so that
// compile refuses what check would reject with the same message.
void lint(const menu_source& m, report* r);
void lint(const section_source& s, report* r);
void lint(const source& s, report* r);

} // namespace tycfg_tool
