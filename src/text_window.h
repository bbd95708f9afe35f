// The root of the element tree and the only writer of the text screen. All
// painting goes to an 80 x 25 back buffer; repaints requested while locked
// merge into one pending box; present() copies the bounding box of what
// was painted since the last presentation to the screen.
#pragma once

#include <cstdint>

#include "bitmap.h"
#include "window.h"

class element;
class graphics;

namespace aux_text_window {
const coord_t s_screen_width = text_screen_width;
const coord_t s_screen_height = text_screen_height;
// The PC video mode number of 80 x 25 colour text.
const uint8_t s_text_mode_color_80_25 = 3;
// Cursor-style selectors.
const uint8_t cursor_visible = 0;
const uint8_t cursor_invisible = 0x20;

// Cells that no element paints over in a repaint show this marker.
const termel_t ugly_px = termel::from('x', 11, 13);

extern volatile termel_t* s_screen_buffer;
extern termel_t s_screen_save[s_screen_width * s_screen_height];
extern termel_t s_backbuffer[s_screen_width * s_screen_height];

// Points out_b at s_screen_save (80 x 25) and copies the screen into it.
void read_screen_buffer(bitmap* out_b);
void set_video_mode(uint8_t mode, bool no_blink);
void set_cursor_style(uint8_t visible, uint8_t start_row, uint8_t end_row);
} // namespace aux_text_window

class text_window : public window {
public:
  text_window();

  // Captures the screen (when asked), selects the no-blink text mode and
  // hides the cursor, then shows the capture again.
  void setup(bool capture_screen);
  // Captures the final picture and leaves it on the screen.
  void teardown();

  const bitmap& backbuffer() const { return m_backbuffer; }
  const bitmap& capture() const { return m_capture; }
  // Copies the dirty box of the back buffer to the screen.
  void present();

  void lock_repaint() override;
  void unlock_repaint() override;
  // r in screen coordinates.
  void repaint(const rect& r) override;
  void add_element(element* e) override;
  void remove_element(element* e) override;
  void element_frame_changed(element* e, const rect& old_frame,
                             coord_t old_z) override;

private:
  void locked_repaint(const rect& r);
  void paint_element(graphics* g, element* e);
  // Copies box r of a width x height cell array to the screen at the same
  // positions.
  static void present_copy(const volatile termel_t* backbuffer, coord_t width,
                           coord_t height, const rect& r);

  element* m_element;
  bitmap m_backbuffer;
  bitmap m_capture;
  int8_t m_lock_count;
  bool m_need_repaint;
  rect m_repaint;
  bool m_dirty;
  rect m_dirty_bb;
};
