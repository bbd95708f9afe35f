// The clipped drawing context every element paints through: a target
// bitmap, an origin for the caller's local (0, 0) and a clip rectangle,
// narrowed for each child by nested subregions. The per-row work is done by
// line operations passed as template parameters, so each combination of
// drawing routine and line operation is its own tight loop.
#pragma once

#include <cstring>

#include "bitmap.h"
#include "imstring.h"
#include "tbm.h"
#include "termviz.h"

class graphics {
public:
  // Caller-provided storage for one level of nesting.
  struct subregion_state {
    point m_origin;
    rect m_clip;
    coord_t m_subregion_depth;
    subregion_state() {}
  };

  // A subregion entered for the life of a scope and left at its end, so
  // nested subregions always leave in the reverse order they entered:
  //
  //   graphics::subregion_scope sub(*g, origin, clip);
  //   if (!g->subregion_trivial()) ...
  class subregion_scope {
  public:
    subregion_scope(graphics& g, point sub_o, const rect& sub_clip) : m_g(g) {
      m_g.enter_subregion(sub_o, sub_clip, &m_state);
    }
    ~subregion_scope() { m_g.leave_subregion(&m_state); }
    subregion_scope(const subregion_scope&) = delete;
    subregion_scope& operator=(const subregion_scope&) = delete;

  private:
    graphics& m_g;
    subregion_state m_state;
  };

  explicit graphics(bitmap* n_b);
  virtual ~graphics();

  bitmap* b() { return m_b; }
  const bitmap* b() const { return m_b; }
  point origin() const { return m_origin; }
  rect clip() const { return m_clip; }
  bool subregion_trivial() const { return m_clip.trivial(); }

  // sub_o and sub_clip are in the current local coordinates.
  void enter_subregion(point sub_o, const rect& sub_clip,
                       subregion_state* save);
  void leave_subregion(const subregion_state* restore);

  void draw_rectangle(const rect& r, termel_t t);
  void draw_rectangle(coord_t x1, coord_t y1, coord_t x2, coord_t y2,
                      termel_t p);
  // Blends t's colours over r at level fade (1-15); characters stay.
  void blend_rectangle(const rect& r, termel_t t, uint8_t fade);
  void draw_text(coord_t x, coord_t y, attribute_t attr,
                 const volatile char* s);
  void draw_text(coord_t x, coord_t y, attribute_t attr, const imstring& s);
  void draw_bitmap(coord_t x, coord_t y, const bitmap& b);
  void draw_bitmap_fade(coord_t x, coord_t y, const bitmap& b, uint8_t fade);
  // The image must be valid; its top-left cell goes to local (x, y).
  void draw_tbm(coord_t x, coord_t y, const tbm& t);
  void draw_tbm_fade(coord_t x, coord_t y, const tbm& t, uint8_t fade);

private:
  bitmap* m_b;
  point m_origin;
  rect m_clip;
  coord_t m_subregion_depth;
};

namespace aux_graphics {

// Cells are read and written without assuming alignment: image data sits at
// any offset inside the archive block, and memcpy is the portable unaligned
// access. None of the memory behind a bitmap is a volatile object, so the
// qualifier may be dropped for the bulk work.
inline termel_t load_termel(const volatile termel_t* p) {
  termel_t t;
  memcpy(&t, const_cast<const termel_t*>(p), sizeof t);
  return t;
}
inline void store_termel(volatile termel_t* p, termel_t t) {
  memcpy(const_cast<termel_t*>(p), &t, sizeof t);
}

// The two mixed operations of every cell-mapping line operation: build each
// cell from its character and attribute, then map it through
// TDerived::cell.
template <typename TDerived> class cell_line_op {
public:
  void char_fill_attr_transfer_line(volatile termel_t* dest, char src_c,
                                    const volatile attribute_t* src_attrs,
                                    segsize_t count) const {
    const attribute_t* a = const_cast<const attribute_t*>(src_attrs);
    for (segsize_t i = 0; i < count; i++)
      store_termel(dest + i, self().cell(termel::from(src_c, a[i])));
  }
  void char_transfer_attr_fill_line(volatile termel_t* dest,
                                    const volatile char* src_cs,
                                    attribute_t src_attr,
                                    segsize_t count) const {
    const char* c = const_cast<const char*>(src_cs);
    for (segsize_t i = 0; i < count; i++)
      store_termel(dest + i, self().cell(termel::from(c[i], src_attr)));
  }

protected:
  // The destination is always a bitmap's own (aligned) cells.
  static void fill_cells(volatile termel_t* dest, termel_t t, segsize_t count) {
    termel_t* d = const_cast<termel_t*>(dest);
    for (segsize_t i = 0; i < count; i++)
      d[i] = t;
  }

private:
  const TDerived& self() const { return static_cast<const TDerived&>(*this); }
};

class copy_line_op : public cell_line_op<copy_line_op> {
public:
  termel_t cell(termel_t t) const { return t; }
  void transfer_line(volatile termel_t* dest, const volatile termel_t* src,
                     segsize_t count) const {
    // memmove: a bitmap may be drawn onto itself.
    memmove(const_cast<termel_t*>(dest), const_cast<const termel_t*>(src),
            (size_t)count * sizeof(termel_t));
  }
  void fill_line(volatile termel_t* dest, termel_t src, segsize_t count) const {
    fill_cells(dest, src, count);
  }
};

class fade_line_op : public cell_line_op<fade_line_op> {
public:
  explicit fade_line_op(uint8_t n_fade);

