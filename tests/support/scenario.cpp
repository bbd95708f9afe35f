/*
 * Plays a scripted session of the reader and composes the screens to compare it with. The builder
 * calls only queue keys, closes, stalls and resources; run() hands them to a headless session and
 * records the cells and navigation state of each published frame. Expected screens start from one
 * fill and get fixture pictures placed over them through set(), which does the clipping.
 * screen_diff() turns the comparison into text, empty on a match.
 */
#include "support/scenario.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "tessel.h"

namespace tessel_test {

const frame_record& scenario_result::at(uint32_t time_ms) const {
  for (const frame_record& f : frames)
    if (f.time_ms == time_ms)
      return f;
  ADD_FAILURE() << "no frame was published at " << time_ms << " ms";
  // ADD_FAILURE does not stop the test, so the caller still needs a valid reference: this static
  // record is zero-initialised and outlives the call.
  static frame_record s_none;
  return s_none;
}

scenario& scenario::key(uint32_t at_ms, key_code_t key) {
  m_keys.push_back({at_ms, key});
  return *this;
}

scenario& scenario::close(uint32_t at_ms) {
  m_closes.push_back(at_ms);
  return *this;
}

scenario& scenario::stall(uint32_t at_ms, uint32_t ms) {
  m_stalls.push_back({at_ms, ms});
  return *this;
}

scenario& scenario::with_resource(const tyar_tool::resource& r) {
  m_extra.push_back(r);
  return *this;
}

scenario& scenario::log_to_stderr() {
  m_capture_log = false;
  return *this;
}

scenario_result scenario::run() {
  scenario_result r;
  headless_host::session session;
  for (const auto& k : m_keys)
    session.press_key(k.first, k.second);
  for (uint32_t at_ms : m_closes)
    session.request_close(at_ms);
  // The stall moves the clock before the record is taken, but the record keeps the time_ms passed
  // in: after stall(1000, 300) the frame is still found by at(1000). A stall whose time matches no
  // frame never happens.
  session.on_frame([this, &r](uint32_t time_ms, const screen_t& cells) {
    for (const auto& stall : m_stalls)
      if (stall.first == time_ms)
        sim::advance_time_to(sim::now_ms + stall.second);
    frame_record f;
    f.time_ms = time_ms;
    f.cells = cells;
    f.mode = application::s_mode;
    f.last_mode = application::s_last_mode;
    f.showing_prompt = application::s_showing_quit_prompt;
    f.last_showing_prompt = application::s_last_showing_quit_prompt;
    f.showing_viewer = application::s_showing_viewer;
    f.last_showing_viewer = application::s_last_showing_viewer;
    r.frames.push_back(f);
  });
  fixture_folder folder(m_extra);
  // The flag is static and outlives a run, so a value left by an earlier scenario in the same
  // process must be cleared.
  application::s_quitting = false;
  if (m_capture_log)
    testing::internal::CaptureStderr();
  session.run(tessel_main);
  if (m_capture_log)
    r.log = testing::internal::GetCapturedStderr();
  r.end_ms = session.end_ms();
  r.keys_left = session.keys_left();
  return r;
}

screen_picture::screen_picture(termel_t fill) { cells.fill(fill); }

screen_picture screen_picture::start_screen() {
  return screen_picture(sim::start_screen_termel);
}

// Cells outside the 80 x 25 screen are dropped without an error, so pictures can be placed at
// negative or overhanging positions.
screen_picture& screen_picture::set(int x, int y, termel_t t) {
  if (x >= 0 && x < 80 && y >= 0 && y < 25)
    cells[(size_t)(y * 80 + x)] = t;
  return *this;
}

screen_picture& screen_picture::place(const fixture_picture& p, int x, int y) {
  for (coord_t py = 0; py < p.height; py++)
    for (coord_t px = 0; px < p.width; px++)
      if (!p.clear_at(px, py))
        set(x + px, y + py, p.at(px, py));
  return *this;
}

screen_picture& screen_picture::place_with_attr(const fixture_picture& p, int x,
                                                int y, attribute_t attr) {
  for (coord_t py = 0; py < p.height; py++)
    for (coord_t px = 0; px < p.width; px++)
      if (!p.clear_at(px, py))
        set(x + px, y + py,
            termel::from((char)termel::character(p.at(px, py)), attr));
  return *this;
}

// px is the column in both picture and screen, so x1 must not be negative; x2 may exceed the
// width.
screen_picture& screen_picture::place_columns(const fixture_picture& p, int x1,
                                              int x2, int y) {
  for (coord_t py = 0; py < p.height; py++)
    for (int px = x1; px < x2 && px < p.width; px++)
      if (!p.clear_at((coord_t)px, py))
        set(px, y + py, p.at((coord_t)px, py));
  return *this;
}

screen_picture& screen_picture::fill_rows(int y1, int y2, termel_t t) {
  for (int y = y1; y < y2; y++)
    for (int x = 0; x < 80; x++)
      set(x, y, t);
  return *this;
}

// Scrolling is a negative y: with scroll 20, picture row 20 lands on screen row 0 and the rows
// above it are clipped.
screen_picture menu_screen(int scroll) {
  screen_picture s(0);
  return s.place(fixture_picture_named("assets/menu-bg.tbm"), 0, -scroll);
}

scenario on_menu() {
  scenario s;
  s.key(100, c_key_space);
  return s;
}

// The key goes in at 1000 ms, the state is read from the frame at 1010 ms, and the close request
// follows at 1100 ms.
void expect_state_after_menu_key(key_code_t key, application::mode_t mode,
                                 bool prompt) {
  SCOPED_TRACE("key " + std::to_string(key));
  scenario_result r =
      on_menu().key(c_menu_rest_ms, key).close(c_menu_rest_ms + 100).run();
  const frame_record& after = r.at(c_menu_rest_ms + 10);
  EXPECT_EQ(after.mode, mode);
  EXPECT_EQ(after.last_mode, mode);
  EXPECT_EQ(after.showing_prompt, prompt);
  EXPECT_EQ(after.last_showing_prompt, prompt);
}

screen_picture menu_with(int scroll, int entry) {
  screen_picture s = menu_screen(scroll);
  return with_highlight(s, entry, scroll, 0, 80);
}

// Reads three decimal digits from the left edge: '0', '4', '2' gives 42.
int top_row(const screen_t& cells) {
  int n = 0;
  for (int x = 0; x < 3; x++)
    n = n * 10 + (termel::character(cells[(size_t)x]) - '0');
  return n;
}

// Highlights are 16 rows apart, starting at background row 12: entry 1 at scroll 10 goes to 12 +
// 16 - 10 = 18. Changes s in place and returns it.
screen_picture& with_highlight(screen_picture& s, int entry, int scroll, int x1,
                               int x2) {
  const std::string name = "assets/menu-se" + std::to_string(entry) + ".tbm";
  return s.place_columns(fixture_picture_named(name), x1, x2,
                         12 + 16 * entry - scroll);
}

namespace {
std::string row_chars(const screen_t& s, int y) {
  std::string out;
  for (int x = 0; x < 80; x++) {
    const unsigned char c = termel::character(s[(size_t)(y * 80 + x)]);
    out += (c >= 0x20 && c < 0x7F) ? (char)c : '?';
  }
  return out;
}
std::string row_attrs(const screen_t& s, int y) {
  std::string out;
  char hex[4];
  for (int x = 0; x < 80; x++) {
    snprintf(hex, sizeof hex, "%02X", termel::attr(s[(size_t)(y * 80 + x)]));
    out += hex;
  }
  return out;
}
} // namespace

// Cells are compared whole, so a row that differs only in unprintable characters is listed even
// though both texts show '?' there.
std::string screen_diff(const screen_t& expected, const screen_t& actual) {
  std::string out;
  for (int y = 0; y < 25; y++) {
    bool same = true;
    for (int x = 0; x < 80; x++)
      same = same &&
             expected[(size_t)(y * 80 + x)] == actual[(size_t)(y * 80 + x)];
    if (same)
      continue;
    char label[16];
    snprintf(label, sizeof label, "row %2d ", y);
    out += std::string(label) + "expected " + row_chars(expected, y) + "\n" +
           "       actual   " + row_chars(actual, y) + "\n" +
           "       expected " + row_attrs(expected, y) + "\n" +
           "       actual   " + row_attrs(actual, y) + "\n";
  }
  return out;
}

} // namespace tessel_test
