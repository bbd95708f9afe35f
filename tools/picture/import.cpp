// BIN and TBM input, and the choice of importer.
#include "picture/import.h"

#include <algorithm>
#include <cstring>

#include "bitmap.h"
#include "graphics.h"
#include "immutable.h"
#include "picture/tbm_codec.h"
#include "tbm.h"

namespace tool_picture {

namespace aux_import {

// The largest side of a bitmap the drawing code takes (its coordinates
// keep a margin of a quarter of their 16-bit range).
const int c_tile_side = TESSEL_INT16_MAX / 4;

} // namespace aux_import

// A BIN file is bare pairs of character and attribute with no header, so the width has to come
// from elsewhere: first the option, then the SAUCE record, then 160. What the importer had to
// assume or drop is returned as warnings, not thrown.
picture import_bin(const uint8_t* data, size_t size,
                   const import_options& options) {
  sauce_split s = split_sauce(data, size);
  size_t end = s.m_content_size;
  std::vector<std::string> notes;
  int width = options.m_width;
  // For this data type SAUCE keeps half the width in the file type field: 80 there means 160
  // columns.
  if (width <= 0 && s.m_sauce.m_data_type == sauce_binary_text &&
      s.m_sauce.m_file_type > 0)
    width = 2 * s.m_sauce.m_file_type;
  if (width <= 0) {
    width = 160;
    notes.push_back("no width given; read as 160 columns (use --width)");
  }
  if (end < 2)
    throw tool_error("the BIN file holds no cells");
  if (end % 2 != 0)
    notes.push_back("ignored the odd last byte");
  size_t cells = end / 2;
  // Rounded up, so that a partial last row still counts: 500 bytes are 250 cells, which at width
  // 160 make (250 + 159) / 160 = 2 rows, the second holding 90 cells.
  size_t height = (cells + size_t(width) - 1) / size_t(width);
  if (height * size_t(width) > c_import_area_max)
    throw tool_error("the BIN file holds " + std::to_string(cells) +
                     " cells, more than " + std::to_string(c_import_area_max));
  if (cells % size_t(width) != 0)
    notes.push_back("the last row has " +
                    count_of(cells % size_t(width), "cell", "cells") + " of " +
                    std::to_string(width) + "; the rest is blank");
  picture p(width, int(height));
  // The character is the low byte and the attribute the high one: 0x41 0x1F becomes 0x1F41. The
  // bytes are joined by hand, so the result does not depend on the machine's byte order.
  for (size_t i = 0; i < cells; ++i)
    p.m_cells[i] = cell_t(data[2 * i] | data[2 * i + 1] << 8);
  p.m_format = "BIN";
  p.m_sauce = s.m_sauce;
  p.m_ice_colors = s.m_sauce.ice_colors();
  p.m_warnings = notes;
  return p;
}

picture import_tbm(const uint8_t* data, size_t size) {
  if (size < 4 || memcmp(data, &tbm_magic, 4) != 0)
    throw tool_error("not a TBM image (no TBMa tag)");
  // The reader sees at most one segment of a resource.
  segsize_t n = size > SEGSIZE_MAX ? SEGSIZE_MAX : segsize_t(size);
  tbm t(immutable(immutable::prealloc, data), n);
  if (!t.valid())
    throw tool_error("the reader rejects this TBM image (see the TBM: line)");
  // Decoded by the reader's own drawing code, twice, over two different
  // backgrounds: a cell that comes out differently was never drawn, so it
  // lies under a transparent run. The format allows sides of up to 16383
  // cells and a bitmap at most 8191, so a large image is drawn tile by
  // tile, each at its offset, as the reader draws it into its screen.
  picture p(t.width(), t.height());
  p.m_format = tbm_is_plain(data) ? "TBM, plain" : "TBM, compressed";
  const int side = aux_import::c_tile_side;
  std::vector<termel_t> over_zero, over_ones;
  for (int y0 = 0; y0 < p.m_height; y0 += side)
    for (int x0 = 0; x0 < p.m_width; x0 += side) {
      const int w = std::min(side, p.m_width - x0);
      const int h = std::min(side, p.m_height - y0);
      over_zero.assign(size_t(w) * size_t(h), 0x0000);
      over_ones.assign(size_t(w) * size_t(h), 0xFFFF);
      for (std::vector<termel_t>* cells : {&over_zero, &over_ones}) {
        bitmap b(coord_t(w), coord_t(h), cells->data());
        graphics g(&b);
        g.draw_tbm(coord_t(-x0), coord_t(-y0), t);
      }
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          p.at(x0 + x, y0 + y) =
              over_zero[i] == over_ones[i] ? over_zero[i] : c_clear;
        }
    }
  // Only what follows the chunk may be its SAUCE record: cells that happen
  // to spell one are cells.
  size_t chunk_end = tbm_chunk_size(data, size);
  p.m_sauce = split_sauce(data + chunk_end, size - chunk_end).m_sauce;
  p.m_ice_colors = p.m_sauce.ice_colors();
  return p;
}

// A dot counts only in the last path component: "a/PIC.ANS" gives "ans", while "art.d/pic" gives
// "".
std::string lower_extension(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "";
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(tolower(c)); });
  return ext;
}

