/*
 * Turns local drawing calls into writes on the target bitmap's cells. A caller's position is
 * shifted by the current origin and cut to the current clip. Fills are then handed to
 * aux_graphics::fill, and bitmaps and plain images go through compute_clip and compute_transform
 * to a row loop driven by a line operation. Text is clipped and written here cell by cell. Origin,
 * clip and depth are the state all of these share, and each enter_subregion must be undone by a
 * leave_subregion with the same saved state.
 */
#include "graphics.h"

// The bitmap must not be null and is not deleted here. The clip starts as the whole bitmap and
// entering a subregion only intersects it, so it cannot grow past the bitmap's edges, which the
// unchecked row writes depend on.
graphics::graphics(bitmap* n_b)
    : m_b(n_b), m_origin(0, 0), m_clip(0, 0, n_b->width(), n_b->height()),
      m_subregion_depth(0) {}

graphics::~graphics() {}

void graphics::enter_subregion(point sub_o, const rect& sub_clip,
                               subregion_state* save) {
  tessel_assert(sub_o.reasonable());
  tessel_assert(sub_clip.reasonable());
  save->m_origin = m_origin;
  save->m_clip = m_clip;
  save->m_subregion_depth = m_subregion_depth;
  m_subregion_depth++;
  // The clip uses the origin from before the move.
  m_clip &= sub_clip + m_origin;
  // With origin (10, 5), sub_o (2, 1) and sub_clip (0, 0, 20, 10), the clip is cut to (10, 5, 30,
  // 15) and the origin becomes (12, 6).
  m_origin += sub_o;
}

void graphics::leave_subregion(const subregion_state* restore) {
  m_subregion_depth--;
  // The saved depth is the one before entry, so leaving an outer subregion while an inner one is
  // still open fails here.
  tessel_assert(restore->m_subregion_depth == m_subregion_depth);
  m_origin = restore->m_origin;
  m_clip = restore->m_clip;
}

void graphics::draw_rectangle(const rect& r, termel_t t) {
  aux_graphics::fill(this, r, t, aux_graphics::copy_line_op());
}

void graphics::draw_rectangle(coord_t x1, coord_t y1, coord_t x2, coord_t y2,
                              termel_t p) {
  draw_rectangle(rect(x1, y1, x2, y2), p);
}

void graphics::blend_rectangle(const rect& r, termel_t t, uint8_t fade) {
  aux_graphics::fill(this, r, t, aux_graphics::blend_color_line_op(fade));
}

void graphics::draw_text(coord_t x, coord_t y, attribute_t attr,
                         const volatile char* s) {
  tessel_assert(m_clip.x1 >= 0);
  tessel_assert(m_clip.y1 >= 0);
  tessel_assert(m_clip.x2 >= 0);
  tessel_assert(m_clip.y2 >= 0);
  // In int: a long string or a far position must not wrap around.
  int n = (int)strlen(const_cast<const char*>(s));
  int px = x + m_origin.x;
  const int py = y + m_origin.y;
  if (py >= m_clip.y2 || py < m_clip.y1)
    return;
  if (px >= m_clip.x2 || px + n <= m_clip.x1)
    return;
  // The left cut comes first because the right cut below measures from the moved px. With the clip
  // starting at 5, "hello" at 3 skips two characters and writes "llo" from column 5.
  if (px < m_clip.x1) {
    s += m_clip.x1 - px;
    n -= m_clip.x1 - px;
    px = m_clip.x1;
  }
  if (px + n > m_clip.x2)
    n = m_clip.x2 - px;
  for (int i = 0; i < n; i++)
    m_b->set_at((coord_t)(px + i), (coord_t)py, termel::from(s[i], attr));
}

void graphics::draw_bitmap(coord_t x, coord_t y, const bitmap& b) {
  aux_graphics::bitmap_transform_params p;
  if (p.compute_transform(this, x, y, b.width(), b.height(), b.data()))
    p.transform(aux_graphics::copy_line_op());
}

void graphics::draw_bitmap_fade(coord_t x, coord_t y, const bitmap& b,
                                uint8_t fade) {
  aux_graphics::bitmap_transform_params p;
  if (p.compute_transform(this, x, y, b.width(), b.height(), b.data()))
    p.transform(aux_graphics::fade_line_op(fade));
}

