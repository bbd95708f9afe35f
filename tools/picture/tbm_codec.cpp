/*
 * Packs a picture into one TBM chunk and reads back the few header facts callers need. encode_tbm
 * checks the shape, builds a compressed or plain body, bounds its size and wraps it with chunk;
 * the result must pass reader_accepts_tbm before it is returned. append_tbm_sauce can then add the
 * metadata behind the finished chunk. The accessors at the end read fixed offsets without checking
 * the size, so they are for images already accepted.
 */
#include "picture/tbm_codec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "iff.h"
#include "picture/runs.h"
#include "tbm.h"
#include "unpacker.h"

namespace tool_picture {

namespace {

const size_t c_chunk_header_size = sizeof(iff_header);
const size_t c_image_header_size = sizeof(tbm_header);
const size_t c_data_size_max = iff::c_data_size_max;
const int c_side_max = tbm_aux::s_tbm_side_max;
const size_t c_area_max = tbm_aux::s_tbm_area_max;

// Low byte first: 0x0720 goes out as 20 07.
void put16(std::vector<uint8_t>* out, unsigned v) {
  out->push_back(uint8_t(v & 0xFF));
  out->push_back(uint8_t(v >> 8));
}

void check_shape(const picture& p) {
  std::string shape =
      std::to_string(p.m_width) + " x " + std::to_string(p.m_height) + " cells";
  if (p.m_width < 1 || p.m_height < 1)
    throw tool_error("the picture is empty");
  if (p.m_width > c_side_max || p.m_height > c_side_max)
    throw tool_error("the picture is " + shape +
                     "; the reader places at most " +
                     std::to_string(c_side_max) +
                     " cells each way (crop or split it first)");
  // Both sides can pass and the area still fail: 300 x 200 is 60000 cells, over the 32768 allowed.
  if (p.area() > c_area_max)
    throw tool_error("the picture is " + shape + ", " +
                     std::to_string(p.area()) +
                     " cells; the reader takes at "
                     "most " +
                     std::to_string(c_area_max) + " (crop or split it first)");
}

std::vector<uint8_t> chunk(const picture& p, unsigned format,
                           const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  // Counts the image header and the body but not the magic and this size field: 80 x 25 plain
  // cells give 6 + 4000 = 4006.
  size_t data_size = c_image_header_size + body.size();
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(tbm_magic >> (8 * i)));
  for (int i = 0; i < 4; ++i)
    out.push_back(uint8_t(data_size >> (8 * i)));
  put16(&out, unsigned(p.m_width));
  put16(&out, unsigned(p.m_height));
  put16(&out, format);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

std::vector<uint8_t> plain_body(const picture& p) {
  std::vector<uint8_t> body;
  body.reserve(2 * p.area());
  // Two bytes per cell leave no room for a transparent mark, so encode_tbm comes here only for
  // pictures without clear cells.
  for (cell_t c : p.m_cells)
    put16(&body, c & 0xFFFF);
  return body;
}

// The line index, then each distinct row once, in order of first use. Rows
// of the same cells have the same runs, and different cells different
// runs, so a row is looked up by its cells (hashed, in a table of the
// first row of each kind) and only a new one is encoded.
std::vector<uint8_t> xbin_body(const picture& p) {
  const size_t width = size_t(p.m_width), height = size_t(p.m_height);
  size_t index_size = 2 * height;
  // Space for the index, filled in as rows are placed. Its offsets count from the start of the
  // body, so with 25 rows the first row lies at 50.
  std::vector<uint8_t> body(index_size);
  body.reserve(index_size + 2 * p.area());
  struct first_row {
    const cell_t* m_cells;
    size_t m_offset;
  };
  // A power of two, for the mask below, and at least twice the rows, so a free slot remains and
  // every probe ends: 25 rows get 64 slots.
  size_t slots = 16;
  while (slots < 2 * height)
    slots *= 2;
  std::vector<first_row> table(slots, first_row{nullptr, 0});
  for (size_t y = 0; y < height; ++y) {
    const cell_t* cells = p.row(int(y));
    uint64_t hash = 14695981039346656037ull; // FNV-1a over the cells
    for (size_t x = 0; x < width; ++x)
      hash = (hash ^ cells[x]) * 1099511628211ull;
    size_t slot = size_t(hash) & (slots - 1);
    // Different rows can share a slot, so the cells themselves are compared; a mismatch moves on
    // to the next slot, wrapping at the end.
    while (table[slot].m_cells &&
           !std::equal(cells, cells + width, table[slot].m_cells))
      slot = (slot + 1) & (slots - 1);
    if (!table[slot].m_cells) {
      // The offset must be taken before encode_row makes the body grow.
      table[slot] = {cells, body.size()};
      encode_row(cells, p.m_width, true, &body);
    }
    // Larger offsets only occur in data the size check below refuses.
    unsigned offset = unsigned(table[slot].m_offset & 0xFFFF);
    body[2 * y] = uint8_t(offset & 0xFF);
    body[2 * y + 1] = uint8_t(offset >> 8);
  }
  return body;
}

} // namespace

size_t plain_tbm_size(const picture& p) {
  return c_chunk_header_size + c_image_header_size + 2 * p.area();
}

size_t xbin_tbm_size(const picture& p) {
  return c_chunk_header_size + c_image_header_size + xbin_body(p).size();
}

std::vector<uint8_t> encode_tbm(const picture& p, tbm_layout layout) {
  check_shape(p);
  bool clear = p.clear_count() > 0;
  size_t plain_data = c_image_header_size + 2 * p.area();
  if (layout == tbm_layout::plain) {
    if (clear)
      throw tool_error("a plain TBM cannot hold transparent cells; leave out "
                       "--plain");
    if (plain_data > c_data_size_max)
      throw tool_error(
          "a plain TBM of " + std::to_string(p.area()) + " cells needs " +
          std::to_string(plain_data) + " data bytes, more than the " +
          std::to_string(c_data_size_max) + " a TBM holds; leave out --plain");
  }
  std::vector<uint8_t> body;
  unsigned format = tbm_format_xbin;
  if (layout != tbm_layout::plain)
    body = xbin_body(p);
  // A tie goes to plain: 80 x 25 cells are stored plain once the compressed body reaches 4000
  // bytes. Clear cells, or plain data over the limit, leave only the compressed form.
  if (layout == tbm_layout::plain ||
      (layout == tbm_layout::smallest && !clear &&
       plain_data <= c_data_size_max &&
       plain_data <= c_image_header_size + body.size())) {
    body = plain_body(p);
    format = tbm_format_plain;
  }
  if (c_image_header_size + body.size() > c_data_size_max)
    throw tool_error("the compressed picture needs " +
                     std::to_string(c_image_header_size + body.size()) +
                     " data bytes, more than the " +
                     std::to_string(c_data_size_max) +
                     " a TBM holds (crop or split it first)");
  std::vector<uint8_t> out = chunk(p, format, body);
  if (!reader_accepts_tbm(out.data(), out.size()))
    throw tool_error("internal error: the reader rejects the encoded image");
  return out;
}

void append_tbm_sauce(const picture& p, std::vector<uint8_t>* tbm) {
  if (!p.m_sauce.m_present)
    return;
  // The size passed on is that of the chunk alone, so this has to be read before append_sauce
  // lengthens tbm.
  sauce_record s = retarget_sauce(p.m_sauce, c_tbm_sauce_data_type, 0,
                                  p.m_width, p.m_height, tbm->size());
  append_sauce(s, tbm);
}

bool reader_accepts_tbm(const uint8_t* data, size_t size) {
  // The reader sees at most one segment of a resource.
  segsize_t n = size > SEGSIZE_MAX ? SEGSIZE_MAX : segsize_t(size);
  return tbm_aux::validate(unpacker(data, n));
}

size_t tbm_chunk_size(const uint8_t* data, size_t size) {
  uint32_t data_size = 0;
  memcpy(&data_size, data + offsetof(iff_header, data_size), 4);
  // Leaves out a trailing record: a stored size of 4006 gives 4014, even when 129 bytes of SAUCE
  // follow. The minimum keeps the result within the data given.
  return std::min(size, c_chunk_header_size + size_t(data_size));
}

unsigned tbm_format_of(const uint8_t* data) {
  // The format follows 8 bytes of chunk header, the width and the height.
  return unsigned(data[12] | data[13] << 8) & tbm_format_mask;
}

bool tbm_is_plain(const uint8_t* data) {
  return tbm_format_of(data) == tbm_format_plain;
}

} // namespace tool_picture
