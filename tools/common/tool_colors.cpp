/*
 * Matches colour names as people type them against sixteen names whose place in the table is the
 * colour's number, and words the complaint when none fits. Lookup and suggestion both normalise
 * the typed word first, so table entries must stay in lower case, with single spaces and "grey".
 */
#include "common/tool_colors.h"

#include "common/tool_diagnostic.h"
#include "common/tool_text.h"

namespace tool_colors {

const char* const c_color_names[16] = {
    "black",     "blue",          "green",       "cyan",
    "red",       "magenta",       "brown",       "light grey",
    "dark grey", "light blue",    "light green", "light cyan",
    "light red", "light magenta", "yellow",      "white"};

std::string color_words(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Leading separators vanish and a run of them becomes one space.
    if (c == ' ' || c == '\t' || c == '-' || c == '_') {
      if (!out.empty() && out.back() != ' ')
        out += ' ';
    } else {
      out += (char)((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    }
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  // "Light-GRAY" is "light gray" by now: the match is at 6, and the letter at 8 becomes e.
  for (size_t i = out.find("gray"); i != std::string::npos;
       i = out.find("gray", i + 4))
    out[i + 2] = 'e';
  return out;
}

int color_number(const std::string& name) {
  const std::string w = color_words(name);
  for (int i = 0; i < 16; i++)
    if (w == c_color_names[i])
      return i;
  return -1;
}

std::string nearest_name(const std::string& word) {
  const std::vector<std::string> names(c_color_names, c_color_names + 16);
  return tool_cli::did_you_mean(color_words(word), names);
}

std::string name_fault(const std::string& word) {
  const std::string shown = "\"" + tool_text::escaped_controls(word) + "\"";
  const std::string nearest = nearest_name(word);
  if (!nearest.empty())
    return shown + " is not a colour" + nearest;
  std::string names;
  for (int i = 0; i < 16; i++)
    names += std::string(i == 0    ? ""
                         : i == 15 ? " or "
                                   : ", ") +
             c_color_names[i];
  return shown + " is not a colour: the colours are " + names;
}

std::string background_fault(int color) {
  // Numbers 0 to 7 are the dark half of the table; -1 passes too, so unknown names must be caught
  // earlier.
  if (color < 8)
    return "";
  return "a background is one of the eight dark colours (black to light "
         "grey); the reader cannot show bright backgrounds";
}

} // namespace tool_colors
