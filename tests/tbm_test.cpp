/*
 * Checks the validation of TBM images and the accessors of the image class on byte sequences put
 * together by hand. Small helpers build a chunk, a line index and run bytes; the validation tests
 * copy the result into an aligned buffer, run the validator and compare its outcome and its exact
 * message on stderr, including the printed address. The later tests keep the bytes in a fixture
 * buffer and construct images on it, since an image points into that memory instead of copying it.
 */
#include "tbm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/death.h"

namespace {

typedef std::vector<unsigned char> bytes_t;

// A "TBMa" chunk: header fields, then the format data. The chunk's data
// size is 6 + format data unless given.
bytes_t chunk(uint16_t width, uint16_t height, uint16_t flags,
              const bytes_t& format_data, long data_size = -1) {
  bytes_t b = {'T', 'B', 'M', 'a'};
  // An explicit data_size changes just the stored number, not the bytes that follow, so a test can
  // make the two disagree.
  uint32_t size =
      data_size < 0 ? (uint32_t)(6 + format_data.size()) : (uint32_t)data_size;
  for (int i = 0; i < 4; i++)
    b.push_back((unsigned char)(size >> (8 * i)));
  for (uint16_t v : {width, height, flags}) {
    b.push_back((unsigned char)v);
    b.push_back((unsigned char)(v >> 8));
  }
  b.insert(b.end(), format_data.begin(), format_data.end());
  return b;
}

void put16(bytes_t* b, uint16_t v) {
  b->push_back((unsigned char)v);
  b->push_back((unsigned char)(v >> 8));
}

// XBin-style format data: the line index, then the row data.
bytes_t xbin(const std::vector<uint16_t>& index, const bytes_t& rows) {
  // Offsets count from the start of the format data, index included. For a single row the index
  // takes 2 bytes, so its data starts at offset 2.
  bytes_t b;
  for (uint16_t v : index)
    put16(&b, v);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// Run bytes: kind in bits 6-7, count - 1 in bits 0-5.
unsigned char run(unsigned kind, unsigned count) {
  // count must be 1 to 64, as a larger one would spill into the kind bits. For example, run(3, 3)
  // is 0xC2: 3 in the top two bits and 2 below.
  return (unsigned char)((kind << 6) | (count - 1));
}

// Formatting through the same %p conversion keeps the expected text in line with however the C
// library prints pointers.
std::string pointer_text(const void* p) {
  char buf[64];
  snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

// Validates b in a paragraph-aligned copy; *out_log gets what it printed.
bool validate(const bytes_t& b, std::string* out_log = nullptr,
              const void** out_base = nullptr) {
  // The buffer is static because expect_rejected still uses its address after this function has
  // returned. Bytes of an earlier, longer image may remain behind b, but the unpacker is given
  // only b.size() bytes.
  alignas(16) static unsigned char buf[65536 + 16];
  memcpy(buf, b.data(), b.size());
  testing::internal::CaptureStderr();
  bool ok = tbm_aux::validate(unpacker(buf, (segsize_t)b.size()));
  std::string log = testing::internal::GetCapturedStderr();
  if (out_log)
    *out_log = log;
  if (out_base)
    *out_base = buf;
  // An accepted image must not print anything, so a stray warning fails the test even when the
  // result is right.
  if (ok) {
    EXPECT_EQ(log, "");
  }
  return ok;
}

// The rejection line with "%p" standing for the chunk data's start.
void expect_rejected(const bytes_t& b, const std::string& line,
                     long pointer_offset = 8) {
  std::string log;
  const void* base;
  EXPECT_FALSE(validate(b, &log, &base));
  std::string want = line;
  size_t at = want.find("%p");
  if (at != std::string::npos)
    want.replace(
        at, 2,
        pointer_text(static_cast<const unsigned char*>(base) + pointer_offset));
  // The whole log is compared, so a second message after the expected line would fail too. The
  // default pointer offset of 8 is the read position just behind the chunk header.
  EXPECT_EQ(log, want + "\n");
}

TEST(tbm_validate, accepts_the_documented_edge_cases) {
  // 128 rows share one row of four transparent 64-cell runs.
  bytes_t wide_row = {run(3, 64), 0, 0, run(3, 64), 0, 0,
                      run(3, 64), 0, 0, run(3, 64), 0, 0};
  // The index for 128 rows takes 256 bytes, so each entry points at the first byte behind it. The
  // row is 4 x 64 = 256 cells wide.
  std::vector<uint16_t> shared(128, 256);
  // A 16383-cell row: 255 runs of 64 and one of 63.
  bytes_t long_row;
  for (int i = 0; i < 255; i++)
    long_row.insert(long_row.end(), {run(3, 64), 'x', 7});
  long_row.insert(long_row.end(), {run(3, 63), 'x', 7});
  // In the case with index {9, 6, 6} the index fills 6 bytes and each run 3, so the first row
  // reads the 'b' run at 9 and the other two read the 'a' run at 6.
  struct {
    const char* what;
    bytes_t image;
  } cases[] = {
      {"plain 2x1", chunk(2, 1, 0x0100, {'a', 7, 'b', 7})},
      {"plain, bits outside the format ignored",
       chunk(2, 1, 0x0107, {'a', 7, 'b', 7})},
      {"bytes after the chunk ignored",
       [] {
         bytes_t b = chunk(1, 1, 0x0100, {'a', 7});
         b.insert(b.end(), {1, 2, 3});
         return b;
       }()},
      {"256x128, exactly the area limit",
       chunk(256, 128, 0x0700, xbin(shared, wide_row))},
      {"16383 wide", chunk(16383, 1, 0x0700, xbin({2}, long_row))},
      {"runs 3 + 2 cover width 5",
       chunk(5, 1, 0x0700, xbin({2}, {run(3, 3), 'a', 7, run(3, 2), 'b', 7}))},
      {"every run kind",
       chunk(8, 1, 0x0700,
             xbin({2}, {run(0, 2), 'a', 7, 'b', 7, run(1, 2), 'c', 1, 2,
                        run(2, 2), 3, 'd', 'e', run(3, 2), 0, 0}))},
      {"rows share data, in any order",
       chunk(2, 3, 0x0700,
             xbin({9, 6, 6}, {run(3, 2), 'a', 7, run(3, 2), 'b', 7}))},
      {"a stored NUL cell in an uncompressed run",
       chunk(1, 1, 0x0700, xbin({2}, {run(0, 1), 0, 0}))},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(validate(c.image)) << c.what;
}

TEST(tbm_validate, rejects_a_bad_chunk_header_with_the_read_position) {
  bytes_t wrong_tag = chunk(2, 1, 0x0100, {'a', 7, 'b', 7});
  wrong_tag[3] = 'b';
  expect_rejected(wrong_tag, "TBM: invalid IFF header, unpacking %p");
  // All 32768 data bytes are really there, with 8 to spare, so the chunk is refused for its size
  // and not for being cut short.
  bytes_t oversize(8 + 32768 + 8, 0);
  bytes_t head = chunk(1, 1, 0x0100, {'a', 7}, 32768);
  std::copy(head.begin(), head.end(), oversize.begin());
  expect_rejected(oversize, "TBM: invalid IFF header, unpacking %p");
  // The size runs past the bytes there are.
  expect_rejected(chunk(1, 1, 0x0100, {'a', 7}, 9),
                  "TBM: invalid IFF header, unpacking %p");
  // Too short for a chunk header: the read position has not moved.
  expect_rejected({'T', 'B', 'M', 'a', 0, 0, 0},
                  "TBM: invalid IFF header, unpacking %p", 0);
}

TEST(tbm_validate, rejects_a_chunk_shorter_than_the_image_header) {
  bytes_t b = chunk(2, 1, 0x0100, {}, 5);
  // chunk() writes all 6 header bytes, so the last one is cut off here. Stored size and actual
  // data then agree on 5, and only the check against the header size can fail.
  b.resize(8 + 5);
  expect_rejected(b, "TBM: chunk data 5 too small for the 6-byte TBM header, "
                     "unpacking %p");
}

TEST(tbm_validate, rejects_suspicious_dimensions) {
  struct {
    // 200 x 200 is 40000 cells, over the area limit of 32768. 16384 x 2 is exactly 32768, so there
    // the width alone is at fault. The 2 data bytes are too few for the larger images, yet the
    // dimensions must be reported first.
    uint16_t width, height;
  } cases[] = {{0, 1}, {1, 0}, {200, 200}, {16384, 2}, {1, 16384}};
  for (const auto& c : cases)
    expect_rejected(chunk(c.width, c.height, 0x0100, {'a', 7}),
                    "TBM: suspicious TBM dimensions " +
                        std::to_string(c.width) + " x " +
                        std::to_string(c.height) + ", unpacking %p");
}

TEST(tbm_validate, rejects_plain_data_too_small_and_unknown_formats) {
  expect_rejected(chunk(2, 1, 0x0100, {'a', 7}),
                  "TBM: TBM data 2 too small for 2 x 1, unpacking %p");
  // The message gives the format in decimal: 0x0200 is 512.
  expect_rejected(chunk(2, 1, 0x0200, {'a', 7, 'b', 7}),
                  "TBM: TBM format 512 not supported, unpacking %p");
  expect_rejected(chunk(2, 1, 0x0000, {'a', 7, 'b', 7}),
                  "TBM: TBM format 0 not supported, unpacking %p");
}

TEST(tbm_validate, rejects_a_bad_line_index) {
  // Two rows need 4 bytes of index and there are only 2.
  expect_rejected(chunk(1, 2, 0x0700, {4, 0}),
                  "TBM: TBM line index truncated, unpacking %p");
  // The format data is 5 bytes: offset 5 is outside, offset 2 inside.
  expect_rejected(chunk(1, 1, 0x0700, xbin({5}, {run(3, 1), 'a', 7})),
                  "TBM: TBM line 0 outside data (at 5), unpacking %p");
  expect_rejected(chunk(1, 2, 0x0700, xbin({4, 9}, {run(3, 1), 'a', 7, 0, 0})),
                  "TBM: TBM line 1 outside data (at 9), unpacking %p");
}

TEST(tbm_validate, rejects_each_kind_of_broken_run) {
  // The position is the row's offset plus the bytes read from the row so far. In the first case a
  // 3-byte run and the next run byte give 2+4, and 3 + 3 columns exceed the width of 5. With no
  // second run byte to read it stays at 2+3. Each truncated run is one byte short: two
  // uncompressed cells need 4 bytes and get 3.
  struct {
    bytes_t rows;
    const char* line;
  } cases[] = {
      {{run(3, 3), 'a', 7, run(3, 3), 'b', 7},
       "TBM: TBM line 0, col 3 (at 2+4) leaves image, unpacking %p"},
      {{run(3, 64), 'a', 7},
       "TBM: TBM line 0, col 0 (at 2+1) leaves image, unpacking %p"},
      {{run(3, 3), 'a', 7},
       "TBM: TBM line 0, col 3 (at 2+3) truncated, unpacking %p"},
      {{run(0, 2), 'a', 7, 'b'},
       "TBM: TBM line 0, col 0 (at 2+1) uncompressed run truncated, "
       "unpacking %p"},
      {{run(1, 2), 'c', 1},
       "TBM: TBM line 0, col 0 (at 2+1) char/attr repeat run truncated, "
       "unpacking %p"},
      {{run(3, 1), 'a', 7, run(2, 3), 7, 'a', 'b'},
       "TBM: TBM line 0, col 1 (at 2+4) char/attr repeat run truncated, "
       "unpacking %p"},
      {{run(3, 4), 'a'},
       "TBM: TBM line 0, col 0 (at 2+1) termel repeat run truncated, "
       "unpacking %p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    expect_rejected(chunk(5, 1, 0x0700, xbin({2}, c.rows)), c.line);
  }
}

TEST(tbm_validate, reports_only_the_first_problem) {
  // Row 0 is fine, row 1 leaves the image, row 2 would be outside.
  bytes_t b = chunk(2, 3, 0x0700,
                    xbin({6, 9, 60}, {run(3, 2), 'a', 7, run(3, 3), 'b', 7}));
  expect_rejected(b, "TBM: TBM line 1, col 0 (at 9+1) leaves image, "
                     "unpacking %p");
}

class tbm_image : public testing::Test {
protected:
  // Images refer to m_buf directly, so a second call at the same place overwrites the bytes under
  // an image made earlier in the test.
  const void* place(const bytes_t& b, size_t at = 0) {
    memcpy(m_buf + at, b.data(), b.size());
    return m_buf + at;
  }
  alignas(16) unsigned char m_buf[65536 + 32] = {};
};

TEST_F(tbm_image, a_valid_image_exposes_header_and_data) {
  bytes_t b = chunk(2, 1, 0x0107, {'a', 7, 'b', 0x1F});
  const void* p = place(b);
  tbm t(immutable(immutable::prealloc, p), (segsize_t)b.size());
  ASSERT_TRUE(t.valid());
  EXPECT_EQ(t.width(), 2);
  EXPECT_EQ(t.height(), 1);
  EXPECT_EQ((uint16_t)t.header().flags, 0x0107);
  EXPECT_EQ((const void*)const_cast<const termel_t*>(t.data()), m_buf + 14);
  // A cell is stored character first, so 'b' (0x62) and 0x1F read as 0x1F62.
  EXPECT_EQ(t.data()[1], 0x1F62);
  unpacker d = t.data_unpacker();
  EXPECT_EQ(const_cast<const unsigned char*>(d.base()), m_buf + 14);
  EXPECT_EQ(d.size(), 4);
  tbm copy = t;
  EXPECT_TRUE(copy.valid());
  EXPECT_EQ(copy.data(), t.data());
}

TEST_F(tbm_image, invalid_images) {
  EXPECT_FALSE(tbm().valid());
  EXPECT_FALSE(tbm(immutable(), 100).valid());
  bytes_t b = chunk(2, 1, 0x0100, {'a', 7});
  testing::internal::CaptureStderr();
  tbm t(immutable(immutable::prealloc, place(b)), (segsize_t)b.size());
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(t.valid());
  // Only the first raw_size bytes count.
  bytes_t ok = chunk(2, 1, 0x0100, {'a', 7, 'b', 7});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(tbm(immutable(immutable::prealloc, place(ok)), 13).valid());
  // The text is not needed, but the capture has to be ended before another can start.
  testing::internal::GetCapturedStderr();
}

TEST_F(tbm_image, a_resource_of_65535_bytes_anywhere_in_a_paragraph) {
  bytes_t b = chunk(1, 1, 0x0100, {'a', 7});
  // At offset 4 the range ends at 4 + 65535 = 65539, inside m_buf. The chunk takes up only 16
  // bytes of it and the zeros behind are ignored.
  tbm t(immutable(immutable::prealloc, place(b, 4)), 65535);
  EXPECT_TRUE(t.valid());
}

TEST_F(tbm_image, accessors_of_an_invalid_image_stop) {
  // A default image has no data behind it, so each accessor has to stop on its valid() assertion
  // before reading anything.
  tbm t;
  EXPECT_ASSERTION((void)t.header().width, "valid()");
  EXPECT_ASSERTION(t.data_unpacker(), "valid()");
  EXPECT_ASSERTION(t.width(), "valid()");
  EXPECT_ASSERTION(t.data(), "valid()");
}

} // namespace
