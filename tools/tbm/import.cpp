// BIN and TBM input, and the choice of importer.
#include "import.h"

#include <algorithm>
#include <cstring>

#include "bitmap.h"
#include "graphics.h"
#include "immutable.h"
#include "tbm.h"
#include "tbm_codec.h"

namespace tbm_tool {

// A value without a case of its own, automatic included, falls to the default.
const char* format_name(input_format f) {
  switch (f) {
  case input_format::xbin:
    return "XBin";
  case input_format::ansi:
    return "ANSI";
  case input_format::bin:
    return "BIN";
  case input_format::text:
    return "text";
  case input_format::tbm:
    return "TBM";
  default:
    return "automatic";
  }
}

// BIN content is bare pairs of character and attribute with no header, so the width has to come
// from elsewhere: the option first, then the SAUCE record, then 160. The height follows from the
// cell count.
picture import_bin(const uint8_t* data, size_t size,
                   const import_options& options) {
  sauce_split s = split_sauce(data, size);
  size_t end = s.m_content_size;
  std::vector<std::string> notes;
  int width = options.m_width;
  // A binary-text SAUCE record stores half the width in its file type, so 80 there means 160
  // columns. Zero gives no width and leaves the default to apply.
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
  // Rounds up so that a partial last row still gets its place: 170 cells at 160 columns give (170
  // + 159) / 160 = 2 rows, the second holding 10 cells.
  size_t height = (cells + size_t(width) - 1) / size_t(width);
  // Tests whole rows, because the padding of the last row takes memory too, and does so before the
  // picture allocates its cells.
  if (height * size_t(width) > c_import_area_max)
    throw tool_error("the BIN file holds " + std::to_string(cells) +
                     " cells, more than " + std::to_string(c_import_area_max));
  if (cells % size_t(width) != 0)
    notes.push_back("the last row has " +
                    count_of(cells % size_t(width), "cell", "cells") + " of " +
                    std::to_string(width) + "; the rest is blank");
  picture p(width, int(height));
  // The character goes in the low byte and the attribute in the high one: the bytes 41 1F become
  // 0x1F41.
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
  // lies under a transparent run.
  picture p(t.width(), t.height());
  p.m_format = tbm_is_plain(data) ? "TBM, plain" : "TBM, compressed";
  std::vector<termel_t> over_zero(p.area(), 0x0000);
  std::vector<termel_t> over_ones(p.area(), 0xFFFF);
  for (std::vector<termel_t>* cells : {&over_zero, &over_ones}) {
    bitmap b(t.width(), t.height(), cells->data());
    graphics g(&b);
    g.draw_tbm(0, 0, t);
  }
  // A drawn cell has the same value over both backgrounds. An undrawn one keeps 0x0000 in one and
  // 0xFFFF in the other, so the two cannot agree by chance.
  for (size_t i = 0; i < p.area(); ++i)
    p.m_cells[i] = over_zero[i] == over_ones[i] ? over_zero[i] : c_clear;
  return p;
}

namespace {

std::string lower_extension(const std::string& path) {
  // A dot before the last slash belongs to a directory, so "art.d/readme" has no extension, while
  // "art.d/A.XB" gives "xb".
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return "";
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return char(tolower(c)); });
  return ext;
}

} // namespace

// Goes from the strongest evidence to the weakest: leading tag, SAUCE record, file name, then an
// escape sequence in the content. The result is a concrete format, never automatic.
input_format detect_format(const std::string& path, const uint8_t* data,
                           size_t size) {
  if (size >= 4 && memcmp(data, &tbm_magic, 4) == 0)
    return input_format::tbm;
  if (size >= 5 && memcmp(data, "XBIN\x1A", 5) == 0)
    return input_format::xbin;
  const sauce_record s = split_sauce(data, size).m_sauce;
  // A record whose type matches none of these tests decides nothing, and the name's extension gets
  // its turn.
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
  }
  std::string ext = lower_extension(path);
  if (ext == "xb")
    return input_format::xbin;
  if (ext == "tbm")
    return input_format::tbm;
  if (ext == "bin")
    return input_format::bin;
  if (ext == "ans")
    return input_format::ansi;
  if (ext == "txt" || ext == "asc" || ext == "nfo" || ext == "diz")
    return input_format::text;
  // ESC followed by [ opens an ANSI control sequence. Writing i + 1 < size keeps the look-ahead
  // inside the data and avoids size - 1, which would wrap for size 0.
  for (size_t i = 0; i + 1 < size; ++i)
    if (data[i] == 0x1B && data[i + 1] == '[')
      return input_format::ansi;
  return input_format::text;
}

picture import_picture(const std::string& path,
                       const std::vector<uint8_t>& bytes,
                       const import_options& options, input_format format) {
  const uint8_t* data = bytes.data();
  size_t size = bytes.size();
  // Stops before detection, so the importers receive at least one byte and a pointer they can read
  // from.
  if (size == 0)
    throw tool_error("the file is empty");
  // A format the caller names skips detection, so it wins even over a leading tag.
  if (format == input_format::automatic)
    format = detect_format(path, data, size);
  switch (format) {
  case input_format::xbin:
    return import_xbin(data, size);
  case input_format::ansi:
    return import_ansi(data, size, options);
  case input_format::bin:
    return import_bin(data, size, options);
  case input_format::tbm:
    return import_tbm(data, size);
  default:
    return import_text(data, size, options);
  }
}

} // namespace tbm_tool