input_format detect_format(const std::string& path, const uint8_t* data,
                           size_t size) {
  if (size >= 4 && memcmp(data, &tbm_magic, 4) == 0)
    return input_format::tbm;
  if (size >= 5 && memcmp(data, "XBIN\x1A", 5) == 0)
    return input_format::xbin;
  if (size >= 9 && memcmp(data, c_tundra_signature, 9) == 0)
    return input_format::tundra;
  if (size >= 4 && memcmp(data, c_idf_signature, 4) == 0)
    return input_format::idf;
  const sauce_split split = split_sauce(data, size);
  const sauce_record& s = split.m_sauce;
  if (s.m_present) {
    if (s.m_data_type == sauce_xbin)
      return input_format::xbin;
    if (s.m_data_type == sauce_binary_text)
      return input_format::bin;
    if (s.m_data_type == sauce_character && s.m_file_type == 0)
      return input_format::text;
    if (s.m_data_type == sauce_character &&
        (s.m_file_type == 1 || s.m_file_type == 2))
      return input_format::ansi;
    if (s.m_data_type == sauce_character && s.m_file_type == 4)
      return input_format::pcboard;
    if (s.m_data_type == sauce_character && s.m_file_type == 8)
      return input_format::tundra;
  }
  // Codes and escapes count only in the content, not in the record.
  const size_t content = split.m_content_size;
  const format_row* named = row_of_extension(lower_extension(path));
  if (named && !named->m_character)
    return named->m_format;
  // Art with PCBoard's colour codes is often named as ANSI or text.
  if ((named && named->m_format == input_format::pcboard) ||
      has_pcboard_colour_code(data, content))
    return input_format::pcboard;
  if (named)
    return named->m_format;
  for (size_t i = 0; i + 1 < content; ++i)
    if (data[i] == 0x1B && data[i + 1] == '[')
      return input_format::ansi;
  return input_format::text;
}

// Returns "" when the bytes may be text, else a clause that import_picture puts into its error
// message. The signatures come first because they give the most useful answer: a PNG image also
// holds NUL bytes, but should be reported as a PNG image.
std::string not_text_reason(const uint8_t* data, size_t size,
                            bool has_escapes) {
  // The ELF string is written in two pieces because a hex escape takes in all hex digits that
  // follow it, and E is one.
  static const struct {
    const char* m_magic;
    size_t m_size;
    const char* m_what;
  } c_signatures[] = {
      {"\x89PNG\r\n\x1A\n", 8, "a PNG image"},
      {"GIF8", 4, "a GIF image"},
      {"\xFF\xD8\xFF", 3, "a JPEG image"},
      {"%PDF-", 5, "a PDF document"},
      {"PK\x03\x04", 4, "a ZIP archive"},
      {"\x1F\x8B", 2, "gzip data"},
      {"\x7F"
       "ELF",
       4, "a program"},
      {"TYAR0\x1A", 6, "a TYAR archive"},
      {"RIFF", 4, "a RIFF file (sound or picture)"},
  };
  for (const auto& sig : c_signatures)
    if (size >= sig.m_size && memcmp(data, sig.m_magic, sig.m_size) == 0)
      return std::string("it is ") + sig.m_what;
  // ANSI art may hold NULs and many low glyphs; its escapes say enough.
  if (has_escapes)
    return "";
  const uint8_t* nul = static_cast<const uint8_t*>(memchr(data, 0, size));
  if (nul)
    return "it holds a NUL byte (at byte " + std::to_string(nul - data) +
           "), which text has none of";
  // Text uses tab, line feed, form feed, carriage return, the end-of-file
  // mark and ESC. Art may use a few other low bytes as glyphs (a heart, a
  // smiley), but never one byte in sixteen.
  size_t controls = 0;
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    controls += b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r' &&
                b != 0x1A && b != 0x1B;
  }
  // The minimum of 4 spares very short files. Above it the limit is one in sixteen: 4 such bytes
  // in 64 are refused (4 * 16 = 64), 4 in 65 pass.
  if (controls >= 4 && controls * 16 >= size)
    return std::to_string(controls) + " of its " + std::to_string(size) +
           " bytes are control characters, which text does not use";
  return "";
}

picture import_picture(const std::string& path,
                       const std::vector<uint8_t>& bytes,
                       const import_options& options, input_format format) {
  const uint8_t* data = bytes.data();
  size_t size = bytes.size();
  if (size == 0)
    throw tool_error("the file is empty");
  if (format == input_format::automatic) {
    format = detect_format(path, data, size);
    // Only a SAUCE record says for sure that bytes are character art; the
    // record itself, with its NUL padding, is not the content.
    const sauce_split split = split_sauce(data, size);
    if (row_of(format)->m_character &&
        split.m_sauce.m_data_type != sauce_character) {
      std::string why = not_text_reason(data, split.m_content_size,
                                        format == input_format::ansi);
      if (!why.empty())
        throw tool_error("not text art: " + why +
                         " (--format text reads it as text all the same)");
    }
  }
  const format_row* row = row_of(format);
  if (options.m_width > 0 && !row->m_width_given)
    throw option_error(std::string("--width does not apply: the width of ") +
                       row->m_with_article + " picture is fixed in the file");
  return row->m_import(data, size, options);
}

} // namespace tool_picture
