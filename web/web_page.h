// What the web host tells the page beyond the picture, and the picture when
// the browser offers no WebGL. Emscripten only.
#pragma once

#include <cstdint>
#include <vector>

#include "termviz.h"

namespace web_page {

// The whole archive file the page has put in place; empty when unreadable.
std::vector<uint8_t> read_archive(const char* archive_path);

// Reads the issue's name from the archive the page has put in place and
// gives it to the page for its title and heading; the page keeps its own
// when the archive names none.
void announce_issue_name(const char* archive_path);

// The 2D canvas renderer: true when the page's canvas gave a 2D context.
bool try_setup_canvas_2d();
bool canvas_2d_active();
void draw_canvas_2d(const termel_t* cells);

} // namespace web_page
