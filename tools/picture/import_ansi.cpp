// ANSI art and plain text. Both go through the canvas; ANSI adds the
// escape sequences that art editors write: SGR colours, cursor moves,
// save and restore, clearing.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "common/tool_text.h"
#include "picture/canvas.h"
#include "picture/import.h"

namespace tool_picture {

namespace {

// An escape sequence longer than this is not one an editor wrote.
const size_t c_escape_max = 256;
// ANSI colour numbers in PC order: ANSI 1 is red, the PC's red is 4.
const uint8_t c_ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct sgr_state {
  uint8_t m_fg = 7, m_bg = 0; // 0-15; 90-97 and 100-107 give 8-15
  bool m_bold = false, m_blink = false, m_invert = false;

  uint8_t attribute() const {
    uint8_t f = uint8_t(m_fg | (m_bold ? 8 : 0));
    uint8_t b = uint8_t((m_bg | (m_blink ? 8 : 0)) & 15);
    if (m_invert) {
      // Swaps the colours; the bright and blink bits stay where they are.
      uint8_t nf = uint8_t((b & 7) | (f & 8));
      b = uint8_t((f & 7) | (b & 8));
      f = nf;
    }
    return uint8_t(f | b << 4);
  }
};

bool sauce_gives_width(const sauce_record& s) {
  return s.m_present && s.m_data_type == sauce_character && s.m_tinfo[0] > 0;
}

} // namespace

int width_for(const import_options& options, const sauce_record& s) {
  if (options.m_width > 0)
    return options.m_width;
  if (sauce_gives_width(s))
    return s.m_tinfo[0];
  return 80;
}

namespace {

// A cell that shows nothing: no cell at all, or a blank glyph on black.
bool is_blank(cell_t c) {
  if (c == c_clear)
    return true;
  const uint8_t ch = uint8_t(c), attr = uint8_t(c >> 8);
  return (ch == 0 || ch == ' ' || ch == 0xFF) && (attr & 0x70) == 0;
}

// With m_own_width and no width from the options or SAUCE, the picture
// keeps the columns up to its widest non-blank one (at least one).
void fit_to_drawing(picture* p, const import_options& options) {
  if (!options.m_own_width || options.m_width > 0 ||
      sauce_gives_width(p->m_sauce))
    return;
  int used = 1;
  for (int y = 0; y < p->m_height; ++y)
    for (int x = p->m_width - 1; x >= used; --x)
      if (!is_blank(p->at(x, y))) {
        used = x + 1;
        break;
      }
  if (used >= p->m_width)
    return;
  picture fitted(used, p->m_height);
  for (int y = 0; y < p->m_height; ++y)
    for (int x = 0; x < used; ++x)
      fitted.at(x, y) = p->at(x, y);
  std::swap(p->m_width, fitted.m_width);
  std::swap(p->m_cells, fitted.m_cells);
}

} // namespace

// Content up to the SAUCE record and the first end-of-file mark.
size_t content_end(const uint8_t* data, size_t size, sauce_split* s) {
  *s = split_sauce(data, size);
  const void* eof = memchr(data, 0x1A, s->m_content_size);
  return eof ? size_t(static_cast<const uint8_t*>(eof) - data)
             : s->m_content_size;
}

namespace {

std::string printable(const uint8_t* p, size_t n) {
  std::string s = "ESC";
  for (size_t i = 1; i < n && i < 24; ++i)
    s += p[i] >= 0x20 && p[i] < 0x7F ? char(p[i]) : '?';
  return n > 24 ? s + "..." : s;
}

class ansi_reader {
public:
  ansi_reader(const uint8_t* data, size_t end, int width)
      : m_data(data), m_end(end), m_canvas(width) {}

  picture run() {
    for (size_t i = 0; i < m_end;) {
      m_canvas.settle_wrap();
      uint8_t b = m_data[i];
      if (b == 0x1B) {
        i = escape(i);
      } else {
        if (b == '\r')
          m_canvas.carriage_return();
        else if (b == '\n')
          m_canvas.line_feed();
        else if (b == '\t')
          m_canvas.tab();
        else
          m_canvas.put(b, m_sgr.attribute());
        ++i;
      }
    }
    picture p = m_canvas.finish();
    p.m_ice_colors = m_ice;
    if (m_ignored > 0)
      p.m_warnings.push_back(
          "ignored " +
          count_of(m_ignored, "escape sequence", "escape sequences") +
          " that art does not need (the first: " + m_first_ignored + ")");
    if (m_cut_off_at != SIZE_MAX)
      p.m_warnings.push_back("the file ends inside the escape sequence at "
                             "byte " +
                             std::to_string(m_cut_off_at) +
                             "; drew what came before it");
    if (m_extended_colors > 0)
      p.m_warnings.push_back("ignored " +
                             count_of(m_extended_colors, "colour", "colours") +
                             " outside the 16 PC colours");
    return p;
  }

