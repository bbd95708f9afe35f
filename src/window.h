// The interface of whatever holds elements and receives their change
// notifications: the composing window element and the text window at the
// root of the tree.
#pragma once

#include "termviz.h"

class element;

class window {
public:
  virtual ~window();
  // Start (or nest) a period in which repaints are deferred.
  virtual void lock_repaint() = 0;
  virtual void unlock_repaint() = 0;
  // r, in this window's coordinates, needs painting.
  virtual void repaint(const rect& r) = 0;
  // e became visible in this window.
  virtual void add_element(element* e) = 0;
  // e stopped being visible in this window.
  virtual void remove_element(element* e) = 0;
  // e, visible here, changed frame or depth; the new values are in e.
  virtual void element_frame_changed(element* e, const rect& old_frame,
                                     coord_t old_z) = 0;
};
