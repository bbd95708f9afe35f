// The texts of the sources: colour pairs by name, hexadecimal byte
// strings, and TOML strings.
#pragma once

#include <string>

#include "tycfg/cfg_model.h"

namespace tycfg_tool {

// "X on Y" with the sixteen PC colour names, Y one of the eight dark ones;
// false for anything else, with *why for a bright background or a word
// that is no colour (naming it, and the colour it is likely a slip for).
bool try_parse_attribute(const std::string& s, uint8_t* out,
                         std::string* why = nullptr);
// The names of an attribute's colours, "X on Y".
std::string attribute_name(uint8_t a);
// An attribute as a source writes it: its names, or its number when bit 7
// is set, which no pair of names gives.
std::string attribute_source(uint8_t a);

// True when all the bytes of s are well-formed UTF-8.
bool is_utf8(const std::string& s);

// A TOML basic string holding the bytes of s, which are UTF-8.
std::string quoted(const std::string& s);

// Bytes as pairs of lower-case hexadecimal digits, and back.
std::string hex_of(const bytes_t& b);
bool try_unhex(const std::string& s, bytes_t* out);

} // namespace tycfg_tool
