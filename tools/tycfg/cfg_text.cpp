/*
 * Turns single values into source text and back: quoted strings, hex digits and colour attributes.
 * An attribute byte holds the foreground in its low four bits and the background in its high four.
 * The parsers return false for input they cannot read, while the writers take any value.
 */
#include "tycfg/cfg_text.h"

#include <cstdio>

#include "common/tool_colors.h"
#include "common/tool_text.h"

namespace tycfg_tool {

bool is_utf8(const std::string& s) {
  return tool_text::is_utf8(reinterpret_cast<const uint8_t*>(s.data()),
                            s.size());
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\t':
      out += "\\t";
      break;
    case '\n':
      out += "\\n";
      break;
    default:
      if (c < 0x20 || c == 0x7F) {
        char buf[8];
        snprintf(buf, sizeof buf, "\\u%04X", c);
        out += buf;
      } else {
        out += (char)c;
      }
    }
  }
  return out + "\"";
}

std::string hex_of(const bytes_t& b) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Two digits make one byte, high digit first: "1f" gives 1 * 16 + 15 = 31. After a bad digit *out
// holds the bytes read up to there, so it is of use only on success.
bool try_unhex(const std::string& s, bytes_t* out) {
  if (s.size() % 2)
    return false;
  out->clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; k++) {
      char c = s[k];
      int d = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (d < 0)
        return false;
      v = v * 16 + d;
    }
    out->push_back((uint8_t)v);
  }
  return true;
}

// Without " on " in the text the function fails and leaves *why untouched, so the caller needs a
// message of its own for that case. Foreground 14 on background 1 gives 0x1E.
bool try_parse_attribute(const std::string& s, uint8_t* out, std::string* why) {
  const std::string w = tool_colors::color_words(s);
  const size_t on = w.find(" on ");
  if (on == std::string::npos)
    return false;
  const int fg = tool_colors::color_number(w.substr(0, on));
  const int bg = tool_colors::color_number(w.substr(on + 4));
  if (fg < 0 || bg < 0) {
    if (why)
      *why =
          tool_colors::name_fault(fg < 0 ? w.substr(0, on) : w.substr(on + 4));
    return false;
  }
  // A background of 8-15 would set bit 7, which the reader's text mode
  // does not show as a bright background.
  const std::string fault = tool_colors::background_fault(bg);
  if (!fault.empty()) {
    if (why)
      *why = fault;
    return false;
  }
  *out = (uint8_t)(fg | (bg << 4));
  return true;
}

std::string attribute_name(uint8_t a) {
  return std::string(tool_colors::c_color_names[a & 15]) + " on " +
         tool_colors::c_color_names[a >> 4];
}

// With bit 7 set the name would have a background that try_parse_attribute refuses, so the number
// is written instead: 0x9E becomes 158.
std::string attribute_source(uint8_t a) {
  if (a & 0x80)
    return std::to_string(a);
  return "\"" + attribute_name(a) + "\"";
}

} // namespace tycfg_tool
