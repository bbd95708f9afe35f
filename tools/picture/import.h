// The importers: each turns the bytes of one kind of file into a picture
// or throws tool_error saying what is wrong with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/formats.h"
#include "picture/picture.h"

namespace tool_picture {

struct import_options {
  // Columns of an ANSI, text or BIN picture; 0 takes the SAUCE record's
  // width, else 80 (ANSI, text) or 160 (BIN, the usual convention).
  int m_width = 0;
  // A text character code page 437 cannot show becomes '?' with a warning;
  // without this it is an error naming its line and column.
  bool m_lossy = false;
  // An ANSI or text picture whose width neither m_width nor its SAUCE
  // record gives is as wide as its drawing (its widest non-blank column)
  // rather than 80: a small drawing then centres where it is placed.
  bool m_own_width = false;
};

picture import_xbin(const uint8_t* data, size_t size);
picture import_ansi(const uint8_t* data, size_t size,
                    const import_options& options);
picture import_text(const uint8_t* data, size_t size,
                    const import_options& options);
picture import_bin(const uint8_t* data, size_t size,
                   const import_options& options);
picture import_pcboard(const uint8_t* data, size_t size,
                       const import_options& options);
picture import_adf(const uint8_t* data, size_t size,
                   const import_options& options);
picture import_idf(const uint8_t* data, size_t size);
picture import_tundra(const uint8_t* data, size_t size);
// A TBM image, checked with the reader's own validation first.
picture import_tbm(const uint8_t* data, size_t size);

// The signatures that begin iCE Draw and TundraDraw files.
extern const char c_idf_signature[];    // 4 bytes
extern const char c_tundra_signature[]; // 9 bytes

// Whether a PCBoard colour code ("@X" and two hex digits) occurs.
bool has_pcboard_colour_code(const uint8_t* data, size_t size);

// The columns of a text-like picture: the option's, the SAUCE record's,
// else 80.
int width_for(const import_options& options, const sauce_record& s);
// Where a text-like file's content ends: before its SAUCE record and its
// first end-of-file mark.
size_t content_end(const uint8_t* data, size_t size, sauce_split* s);

// The extension of a file name, in lower case, or "".
std::string lower_extension(const std::string& path);

// Picks the importer by content (signatures, the SAUCE data type), then by
// the extension of a binary format, then by PCBoard colour codes, then by
// the extension of a text format, then by whether escape sequences occur.
// The codes and escapes are looked for before the SAUCE record.
input_format detect_format(const std::string& path, const uint8_t* data,
                           size_t size);

// Why bytes are plainly not text art (a known binary signature; without
// escapes, NUL bytes or many control characters that text does not use),
// or "" when they may be.
std::string not_text_reason(const uint8_t* data, size_t size, bool has_escapes);

// Imports in the given format, or the detected one. A detected picture of
// character art (text, ANSI, PCBoard) is refused when not_text_reason
// finds its content, before any SAUCE record, binary; a width given for a
// format whose width is fixed (format_row::m_width_given) is an
// option_error.
picture import_picture(const std::string& path,
                       const std::vector<uint8_t>& bytes,
                       const import_options& options,
                       input_format format = input_format::automatic);

} // namespace tool_picture
