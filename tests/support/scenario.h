// Scenario tests of the whole reader: tessel_main on the headless host in a
// scratch folder holding the fixture magazine, keys at chosen emulated
// times, and every published frame kept with the navigation state it was
// drawn in. Expected screens are built by hand from the fixture's pictures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "application.h"
#include "headless_host.h"
#include "support/fixture_magazine.h"

namespace tessel_test {

typedef headless_host::screen_t screen_t;

// One published frame.
struct frame_record {
  uint32_t time_ms;
  screen_t cells;
  application::mode_t mode, last_mode;
  bool showing_prompt, last_showing_prompt;
  bool showing_viewer, last_showing_viewer;
};

struct scenario_result {
  std::vector<frame_record> frames;
  uint32_t end_ms = 0;
  size_t keys_left = 0;
  // Standard error of the whole run.
  std::string log;

  // The frame published at exactly time_ms; fails the test if there is none.
  const frame_record& at(uint32_t time_ms) const;
  const frame_record& last() const { return frames.back(); }
};

// A script of keys, close requests and stalls; run() plays it.
class scenario {
public:
  scenario& key(uint32_t at_ms, key_code_t key);
  scenario& close(uint32_t at_ms);
  // Right after publishing the frame of at_ms the program stalls for ms
  // (emulated time jumps), as if painting had taken that long.
  scenario& stall(uint32_t at_ms, uint32_t ms);
  // A resource added to the fixture, or in place of one (see
  // fixture_resources).
  scenario& with_resource(const tyar_tool::resource& r);
  // Leaves standard error alone instead of keeping it in the result: for
  // death tests, whose message must reach it.
  scenario& log_to_stderr();
  // Runs tessel_main to its end on the fixture magazine.
  scenario_result run();

private:
  std::vector<tyar_tool::resource> m_extra;
  bool m_capture_log = true;
  std::vector<std::pair<uint32_t, key_code_t>> m_keys;
  std::vector<uint32_t> m_closes;
  std::vector<std::pair<uint32_t, uint32_t>> m_stalls;
};

// An expected screen, composed by hand.
struct screen_picture {
  screen_t cells;

  explicit screen_picture(termel_t fill);
  // The screen the host shows at start-up: light grey ':' everywhere.
  static screen_picture start_screen();

  termel_t at(int x, int y) const { return cells[(size_t)(y * 80 + x)]; }
  screen_picture& set(int x, int y, termel_t t);
  // The picture's opaque cells with their top-left at (x, y), clipped to
  // the screen; rows from first_row on only.
  screen_picture& place(const fixture_picture& p, int x, int y);
  // The same cells with every attribute replaced by attr (a faded picture).
  screen_picture& place_with_attr(const fixture_picture& p, int x, int y,
                                  attribute_t attr);
  // Columns x1 .. x2-1 of the picture's rows, at the same columns.
  screen_picture& place_columns(const fixture_picture& p, int x1, int x2,
                                int y);
  screen_picture& fill_rows(int y1, int y2, termel_t t);
};

// A key at 100 ms skips the intro: the menu is activated at 110 ms and its
// first entry's highlight has wiped in by 570 ms. Scripts on the menu start
// at c_menu_rest_ms.
const uint32_t c_menu_rest_ms = 1000;
scenario on_menu();

// Presses key on the resting menu and checks the navigation state of the
// next frame, requested and active alike.
void expect_state_after_menu_key(key_code_t key, application::mode_t mode,
                                 bool prompt);

// The fixture's menu background scrolled to row scroll, without highlights.
screen_picture menu_screen(int scroll);
// The same with entry's highlight in full.
screen_picture menu_with(int scroll, int entry);
// The background row shown on the screen's top row (each row starts with
// its number).
int top_row(const screen_t& cells);
// Columns x1 .. x2-1 of entry i's highlight over a menu scrolled to scroll.
screen_picture& with_highlight(screen_picture& s, int entry, int scroll, int x1,
                               int x2);

// "" when equal; otherwise the rows that differ, expected above actual, as
// characters and as attribute bytes.
std::string screen_diff(const screen_t& expected, const screen_t& actual);

} // namespace tessel_test

// Compares a screen with an expected picture, printing the rows that differ.
#define EXPECT_SCREEN(expected, actual)                                        \
  EXPECT_EQ(tessel_test::screen_diff((expected).cells, (actual)), "")