  bool m_ice = false;

private:
  size_t cut_off(size_t at) {
    m_cut_off_at = at;
    return m_end;
  }

  void ignore(size_t at, size_t n) {
    if (m_ignored++ == 0)
      m_first_ignored = printable(m_data + at, n);
  }

  // Reads the sequence at data[at] (ESC) and returns where input goes on.
  size_t escape(size_t at) {
    // A file cut off inside its last sequence still shows what came
    // before, as other viewers show it.
    if (at + 1 >= m_end)
      return cut_off(at);
    if (m_data[at + 1] != '[') {
      ignore(at, 2);
      return at + 1; // a lone ESC; what follows is drawn
    }
    size_t j = at + 2;
    for (;; ++j) {
      if (j >= m_end)
        return cut_off(at);
      if (j - at > c_escape_max)
        throw tool_error("the escape sequence at byte " + std::to_string(at) +
                         " runs on for more than " +
                         std::to_string(c_escape_max) + " bytes");
      uint8_t c = m_data[j];
      if (c >= 0x40 && c <= 0x7E)
        break;
      if (c < 0x20 || c > 0x3F) {
        ignore(at, j - at); // broken off; the byte is read as text
        return j;
      }
    }
    perform(at, j);
    return j + 1;
  }

  void perform(size_t at, size_t final_at) {
    const uint8_t* p = m_data + at + 2;
    const uint8_t* end = m_data + final_at;
    bool is_private = p < end && *p >= 0x3C && *p <= 0x3F;
    if (is_private)
      ++p;
    long params[16];
    int count = 0;
    bool intermediates = false;
    long value = -1;
    for (; p < end; ++p) {
      if (*p >= '0' && *p <= '9') {
        value = value < 0 ? 0 : value;
        value = value > 99999 ? value : value * 10 + (*p - '0');
      } else if (*p == ';' || *p == ':') {
        if (count < 16)
          params[count++] = value;
        value = -1;
      } else {
        intermediates = true;
      }
    }
    if (count < 16)
      params[count++] = value;
    auto arg = [&](int k, long fallback) {
      return k < count && params[k] > 0 ? params[k] : fallback;
    };
    uint8_t final = m_data[final_at];
    if (intermediates) {
      ignore(at, final_at + 1 - at);
      return;
    }
    if (is_private) {
      // Mode switches; 33 is iCE colours on some terminals.
      if ((final == 'h' || final == 'l') && params[0] == 33)
        m_ice = final == 'h';
      else if (final != 'h' && final != 'l')
        ignore(at, final_at + 1 - at);
      return;
    }
    switch (final) {
    case 'm':
      sgr(params, count);
      break;
    case 'A':
      m_canvas.move_by(0, -arg(0, 1));
      break;
    case 'B':
      m_canvas.move_by(0, arg(0, 1));
      break;
    case 'C':
      m_canvas.move_by(arg(0, 1), 0);
      break;
    case 'D':
      m_canvas.move_by(-arg(0, 1), 0);
      break;
    case 'H':
    case 'f':
      m_canvas.move_to(arg(1, 1) - 1, arg(0, 1) - 1);
      break;
    case 's':
      m_canvas.save();
      break;
    case 'u':
      m_canvas.restore();
      break;
    case 'J':
      if (params[0] == 2 || params[0] == 3)
        m_canvas.clear();
      else
        ignore(at, final_at + 1 - at);
      break;
    case 'K':
      m_canvas.erase_line(params[0] < 0 ? 0 : int(params[0] % 3),
                          m_sgr.attribute());
      break;
    default:
      ignore(at, final_at + 1 - at);
      break;
    }
  }

