/*
 * Turns the screen's cells into text row by row, and in a browser build exports the live screen as
 * a C string.
 */
#include "screen_text.h"

#include "common/tool_text.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "tessel.h"
#endif

std::string screen_text::of_cells(const termel_t* cells) {
  std::string text;
  for (int y = 0; y < text_screen_height; y++) {
    int end = text_screen_width;
    // Walks back from the right edge: "AB" and 78 blanks stop at end = 2, a blank row at 0, which
    // still yields an empty line.
    while (end > 0) {
      const unsigned char c =
          termel::character(cells[y * text_screen_width + end - 1]);
      if (c != ' ' && c != 0 && c != 0xFF)
        break;
      end--;
    }
    if (y > 0)
      text += '\n';
    for (int x = 0; x < end; x++)
      tool_text::append_utf8(tool_text::cp437_to_unicode(termel::character(
                                 cells[y * text_screen_width + x])),
                             &text);
  }
  return text;
}

#ifdef __EMSCRIPTEN__
// The screen as it is now, for screen-text.js; valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* tessel_web_screen_text() {
  static std::string s_text;
  s_text = screen_text::of_cells(sim::dummy_screen);
  return s_text.c_str();
}
#endif
