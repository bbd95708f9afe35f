// --transparent SPEC: which cells of a picture become transparent runs.
// SPEC is a comma-separated list of CHAR:ATTR patterns, each side two hex
// digits or '*': "20:07" is a grey-on-black space, "*:00" anything black on
// black, "00:*" every NUL character.
#pragma once

#include <string>
#include <vector>

#include "picture/picture.h"

namespace tool_picture {

struct cell_pattern {
  int m_char = -1; // -1 matches any
  int m_attr = -1;
  bool matches(cell_t c) const;
};

// Throws tool_error for a malformed SPEC.
std::vector<cell_pattern> parse_transparent_spec(const std::string& spec);

// Returns the number of cells made transparent.
size_t make_transparent(picture* p, const std::vector<cell_pattern>& patterns);

} // namespace tool_picture
