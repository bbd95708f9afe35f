// TBM validation on arbitrary bytes. Validation must never read outside
// the range; an image it accepts must be walkable to the end of every row
// with the asserting reads the drawing code uses, and drawable at any
// position, so an assertion there is a real fault, not an intended stop.
#include <cstdint>
#include <cstring>
#include <new>

#include "bitmap.h"
#include "graphics.h"
#include "tbm.h"

namespace {

void require(bool ok) {
  if (!ok)
    __builtin_trap();
}

// Reads every run of every row the way the decoder does.
void walk(const tbm& t) {
  const volatile tbm_header& h = t.header();
  const unsigned width = h.width, height = h.height;
  require(width >= 1 && height >= 1 && width <= tbm_aux::s_tbm_side_max &&
          height <= tbm_aux::s_tbm_side_max &&
          width * height <= tbm_aux::s_tbm_area_max);
  unpacker d = t.data_unpacker();
  if ((h.flags & tbm_format_mask) == tbm_format_plain) {
    d.skip_array<uint16_t>((segsize_t)(width * height));
    return;
  }
  require((h.flags & tbm_format_mask) == tbm_format_xbin);
  const uint16_t* index = d.unpack_array<uint16_t>((segsize_t)height);
  for (unsigned y = 0; y < height; y++) {
    d.seek_to(unaligned_load(index, (segsize_t)y));
    unsigned x = 0;
    while (x < width) {
      unsigned char run = d.unpack<unsigned char>();
      unsigned count = tbm_run_count(run);
      d.skip_array<unsigned char>(
          (segsize_t)tbm_run_payload_size(tbm_run_kind(run), count));
      x += count;
    }
    require(x == width);
  }
}

// Draws the image at positions that clip it on every side, plainly and
// faded, into a text screen.
void draw(const tbm& t) {
  static termel_t cells[80 * 25];
  bitmap b(80, 25, cells);
  graphics g(&b);
  const coord_t w = t.width(), h = t.height();
  const point at[] = {{0, 0},
                      {-3, -2},
                      {(coord_t)(79 - w / 2), (coord_t)(24 - h / 2)},
                      {(coord_t)(1 - w), (coord_t)(1 - h)}};
  for (const point& p : at) {
    g.draw_tbm(p.x, p.y, t);
    g.draw_tbm_fade(p.x, p.y, t, 7);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65535)
    return 0;
  // Resources may start anywhere in a paragraph: the input's size picks
  // where, so that unaligned fields are read too.
  const size_t shift = size + 15 <= 65535 ? size % 16 : 0;
  unsigned char* block = new (std::align_val_t(16)) unsigned char[size + shift];
  unsigned char* buf = block + shift;
  memcpy(buf, data, size);
  // The tag is always right so that the fuzzer gets past it.
  if (size >= 4)
    memcpy(buf, "TBMa", 4);
  bool ok = tbm_aux::validate(unpacker(buf, (segsize_t)size));
  tbm t(immutable(immutable::prealloc, buf), (segsize_t)size);
  require(ok == t.valid());
  if (ok) {
    walk(t);
    draw(t);
  }
  ::operator delete[](block, std::align_val_t(16));
  return 0;
}