// The length is found again from the terminator, so a zero byte inside the string ends the text.
void graphics::draw_text(coord_t x, coord_t y, attribute_t attr,
                         const imstring& s) {
  draw_text(x, y, attr, s.c_str());
}

void graphics::draw_tbm(coord_t x, coord_t y, const tbm& t) {
  aux_graphics::draw_tbm(this, x, y, t, aux_graphics::copy_line_op());
}

void graphics::draw_tbm_fade(coord_t x, coord_t y, const tbm& t, uint8_t fade) {
  aux_graphics::draw_tbm(this, x, y, t, aux_graphics::fade_line_op(fade));
}

namespace aux_graphics {

bool prepare_plain_tbm_transform_params(graphics* g, const tbm& t, coord_t x,
                                        coord_t y, coord_t width,
                                        coord_t height,
                                        bitmap_transform_params& p) {
  return p.compute_transform(g, x, y, width, height, t.data());
}

fade_line_op::fade_line_op(uint8_t n_fade) {
  tessel_assert(n_fade < termviz::fade_steps);
  m_fade_lut = termviz::fade_seqs[n_fade];
}

blend_color_line_op::blend_color_line_op(uint8_t n_fade) {
  // Level 0 would make the destination's index equal to fade_steps, one past the last level.
  tessel_assert(n_fade >= 1);
  tessel_assert(n_fade < termviz::fade_steps);
  m_fade_src_lut = termviz::fade_seqs[n_fade];
  m_fade_dest_lut = termviz::fade_seqs[termviz::fade_steps - n_fade];
}

bool clip_params::compute_clip(const graphics* g, const rect& r) {
  const rect g_clip = g->clip();
  tessel_assert(g_clip.reasonable());
  tessel_assert(g_clip.x1 >= 0);
  tessel_assert(g_clip.x2 <= g->b()->width());
  tessel_assert(g_clip.y1 >= 0);
  tessel_assert(g_clip.y2 <= g->b()->height());
  tessel_assert(r.reasonable());
  if (g_clip.trivial() || r.trivial())
    return false;
  dest = point(r.x1, r.y1) + g->origin();
  source.assign(0, 0, r.width(), r.height());
  // The sums are taken in int so that a far position cannot wrap.
  if ((int)dest.y + source.y2 > g_clip.y2)
    source.y2 = (coord_t)(g_clip.y2 - dest.y);
  if (dest.y < g_clip.y1) {
    source.y1 = (coord_t)(g_clip.y1 - dest.y);
    dest.y = g_clip.y1;
  }
  // A rectangle wholly outside the clip ends up here with an empty or reversed range. On false,
  // dest and source may be half computed and must not be used.
  if (source.y1 >= source.y2)
    return false;
  if ((int)dest.x + source.x2 > g_clip.x2)
    source.x2 = (coord_t)(g_clip.x2 - dest.x);
  if (dest.x < g_clip.x1) {
    source.x1 = (coord_t)(g_clip.x1 - dest.x);
    dest.x = g_clip.x1;
  }
  if (source.x1 >= source.x2)
    return false;
  const rect b_rect(0, 0, g->b()->width(), g->b()->height());
  const rect dest_rect = rect(0, 0, source.width(), source.height()) + dest;
  const rect r_rect(0, 0, r.width(), r.height());
  tessel_assert(b_rect.contains(dest));
  tessel_assert((b_rect & dest_rect) == dest_rect);
  tessel_assert(source.reasonable());
  tessel_assert((source & r_rect) == source);
  return true;
}

bool bitmap_transform_params::compute_transform(graphics* g, coord_t x,
                                                coord_t y, coord_t width,
                                                coord_t height,
                                                const volatile termel_t* data) {
  if (!compute_clip(g, rect(x, y, (coord_t)(x + width), (coord_t)(y + height))))
    return false;
  termels_per_line = source.width();
  lines = source.height();
  // The data must hold its rows without gaps, as width serves as the stride. For width 20 and a
  // first visible cell at column 2, row 3, reading starts at cell 62. Both strides are full row
  // widths, so stepping a line also passes the hidden columns.
  source_p = data + source.x1 + source.y1 * width;
  dest_p = g->b()->data() + dest.x + dest.y * g->b()->width();
  source_stride = (segsize_t)width;
  dest_stride = (segsize_t)g->b()->width();
  return true;
}

} // namespace aux_graphics
