// Code page 437, the PC's character set, and UTF-8: what a text file in
// either encoding means as glyph codes, and the tools' one UTF-8 encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tool_text {

// The Unicode character drawn by glyph c (0x01-0x1F and 0x7F are the
// PC's pictures, not control codes; glyph 0 is a blank).
uint32_t cp437_to_unicode(uint8_t c);

// The glyph for a Unicode character, or -1 when code page 437 has none.
int unicode_to_cp437(uint32_t u);

// The nearest form of a typographic character code page 437 lacks, as
// the ASCII text that stands for it in plain text (’ as ', “ as ", — as -,
// … as ..., a thin space as a space, ™ as TM); null for a character that
// has its own glyph or no such form. At most c_fallback_size_max bytes.
const char* typographic_fallback(uint32_t u);
const size_t c_fallback_size_max = 3;

// Decodes one UTF-8 sequence at p (n bytes left); returns its length, or
// 0 when the bytes are not well-formed UTF-8 (overlong, surrogate, cut).
size_t decode_utf8(const uint8_t* p, size_t n, uint32_t* out);

// True when the bytes are well-formed UTF-8 with at least one character
// outside ASCII: then a text file is read as UTF-8, else as code page 437.
bool looks_like_utf8(const uint8_t* p, size_t n);

// True when all the bytes are well-formed UTF-8 (ASCII included).
bool is_utf8(const uint8_t* p, size_t n);

// "U+2603 (☃)": a character's number, and the character itself when it is
// not a control character.
std::string describe_character(uint32_t u);

// Appends the UTF-8 encoding of the character u (at most U+10FFFF).
void append_utf8(uint32_t u, std::string* out);

// UTF-8 text (a command line's, a source file's) as code page 437 for
// display. False with *why ("is not UTF-8", "holds U+20AC, which code page
// 437 cannot show") when some character has no glyph; NUL has none. With
// nearest_forms, a typographic character the code page lacks is set as its
// typographic_fallback, as pasted prose is.
bool try_utf8_to_cp437(const std::string& utf8, std::string* out,
                       std::string* why, bool nearest_forms = false);

// A name as messages show it: control characters (C0, DEL, C1) and bytes
// that are not UTF-8 as \xHH, so that nothing reaches a terminal as a
// command.
std::string escaped_controls(const std::string& s);

// Code page 437 text as UTF-8, for printing SAUCE texts to a terminal and
// for writing configuration sources.
std::string cp437_text_to_utf8(const std::string& s);

} // namespace tool_text
