// The text of the reader's screen for those who cannot see the canvas: the
// 80x25 cells as lines of Unicode text, code page 437 mapped, which the
// page keeps in a live region that screen readers announce.
#pragma once

#include <string>

#include "termviz.h"

namespace screen_text {

// The screen's rows as UTF-8 lines joined by '\n', each without its
// trailing blanks (spaces, NUL and the code page's no-break space); the
// colours are not text and are left out.
std::string of_cells(const termel_t* cells);

} // namespace screen_text
