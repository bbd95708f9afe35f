/*
 * Keeps the visible children in a list keyed by depth, which painting walks from bottom to top,
 * and answers their arrival, departure and movement with repaint requests on this element. Because
 * depth is the key, an entry has to be moved whenever its child's depth changes. Locks are counted
 * here and also forwarded to the owner; painting and changing the owner require the count to be
 * zero.
 */
#include "window_element.h"

#include "graphics.h"

window_element::window_element() : m_offset(0, 0), m_lock_count(0) {}

window_element::~window_element() { tessel_assert(m_lock_count == 0); }

void window_element::owner_changing() { tessel_assert(m_lock_count == 0); }

// Later children overwrite earlier ones: a higher depth is on top, and among
// equal depths the child added last lies underneath.
void window_element::paint(graphics* g) {
  tessel_assert(m_lock_count == 0);
  for (element_list::iterator i = m_elements.begin(); i != m_elements.end();
       ++i) {
    element* child = i->ref;
    const rect& f = child->frame();
    graphics::subregion_scope sub(*g, m_offset + point(f.x1, f.y1), f);
    if (!g->subregion_trivial())
      child->paint(g);
  }
}

void window_element::lock_repaint() {
  m_lock_count++;
  tessel_assert(has_owner());
  owner()->lock_repaint();
}

void window_element::unlock_repaint() {
  m_lock_count--;
  tessel_assert(m_lock_count >= 0);
  tessel_assert(has_owner());
  owner()->unlock_repaint();
}

void window_element::repaint(const rect& r) { request_repaint(r); }

void window_element::add_element(element* e) {
  tessel_assert(e->owner() == this);
  tessel_assert(e->visible());
  m_elements.insert(element_list::value_type(e->frame_z(), e));
  request_repaint(e->frame() + m_offset);
}

void window_element::remove_element(element* e) {
  tessel_assert(e->owner() == this);
  tessel_assert(e->visible());
  erase_entry(e, e->frame_z());
  request_repaint(e->frame() + m_offset);
}

void window_element::element_frame_changed(element* e, const rect& old_frame,
                                           coord_t old_z) {
  // Only old_z still finds the entry, because e already reports its new depth.
  if (e->frame_z() != old_z) {
    // The child goes in front of those that already have the new depth.
    erase_entry(e, old_z);
    m_elements.insert(element_list::value_type(e->frame_z(), e));
  }
  // Overlapping frames cost one request for their union; separate ones get two, so the space
  // between them is not repainted.
  if (e->frame().overlaps(old_frame)) {
    request_repaint((e->frame() | old_frame) + m_offset);
  } else {
    request_repaint(old_frame + m_offset);
    request_repaint(e->frame() + m_offset);
  }
}

void window_element::set_offset(point n_offset) {
  assert_margin16(n_offset.x);
  assert_margin16(n_offset.y);
  if (n_offset == m_offset)
    return;
  m_offset = n_offset;
  if (!m_elements.empty())
    request_repaint();
}

void window_element::erase_entry(element* e, coord_t z) {
  // Several children can share a depth, so the walk starts at the first entry for z and compares
  // pointers.
  element_list::iterator i = m_elements.lower_bound(z);
  while (i != m_elements.end() && i->key == z && i->ref != e) {
    ++i;
    tessel_assert(i != m_elements.end());
  }
  tessel_assert((i != m_elements.end()) && (i->ref == e));
  m_elements.erase(i);
  // Checks that no second entry is left, which would still paint e after its removal.
  for (element_list::iterator j = m_elements.begin(); j != m_elements.end();
       ++j)
    tessel_assert(j->ref != e);
}
