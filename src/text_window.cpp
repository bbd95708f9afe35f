/*
 * Paints one element into an off-screen cell array and copies the changed box to the text screen.
 * A repaint request is merged into a pending box while the lock count is above zero, otherwise
 * painted at once. Painting widens a dirty box, which reaches the screen only through present().
 * setup() and teardown() bypass the back buffer and copy whole screens through the capture
 * storage.
 */
#include "text_window.h"

#include <cstddef>
#include <cstring>
#include <mutex>

#include "element.h"
#include "graphics.h"
#include "memory.h"
#include "tessel.h"

namespace aux_text_window {
volatile termel_t* s_screen_buffer;
// setup() and teardown() both capture into this one array, so the later capture replaces the
// earlier.
termel_t s_screen_save[s_screen_width * s_screen_height];
termel_t s_backbuffer[s_screen_width * s_screen_height];

void read_screen_buffer(bitmap* out_b) {
  out_b->assign(s_screen_width, s_screen_height, s_screen_save);
  // The host redraws from the screen on its own thread.
  std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
  memcpy(s_screen_save, const_cast<const termel_t*>(s_screen_buffer),
         sizeof s_screen_save);
}

// The host renderer always shows the 80 x 25 buffer and decides itself how
// bit 7 and the cursor look, so only the arguments are checked.
void set_video_mode(uint8_t mode, bool no_blink) {
  (void)no_blink;
  tessel_assert(mode == 3);
}

void set_cursor_style(uint8_t visible, uint8_t start_row, uint8_t end_row) {
  tessel_assert((visible == cursor_visible) || (visible == cursor_invisible));
  tessel_assert(start_row <= end_row);
  tessel_assert(end_row <= 7);
}
} // namespace aux_text_window

using namespace aux_text_window;

text_window::text_window()
    : m_element(nullptr),
      m_backbuffer(s_screen_width, s_screen_height, s_backbuffer),
      m_lock_count(0), m_need_repaint(false), m_repaint(0, 0, 0, 0),
      m_dirty(false), m_dirty_bb(0, 0, 0, 0) {
  // The pointer is null until a text_window is constructed, so nothing may read or copy the screen
  // before that.
  s_screen_buffer = (volatile termel_t*)MK_FP(sim::screen_segment, 0);
}

void text_window::setup(bool capture_screen) {
  if (capture_screen)
    read_screen_buffer(&m_capture);
  set_video_mode(s_text_mode_color_80_25, true);
  set_cursor_style(cursor_invisible, 0, 7);
  if (capture_screen)
    present_copy(m_capture.data(), s_screen_width, s_screen_height,
                 rect(0, 0, s_screen_width, s_screen_height));
}

void text_window::teardown() {
  read_screen_buffer(&m_capture);
  set_video_mode(s_text_mode_color_80_25, false);
  present_copy(m_capture.data(), s_screen_width, s_screen_height,
               rect(0, 0, s_screen_width, s_screen_height));
}

void text_window::present() {
  if (!m_dirty)
    return;
  present_copy(m_backbuffer.data(), s_screen_width, s_screen_height,
               m_dirty_bb);
  m_dirty = false;
}

void text_window::lock_repaint() {
  m_lock_count++;
  assert_margin8(m_lock_count);
}

void text_window::unlock_repaint() {
  tessel_assert(m_lock_count > 0);
  m_lock_count--;
  if (m_lock_count == 0 && m_need_repaint) {
    // The count must already be zero here, or repaint() would only queue the box again.
    repaint(m_repaint);
    m_need_repaint = false;
  }
}

void text_window::repaint(const rect& r) {
  tessel_assert(r.reasonable());
  // Without an element a request is dropped, even under a lock; add_element() repaints the new
  // frame itself.
  if (!m_element)
    return;
  if (m_lock_count > 0) {
    locked_repaint(r);
    return;
  }
  graphics g(&m_backbuffer);
  g.draw_rectangle(r, aux_text_window::ugly_px);
  graphics::subregion_scope sub(g, point(0, 0), r);
  if (!g.subregion_trivial())
    paint_element(&g, m_element);
}

void text_window::add_element(element* e) {
  tessel_assert(m_element == NULL);
  m_element = e;
  repaint(e->frame());
}

// The screen and the back buffer keep what the child last painted.
void text_window::remove_element(element* e) {
  tessel_assert(e == m_element);
  m_element = nullptr;
}

void text_window::element_frame_changed(element* e, const rect& old_frame,
                                        coord_t old_z) {
  (void)old_z;
  tessel_assert(e == m_element);
  // Overlapping frames are painted once as a joined box: columns 0 to 10 moving to 5 to 15 repaint
  // 0 to 15. Frames apart are painted separately, which spares the cells between them unless a
  // lock merges the two.
  if (old_frame.overlaps(e->frame())) {
    repaint(old_frame | e->frame());
  } else {
    repaint(old_frame);
    repaint(e->frame());
  }
}

// One pending box: the repaint after unlocking may cover cells that did
// not change.
void text_window::locked_repaint(const rect& r) {
  if (m_need_repaint) {
    m_repaint |= r;
  } else {
    m_need_repaint = true;
    m_repaint = r;
  }
}

void text_window::paint_element(graphics* g, element* e) {
  tessel_assert(e->visible());
  graphics::subregion_scope sub(*g, point(e->frame().x1, e->frame().y1),
                                e->frame());
  if (g->subregion_trivial())
    return;
  e->paint(g);
  // present() clears only the flag and leaves the old box, so the first paint afterwards assigns;
  // merging would copy cells already shown.
  if (m_dirty) {
    m_dirty_bb |= g->clip();
  } else {
    m_dirty = true;
    m_dirty_bb = g->clip();
  }
}

void text_window::present_copy(const volatile termel_t* backbuffer,
                               coord_t width, coord_t height, const rect& r) {
  tessel_assert(r.reasonable());
  tessel_assert(r.x1 >= 0);
  tessel_assert(r.y1 >= 0);
  // The right and bottom edges are exclusive, so x2 may equal width.
  tessel_assert(r.x2 <= width);
  tessel_assert(r.y2 <= height);
  if (r.trivial())
    return;
  const size_t row_bytes = (size_t)r.width() * sizeof(termel_t);
  // The host redraws from the screen on its own thread.
  std::lock_guard<std::mutex> lock(sim::dummy_screen_mutex);
  for (coord_t y = r.y1; y < r.y2; y++) {
    // One index serves both arrays, so width must be the screen's own row length: column 10 of row
    // 2 at width 80 is cell 170.
    const size_t at = (size_t)(r.x1 + y * width);
    memcpy(const_cast<termel_t*>(s_screen_buffer + at),
           const_cast<const termel_t*>(backbuffer + at), row_bytes);
  }
}
