// Everything on screen: a frame at a depth, held by a window that composes
// it, able to paint itself. The element tells its owner about every change
// that affects the picture while it is both visible and owned; the owner
// decides when the area is repainted.
#pragma once

#include "termviz.h"

class graphics;
class window;

class element {
public:
  element();
  virtual ~element();
  // Draws in the element's own coordinates ((0, 0) is the frame's top-left
  // cell) into a context already clipped to what needs painting.
  virtual void paint(graphics* g) = 0;
  // Called at the start of set_owner.
  virtual void owner_changing();

  const rect& frame() const { return m_frame; }
  coord_t frame_z() const { return m_z; }
  bool visible() const { return m_visible; }
  bool has_owner() const { return m_owner != nullptr; }
  window* owner() const;

  void set_frame_pos(coord_t x, coord_t y);
  void set_frame_size(coord_t width, coord_t height);
  void set_frame_depth(coord_t z);
  void set_frame(const rect& n_frame, coord_t z);
  void set_frame(coord_t x1, coord_t y1, coord_t x2, coord_t y2, coord_t z);
  void set_frame(coord_t x1, coord_t y1, coord_t x2, coord_t y2);

  void set_owner(window* n_owner);
  void set_visible(bool n_visible);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }

  // The whole frame.
  void request_repaint();
  // r in the element's own coordinates; cut to the frame.
  void request_repaint(const rect& r);

private:
  void frame_changed(const rect& old_frame, coord_t old_z);

  rect m_frame;
  coord_t m_z;
  window* m_owner;
  bool m_visible;
};
