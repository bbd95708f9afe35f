/*
 * Encodes test pictures into TBM bytes and expands the same runs into plain cells, so that drawing
 * can be checked against a simpler reading. The run makers store full cells; encode_row() writes
 * the part a run repeats just once, while decode() copies the cells out. Both image builders write
 * a header with a zero size, append their data and patch the size last.
 */
#include "support/tbm_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "immutable.h"

namespace tessel_test {

namespace {
// Low byte first: the termel 0x0761 becomes 61 07, character before attribute.
void put16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back((unsigned char)(v & 0xFF));
  out.push_back((unsigned char)(v >> 8));
}

void put32(std::vector<unsigned char>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// "TBMa", the data size, the header; the caller appends the format data
// and then patches the size.
std::vector<unsigned char> header(coord_t width, coord_t height,
                                  uint16_t format) {
  std::vector<unsigned char> out;
  put32(out, tbm_magic);
  put32(out, 0);
  EXPECT_EQ(out.size(), tbm_header_offset);
  put16(out, (unsigned)width);
  put16(out, (unsigned)height);
  put16(out, format);
  return out;
}

// The size leaves out the 8 bytes of magic and size field: a plain 2 x 1 image has 6 more header
// bytes and 4 of cells, so it stores 10.
void patch_size(std::vector<unsigned char>& out) {
  const uint32_t size = (uint32_t)(out.size() - 8);
  for (int i = 0; i < 4; i++)
    out[4 + i] = (unsigned char)(size >> (8 * i));
}

// The repeated part is taken from cells[0] alone, so the cells of a repeat run must agree on it. A
// run of n cells takes 1 + 2n bytes uncompressed, 2 + n as a character or attribute repeat and 3
// as a termel repeat.
std::vector<unsigned char> encode_row(const xbin_row& row) {
  std::vector<unsigned char> out;
  for (const xbin_run& r : row) {
    const size_t n = r.cells.size();
    EXPECT_TRUE(n >= 1 && n <= tbm_run_count_max) << "run of " << n;
    out.push_back(tbm_run_byte(r.kind, (unsigned)n));
    switch (r.kind) {
    case tbm_run_uncompressed:
      for (termel_t t : r.cells)
        put16(out, t);
      break;
    case tbm_run_char_repeat:
      out.push_back((unsigned char)(r.cells[0] & 0xFF));
      for (termel_t t : r.cells)
        out.push_back((unsigned char)(t >> 8));
      break;
    case tbm_run_attr_repeat:
      out.push_back((unsigned char)(r.cells[0] >> 8));
      for (termel_t t : r.cells)
        out.push_back((unsigned char)(t & 0xFF));
      break;
    default:
      put16(out, r.cells[0]);
      break;
    }
  }
  return out;
}
} // namespace

// A '.' in s stands for character 0, so a real full stop cannot be written this way; attr_run()
// inherits this.
xbin_run raw_run(const std::string& s, attribute_t a) {
  xbin_run r{tbm_run_uncompressed, {}};
  for (char c : s)
    r.cells.push_back(termel::from(c == '.' ? '\0' : c, a));
  return r;
}

xbin_run char_run(char c, const std::vector<attribute_t>& attrs) {
  xbin_run r{tbm_run_char_repeat, {}};
  for (attribute_t a : attrs)
    r.cells.push_back(termel::from(c, a));
  return r;
}

xbin_run attr_run(attribute_t a, const std::string& s) {
  xbin_run r = raw_run(s, a);
  r.kind = tbm_run_attr_repeat;
  return r;
}

xbin_run cell_run(termel_t t, int count) {
  return xbin_run{tbm_run_cell_repeat, std::vector<termel_t>((size_t)count, t)};
}

xbin_run skip_run(int count) { return cell_run(tbm_skip_tm, count); }

std::vector<unsigned char>
xbin_tbm(coord_t width, const std::vector<xbin_row>& rows, bool reversed) {
  const coord_t height = (coord_t)rows.size();
  std::vector<unsigned char> out = header(width, height, tbm_format_xbin);
  const size_t index_at = out.size();
  out.resize(index_at + 2 * (size_t)height);
  std::map<std::vector<unsigned char>, size_t> stored;
  for (coord_t k = 0; k < height; k++) {
    // Only the storage order changes: the index entry is still the one for row y.
    const coord_t y = reversed ? (coord_t)(height - 1 - k) : k;
    const std::vector<unsigned char> bytes = encode_row(rows[(size_t)y]);
    auto it = stored.find(bytes);
    size_t ofs;
    if (it != stored.end()) {
      ofs = it->second;
    } else {
      // Offsets count from the start of the index and are stored in 16 bits. With two rows the
      // first data is at 4; if it takes 12 bytes, a different second row is at 16 and an identical
      // one at 4 again.
      ofs = out.size() - index_at;
      stored[bytes] = ofs;
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    out[index_at + 2 * (size_t)y] = (unsigned char)(ofs & 0xFF);
    out[index_at + 2 * (size_t)y + 1] = (unsigned char)(ofs >> 8);
  }
  patch_size(out);
  return out;
}

std::vector<unsigned char> plain_tbm(coord_t width, coord_t height,
                                     const std::vector<termel_t>& cells) {
  std::vector<unsigned char> out = header(width, height, tbm_format_plain);
  for (termel_t t : cells)
    put16(out, t);
  patch_size(out);
  return out;
}

std::vector<xbin_row> article_rows(unsigned seed, bool transparency) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng);
  };
  std::vector<xbin_row> rows;
  for (int y = 0; y < 200; y++) {
    xbin_row row;
    for (int x = 0; x < 80;) {
      // The cut to 80 - x makes every row exactly 80 cells wide, which decode() checks.
      const int n = std::min(pick(1, 12), 80 - x);
      const attribute_t a = (attribute_t)pick(0, 0x7F);
      std::string text;
      for (int i = 0; i < n; i++)
        text += (char)pick(0x20, 0xDF);
      switch (pick(0, 5)) {
      case 0:
      case 1:
        row.push_back(raw_run(text, a));
        break;
      case 2:
        row.push_back(attr_run(a, text));
        break;
      case 3:
        row.push_back(
            char_run((char)0xB1, std::vector<attribute_t>((size_t)n, a)));
        break;
      default:
        // The extra pick() happens only with transparency, so from here on one seed gives
        // different pictures with and without it.
        row.push_back(transparency && pick(0, 1) ? skip_run(n)
                                                 : cell_run(0x0720, n));
        break;
      }
      x += n;
    }
    rows.push_back(row);
  }
  return rows;
}

decoded_picture decode(coord_t width, const std::vector<xbin_row>& rows) {
  decoded_picture p;
  p.width = width;
  p.height = (coord_t)rows.size();
  for (const xbin_row& row : rows) {
    size_t n = 0;
    for (const xbin_run& r : row) {
      for (termel_t t : r.cells) {
        p.cells.push_back(t);
        // Only a termel repeat can be transparent; the same cell value in another kind of run is
        // opaque.
        p.transparent.push_back(r.kind == tbm_run_cell_repeat &&
                                t == tbm_skip_tm);
      }
      n += r.cells.size();
    }
    EXPECT_EQ(n, (size_t)width) << "row does not cover the width";
  }
  return p;
}

tbm_bytes::tbm_bytes(const std::vector<unsigned char>& bytes) {
  // The extra byte puts the image at an odd address. image is made last, since inserting can move
  // the buffer.
  storage.push_back(0);
  storage.insert(storage.end(), bytes.begin(), bytes.end());
  image = tbm(immutable(immutable::prealloc, raw()), (segsize_t)bytes.size());
  EXPECT_TRUE(image.valid()) << "test image rejected";
}

} // namespace tessel_test