  // The character stays; the background is looked up from its three bits.
  termel_t cell(termel_t t) const {
    return termel::with_attribute(t, m_fade_lut[termel::foreground(t)],
                                  m_fade_lut[termel::background(t)]);
  }
  void transfer_line(volatile termel_t* dest, const volatile termel_t* src,
                     segsize_t count) const {
    for (segsize_t i = 0; i < count; i++)
      store_termel(dest + i, cell(load_termel(src + i)));
  }
  void fill_line(volatile termel_t* dest, termel_t src, segsize_t count) const {
    fill_cells(dest, cell(src), count);
  }

private:
  const uint8_t* m_fade_lut;
};

// Source colours at level L, OR-ed over the destination's colours at level
// 16 - L. Only fills: there is no source line to blend.
class blend_color_line_op {
public:
  explicit blend_color_line_op(uint8_t n_fade);

  void fill_line(volatile termel_t* dest, termel_t src, segsize_t count) const {
    const uint8_t sf = m_fade_src_lut[termel::foreground(src)];
    const uint8_t sb = m_fade_src_lut[termel::background(src)];
    termel_t* d = const_cast<termel_t*>(dest);
    for (segsize_t i = 0; i < count; i++) {
      const termel_t t = d[i];
      d[i] = termel::with_attribute(
          t, (color_t)(sf | m_fade_dest_lut[termel::foreground(t)]),
          (color_t)(sb | m_fade_dest_lut[termel::background(t)]));
    }
  }

private:
  const uint8_t* m_fade_src_lut;
  const uint8_t* m_fade_dest_lut;
};

// The one clipping routine: what part of a rectangle about to be drawn is
// visible, and where it lands.
struct clip_params {
  point dest;  // bitmap coordinates of the first visible cell
  rect source; // visible part, in the drawn object's own coordinates

  bool compute_clip(const graphics* g, const rect& r);
};

struct bitmap_transform_params : clip_params {
  coord_t termels_per_line;
  coord_t lines;
  const volatile termel_t* source_p;
  volatile termel_t* dest_p;
  segsize_t source_stride;
  segsize_t dest_stride;

