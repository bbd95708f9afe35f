// An element that is also a window: it holds child elements, paints them in
// depth order inside its own frame and turns their change notifications into
// repaint requests of its own area, passed up to its owner.
#pragma once

#include <cstdint>

#include "element.h"
#include "map.h"
#include "window.h"

// The visible children by depth, ascending; among equal depths the most
// recently inserted comes first. The pointers are not owned.
typedef map<coord_t, element*> element_list;

class window_element : public element, public window {
public:
  window_element();
  ~window_element() override;

  // Paints the children; a window element draws nothing of its own.
  void paint(graphics* g) override;
  // A locked window element cannot change its owner.
  void owner_changing() override;

  // Each level only counts; the deferral happens at the root.
  void lock_repaint() override;
  void unlock_repaint() override;
  // r in this element's coordinates.
  void repaint(const rect& r) override;
  void add_element(element* e) override;
  void remove_element(element* e) override;
  void element_frame_changed(element* e, const rect& old_frame,
                             coord_t old_z) override;

  // Nothing in the reader moves the children as a whole: the offset stays
  // (0, 0).
  void set_offset(point n_offset);

private:
  // Erases e's entry under depth z; e must be listed there and nowhere else.
  void erase_entry(element* e, coord_t z);

  element_list m_elements;
  point m_offset;
  int8_t m_lock_count;
};
