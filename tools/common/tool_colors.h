// The sixteen PC text colours by name, as every tool's sources write them.
#pragma once

#include <string>
#include <vector>

namespace tool_colors {

// By number: 0-7 dark, 8-15 bright.
extern const char* const c_color_names[16];

// Lower case, '-', '_' and runs of blanks as one space, "gray" as "grey":
// the form the names are compared in.
std::string color_words(const std::string& s);

// The colour a name means (in any of the forms color_words accepts), or -1.
int color_number(const std::string& name);

// Why a word is no colour, naming it as written: the colour it is likely a
// slip for ("\"bleu\" is not a colour (did you mean 'blue'?)"), else the
// sixteen names.
std::string name_fault(const std::string& word);

// " (did you mean 'blue'?)" for a word close to a colour's name, or "".
std::string nearest_name(const std::string& word);

// Why a colour cannot be a background: the reader's text mode shows the
// eight dark colours only (bit 7 of an attribute is not a brighter
// background there). "" for a dark colour.
std::string background_fault(int color);

} // namespace tool_colors
