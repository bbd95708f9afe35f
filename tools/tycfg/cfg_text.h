// The texts of the sources: colour pairs by name, hexadecimal byte
// strings, and TOML strings.
#pragma once

#include <string>

#include "cfg_model.h"

namespace tycfg_tool {

// "X on Y" with the sixteen PC colour names, or a number 0-255.
bool try_parse_attribute(const std::string& s, uint8_t* out);
std::string attribute_name(uint8_t a);

// True when all the bytes of s are well-formed UTF-8.
bool is_utf8(const std::string& s);

// A TOML basic string holding the bytes of s, which are UTF-8.
std::string quoted(const std::string& s);

// Bytes as pairs of lower-case hexadecimal digits, and back.
std::string hex_of(const bytes_t& b);
bool try_unhex(const std::string& s, bytes_t* out);

} // namespace tycfg_tool
