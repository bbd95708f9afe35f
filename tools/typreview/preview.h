// Previews of what the reader shows: the reader itself runs on the headless
// host, on a given archive, with keys at emulated times, and the screens it
// shows at chosen times are kept and drawn with the reader's font and
// palette. Unlike the other tools this one runs the program logic, so it
// links the program library and the headless host, not the format library
// alone.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/tool_fs.h"
#include "headless_host.h"
#include "picture/render.h"

namespace typreview_tool {

using tool_fs::bytes_t;

// One step of a run: a key pressed, a screen kept under a name, or the
// window's close button.
struct event {
  enum kind_t { key, shot, close };
  uint32_t m_at_ms = 0;
  kind_t m_kind = key;
  key_code_t m_key = 0;
  std::string m_name; // a shot's name: letters, digits, '.', '-' and '_'
};

// A screen kept by a shot event.
struct shot {
  std::string m_name;
  uint32_t m_at_ms = 0;
  headless_host::screen_t m_cells;
};

// What the tour visits: the seven sections in the menu's order, each with
// its articles' picture names and the names their shots get.
struct article_stop {
  std::string m_title;     // as the list shows it, in code page 437
  std::string m_resource;  // "0about/welcome.tbm"
  std::string m_shot_name; // "0about-01", by its place in the list
};
struct section_stop {
  std::string m_folder; // "0about"
  std::vector<article_stop> m_articles;
};
// Reads the sections' configuration files from the archive; throws
// tool_cli::tool_error when it cannot.
std::vector<section_stop> sections_of(const bytes_t& archive);

// The tour of an issue: the intro with its logo faded in ("intro"), the
// menu at each section ("menu-FOLDER"), each section's list
// ("list-FOLDER"), and every article at rest (its shot name).
std::vector<event> default_tour(const bytes_t& archive);
// The way to the articles whose pictures are named, and a shot of each at
// rest, as default_tour takes it (no intro, menu or list shots): what an
// issue's build needs again after only those articles changed.
std::vector<event> articles_tour(const bytes_t& archive,
                                 const std::set<std::string>& resources);

// A key script: one event per line, "AT_MS key KEY", "AT_MS shot NAME" or
// "AT_MS close"; blank lines and lines starting with '#' are skipped. KEY
// is a name (Enter, Esc, Space, Up, Down, Left, Right, Home, End, PgUp,
// PgDn), one printable character, or a code such as 0x0110. Throws
// tool_cli::tool_error naming the line.
std::vector<event> parse_script(const std::string& text);

// The latest time a key script may name: a preview shows screens a reader
// reaches in seconds, and a larger time is a slip that would keep the tool
// busy for minutes of real time.
const unsigned long c_script_time_max_ms = 10 * 60 * 1000;

// Runs the reader on the archive at archive_path through the events, in a
// child process so that a reader that stops on an assertion is reported
// (tool_cli::tool_error with the end of its log) instead of taking the
// caller with it. Shots come back in the order of their times.
std::vector<shot> run_reader(const std::string& archive_path,
                             const std::vector<event>& events);

// A screen in the reader's font and palette: 640 x 350 pixels square, or
// 640 x 480 stretched as the window shows it.
tool_picture::rgb_image render_screen(
    const headless_host::screen_t& cells,
    tool_picture::pixel_aspect aspect = tool_picture::pixel_aspect::square);

// Every shot at half size, four to a row, each with its name beneath;
// shaped as readers see the screens unless asked otherwise.
tool_picture::rgb_image contact_sheet(
    const std::vector<shot>& shots,
    tool_picture::pixel_aspect aspect = tool_picture::pixel_aspect::dos);
// The same in two steps, for redrawing only the shots that changed: an
// empty sheet for count shots, and shot s drawn in place index.
tool_picture::rgb_image empty_contact_sheet(size_t count,
                                            tool_picture::pixel_aspect aspect);
void put_on_contact_sheet(tool_picture::rgb_image* sheet, size_t index,
                          const shot& s, tool_picture::pixel_aspect aspect);

// The shots in a row of the contact sheet.
const size_t c_contact_sheet_columns = 4;

// The same sheet in bands, one per row of four shots (the first with the
// sheet's top margin): a sheet of count shots has contact_sheet_bands
// of them, and band `band` holds its row's shots, in order.
size_t contact_sheet_bands(size_t count);
tool_picture::rgb_image contact_sheet_band(size_t band,
                                           const std::vector<shot>& shots,
                                           tool_picture::pixel_aspect aspect);

} // namespace typreview_tool