  bool compute_transform(graphics* g, coord_t x, coord_t y, coord_t width,
                         coord_t height, const volatile termel_t* data);
  void next_line() {
    dest_p += dest_stride;
    source_p += source_stride;
  }
  template <typename TLineOp> void transform(const TLineOp& op) {
    for (coord_t i = 0; i < lines; i++) {
      op.transfer_line(dest_p, source_p, (segsize_t)termels_per_line);
      next_line();
    }
  }
};

// Fills r (local coordinates of g), clipped, row by row through op. Clipping
// alone keeps it inside the bitmap.
template <typename TLineOp>
void fill(graphics* g, const rect& r, termel_t t, TLineOp op) {
  const rect cr = g->clip() & (g->origin() + r);
  if (cr.trivial())
    return;
  const coord_t stride = g->b()->width();
  volatile termel_t* row = g->b()->data() + cr.x1 + cr.y1 * stride;
  for (coord_t y = 0; y < cr.height(); y++) {
    op.fill_line(row, t, (segsize_t)cr.width());
    row += stride;
  }
}

// A plain image is drawn exactly like a bitmap of its size.
bool prepare_plain_tbm_transform_params(graphics* g, const tbm& t, coord_t x,
                                        coord_t y, coord_t width,
                                        coord_t height,
                                        bitmap_transform_params& p);

// Decodes the visible part of an XBin-style image straight into the target:
// the line index starts each visible row without reading the rows above,
// runs are cut at the left and right edges of p.source, and transparent
// runs leave the target as it is. The image was validated when it was
// made, so the asserting reads never fail.
template <typename TLineOp>
void draw_mask_xbin_tbm(graphics* g, const clip_params& p, const tbm& t,
                        TLineOp op) {
  unpacker d = t.data_unpacker();
  const volatile unsigned char* line_index = d.base();
  const coord_t x1 = p.source.x1;
  const coord_t x2 = p.source.x2;
  const coord_t stride = g->b()->width();
  volatile termel_t* row_dest = g->b()->data() + p.dest.x + p.dest.y * stride;
  for (coord_t y = p.source.y1; y < p.source.y2; y++) {
    d.seek_to(unaligned_load<uint16_t>(line_index + 2 * y));
    coord_t run_start = 0;
    while (run_start < x2) {
      const unsigned char b = d.unpack<unsigned char>();
      const coord_t count = (coord_t)tbm_run_count(b);
      const coord_t run_end = min((coord_t)(run_start + count), x2);
      // A run's bytes are always read in full, so the next run starts
      // after them; skip counts the cells left of the visible part.
      coord_t skip = 0;
      if (run_end > x1 && run_start < x1) {
        skip = (coord_t)(x1 - run_start);
        run_start = x1;
      }
      const segsize_t n = (segsize_t)(run_end - run_start);
      volatile termel_t* dest = row_dest + (run_start - x1);
      switch (tbm_run_kind(b)) {
      case tbm_run_uncompressed: {
        const unsigned char* cells =
            d.unpack_array<unsigned char>((segsize_t)(2 * count));
        if (run_end > x1)
          op.transfer_line(dest, (const termel_t*)(cells + 2 * skip), n);
        break;
      }
      case tbm_run_char_repeat: {
        const char c = d.unpack<char>();
        const unsigned char* attrs =
            d.unpack_array<unsigned char>((segsize_t)count);
        if (run_end > x1)
          op.char_fill_attr_transfer_line(dest, c, attrs + skip, n);
        break;
      }
      case tbm_run_attr_repeat: {
        const attribute_t a = d.unpack<unsigned char>();
        const char* cs = d.unpack_array<char>((segsize_t)count);
        if (run_end > x1)
          op.char_transfer_attr_fill_line(dest, cs + skip, a, n);
        break;
      }
      case tbm_run_cell_repeat: {
        const termel_t cell =
            unaligned_load<uint16_t>(d.unpack_array<unsigned char>(2));
        if (run_end > x1 && cell != tbm_skip_tm)
          op.fill_line(dest, cell, n);
        break;
      }
      }
      tessel_assert(run_end > 0);
      run_start = run_end;
    }
    row_dest += stride;
  }
}

template <typename TLineOp>
void draw_tbm(graphics* g, coord_t x, coord_t y, const tbm& t, TLineOp op) {
  const volatile tbm_header& tbm_h = t.header();
  const uint16_t format = (uint16_t)(tbm_h.flags & tbm_format_mask);
  const coord_t width = (coord_t)tbm_h.width;
  const coord_t height = (coord_t)tbm_h.height;
  if (format == tbm_format_plain) {
    bitmap_transform_params p;
    if (prepare_plain_tbm_transform_params(g, t, x, y, width, height, p))
      p.transform(op);
    return;
  }
  clip_params p;
  if (!p.compute_clip(g,
                      rect(x, y, (coord_t)(x + width), (coord_t)(y + height))))
    return;
  tessel_assert(p.source.y1 < tbm_h.height);
  tessel_assert(p.source.y2 <= tbm_h.height);
  if (format == tbm_format_xbin)
    draw_mask_xbin_tbm(g, p, t, op);
}

} // namespace aux_graphics
