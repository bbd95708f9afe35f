/*
 * Keeps an element's frame, depth, owner and visibility and reports changes to the owning window.
 * The frame setters store the new value first and pass the old one to frame_changed, so that the
 * owner can see both the area given up and the area now covered.
 */
#include "element.h"

#include <cstddef>

#include "window.h"

element::element()
    : m_frame(0, 0, 0, 0), m_z(0), m_owner(nullptr), m_visible(false) {}

element::~element() {}

void element::owner_changing() {}

window* element::owner() const {
  tessel_assert(m_owner != NULL);
  return m_owner;
}

// Invisible or ownerless elements change without telling anyone.
void element::frame_changed(const rect& old_frame, coord_t old_z) {
  if (m_visible && m_owner)
    m_owner->element_frame_changed(this, old_frame, old_z);
}

void element::set_frame_pos(coord_t x, coord_t y) {
  assert_margin16(x);
  assert_margin16(y);
  tessel_assert(m_frame.reasonable());
  if (x == m_frame.x1 && y == m_frame.y1)
    return;
  const rect old_frame = m_frame;
  // Both corners move together and the size stays: a 10 by 3 frame moved to (5, 4) becomes (5, 4,
  // 15, 7).
  m_frame.assign(x, y, (coord_t)(x + m_frame.width()),
                 (coord_t)(y + m_frame.height()));
  tessel_assert(m_frame.reasonable());
  frame_changed(old_frame, m_z);
}

void element::set_frame_size(coord_t width, coord_t height) {
  assert_margin16(width);
  assert_margin16(height);
  tessel_assert(width >= 0);
  tessel_assert(height >= 0);
  tessel_assert(m_frame.reasonable());
  if (width == m_frame.width() && height == m_frame.height())
    return;
  const rect old_frame = m_frame;
  m_frame.x2 = (coord_t)(m_frame.x1 + width);
  m_frame.y2 = (coord_t)(m_frame.y1 + height);
  tessel_assert(m_frame.reasonable());
  frame_changed(old_frame, m_z);
}

void element::set_frame_depth(coord_t z) {
  assert_margin16(z);
  if (z == m_z)
    return;
  const coord_t old_z = m_z;
  m_z = z;
  frame_changed(m_frame, old_z);
}

void element::set_frame(const rect& n_frame, coord_t z) {
  tessel_assert(n_frame.reasonable());
  assert_margin16(z);
  if (n_frame == m_frame && z == m_z)
    return;
  const rect old_frame = m_frame;
  const coord_t old_z = m_z;
  m_frame = n_frame;
  m_z = z;
  frame_changed(old_frame, old_z);
}

void element::set_frame(coord_t x1, coord_t y1, coord_t x2, coord_t y2,
                        coord_t z) {
  set_frame(rect(x1, y1, x2, y2), z);
}

void element::set_frame(coord_t x1, coord_t y1, coord_t x2, coord_t y2) {
  set_frame(rect(x1, y1, x2, y2), m_z);
}

void element::set_owner(window* n_owner) {
  owner_changing();
  // The old owner must be told before m_owner is overwritten. A hidden element just changes the
  // pointer and is added when it is shown; a null owner detaches it.
  if (m_visible && m_owner)
    m_owner->remove_element(this);
  m_owner = n_owner;
  if (m_visible && m_owner)
    m_owner->add_element(this);
}

// The owner sees the element as visible inside both calls.
void element::set_visible(bool n_visible) {
  if (n_visible == m_visible)
    return;
  if (n_visible) {
    m_visible = true;
    if (m_owner)
      m_owner->add_element(this);
  } else {
    if (m_owner)
      m_owner->remove_element(this);
    m_visible = false;
  }
}

void element::request_repaint() {
  if (m_visible && m_owner)
    m_owner->repaint(m_frame);
}

void element::request_repaint(const rect& r) {
  tessel_assert(r.reasonable());
  // Shifts r into the owner's coordinates, then cuts it. For the frame (10, 5, 20, 8), r = (8, 1,
  // 14, 2) becomes (18, 6, 24, 7) and is cut to (18, 6, 20, 7).
  if (m_visible && m_owner && !r.trivial())
    m_owner->repaint((r + point(m_frame.x1, m_frame.y1)) & m_frame);
}