  void sgr(const long* params, int count) {
    for (int k = 0; k < count; ++k) {
      long n = params[k] < 0 ? 0 : params[k];
      if (n == 0)
        m_sgr = sgr_state();
      else if (n == 1)
        m_sgr.m_bold = true;
      else if (n == 22 || n == 21)
        m_sgr.m_bold = false;
      else if (n == 5 || n == 6)
        m_sgr.m_blink = true;
      else if (n == 25)
        m_sgr.m_blink = false;
      else if (n == 7)
        m_sgr.m_invert = true;
      else if (n == 27)
        m_sgr.m_invert = false;
      else if (n >= 30 && n <= 37)
        m_sgr.m_fg = c_ansi_to_pc[n - 30];
      else if (n == 39)
        m_sgr.m_fg = 7;
      else if (n >= 40 && n <= 47)
        m_sgr.m_bg = c_ansi_to_pc[n - 40];
      else if (n == 49)
        m_sgr.m_bg = 0;
      else if (n >= 90 && n <= 97)
        m_sgr.m_fg = uint8_t(c_ansi_to_pc[n - 90] | 8);
      else if (n >= 100 && n <= 107)
        m_sgr.m_bg = uint8_t(c_ansi_to_pc[n - 100] | 8);
      else if (n == 38 || n == 48) {
        // 5;index or 2;r;g;b: skipped as a whole.
        ++m_extended_colors;
        long mode = k + 1 < count ? params[k + 1] : -1;
        k += mode == 5 ? 2 : mode == 2 ? 4 : 0;
      }
      // Underline, italics, conceal and the like do not exist in text mode.
    }
  }

  const uint8_t* m_data;
  size_t m_end;
  canvas m_canvas;
  sgr_state m_sgr;
  size_t m_ignored = 0;
  size_t m_extended_colors = 0;
  size_t m_cut_off_at = SIZE_MAX; // where the file ends inside a sequence
  std::string m_first_ignored;
};

} // namespace

picture import_ansi(const uint8_t* data, size_t size,
                    const import_options& options) {
  sauce_split s;
  size_t end = content_end(data, size, &s);
  ansi_reader reader(data, end, width_for(options, s.m_sauce));
  picture p = reader.run();
  p.m_format = "ANSI";
  p.m_sauce = s.m_sauce;
  fit_to_drawing(&p, options);
  p.m_ice_colors = reader.m_ice || s.m_sauce.ice_colors();
  return p;
}

picture import_text(const uint8_t* data, size_t size,
                    const import_options& options) {
  sauce_split s;
  size_t end = content_end(data, size, &s);
  canvas cv(width_for(options, s.m_sauce));
  bool utf8 = tool_text::looks_like_utf8(data, end);
  size_t unmapped = 0;
  std::string first_unmapped; // where, and which character
  int line = 1, column = 0;   // of the character read, counted from 1
  for (size_t i = 0; i < end;) {
    uint32_t u = data[i];
    size_t len = utf8 ? tool_text::decode_utf8(data + i, end - i, &u) : 1;
    i += len;
    if (u != '\r')
      ++column;
    if (u == '\r') {
      // No wrap first: a line that fills the row ends there, and its CR LF
      // or LF must not leave a blank row below it.
      cv.carriage_return();
    } else if (u == '\n') {
      cv.line_feed();
      ++line;
      column = 0;
    } else if (u == '\t') {
      cv.settle_wrap();
      cv.tab();
    } else if (u == 0xFEFF) {
      // A byte order mark says only that the text is UTF-8.
    } else {
      int c = utf8 ? tool_text::unicode_to_cp437(u) : int(u);
      if (c < 0) {
        if (++unmapped == 1)
          first_unmapped = "line " + std::to_string(line) + ", column " +
                           std::to_string(column) + ": " +
                           tool_text::describe_character(u);
        c = '?';
      }
      cv.put(uint8_t(c), 0x07);
    }
  }
  if (unmapped > 0 && !options.m_lossy)
    throw tool_error(first_unmapped + " has no glyph in code page 437" +
                     (unmapped > 1 ? " (and " + std::to_string(unmapped - 1) +
                                         " more characters without one)"
                                   : std::string()) +
                     "; --lossy turns them into '?'");
  picture p = cv.finish();
  p.m_format = utf8 ? "text (UTF-8)" : "text (code page 437)";
  p.m_sauce = s.m_sauce;
  fit_to_drawing(&p, options);
  if (unmapped > 0)
    p.m_warnings.push_back(
        count_of(unmapped, "character has", "characters have") +
        " no code page 437 glyph and became '?' (first at " + first_unmapped +
        ")");
  return p;
}

} // namespace tool_picture
