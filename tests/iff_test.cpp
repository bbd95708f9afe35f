/*
 * Builds small tagged chunks in memory and checks how the reader accepts or rejects their headers.
 * A header is a four-character tag and a 32-bit little-endian size, followed by the data. Besides
 * the result, the tests check how far the unpacker has moved: 8 bytes once a whole header was
 * there, even if it is refused, and 0 when fewer than 8 bytes remain.
 */
#include "iff.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/death.h"

namespace {

// The tag "TBMa" read as a little-endian number: 0x54 'T' is the lowest byte and 0x61 'a' the
// highest.
const uint32_t c_tbma = 0x614D4254;

// A header with this tag and size followed by data_bytes bytes of data.
std::vector<unsigned char> chunk(const char* tag, uint32_t data_size,
                                 size_t data_bytes) {
  // Takes the four characters without the terminating zero.
  std::vector<unsigned char> bytes(tag, tag + 4);
  for (int i = 0; i < 4; ++i)
    bytes.push_back((unsigned char)(data_size >> (8 * i)));
  // The stored size and the real number of data bytes are independent, so a caller can build a
  // truncated chunk, such as size 16 with 15 bytes.
  bytes.resize(8 + data_bytes, 0xAA);
  return bytes;
}

} // namespace

TEST(iff, tags_are_the_little_endian_value_of_their_characters) {
  EXPECT_EQ(iff::make_magic("TBMa"), 0x614D4254u);
  EXPECT_EQ(iff::make_magic("CFmn"), 0x6E6D4643u);
  EXPECT_EQ(iff::make_magic("CFsm"), 0x6D734643u);
}

TEST(iff, try_expect_magic_accepts_only_whole_chunks_within_the_limit) {
  struct {
    const char* what;
    std::vector<unsigned char> bytes;
    bool ok;
    segsize_t pos_after;
  } const cases[] = {
      {"16 data bytes", chunk("TBMa", 16, 16), true, 8},
      {"more bytes than the chunk", chunk("TBMa", 16, 40), true, 8},
      {"empty chunk", chunk("TBMa", 0, 0), true, 8},
      {"32767 is the largest size", chunk("TBMa", 32767, 32767), true, 8},
      {"32768 is too large", chunk("TBMa", 32768, 32768), false, 8},
      {"a size beyond 16 bits", chunk("TBMa", 0x10010, 16), false, 8},
      {"data truncated by one", chunk("TBMa", 16, 15), false, 8},
      {"another tag", chunk("CFmn", 16, 16), false, 8},
      {"7 bytes left", std::vector<unsigned char>(7, 'T'), false, 0},
      {"nothing left", {}, false, 0},
  };
  // The size 0x10010 has 16 in its low half and 16 data bytes behind it, so it is refused only if
  // the upper half is looked at too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unpacker data(c.bytes.data(), (segsize_t)c.bytes.size());
    // A recognisable start value shows that a failed call leaves the out parameter alone.
    uint32_t size = 12345;
    EXPECT_EQ(iff::try_expect_magic(&data, c_tbma, &size), c.ok);
    EXPECT_EQ(data.pos(), c.pos_after);
    // Two size bytes are enough here, because accepted sizes end at 32767.
    if (c.ok)
      EXPECT_EQ(size, (uint32_t)c.bytes[4] | ((uint32_t)c.bytes[5] << 8));
    else
      EXPECT_EQ(size, 12345u);
  }
}

TEST(iff, the_data_size_out_parameter_is_optional) {
  std::vector<unsigned char> bytes = chunk("TBMa", 4, 4);
  unpacker data(bytes.data(), (segsize_t)bytes.size());
  // The cast selects the overload with the out parameter; a bare nullptr would not name that type.
  EXPECT_TRUE(iff::try_expect_magic(&data, c_tbma, (uint32_t*)nullptr));
}

TEST(iff, a_header_at_an_odd_address_is_read) {
  std::vector<unsigned char> bytes = chunk("TBMa", 16, 16);
  // One byte in front moves the header to an odd address, so the reader may not depend on
  // alignment.
  bytes.insert(bytes.begin(), 0);
  unpacker data(bytes.data() + 1, (segsize_t)(bytes.size() - 1));
  uint32_t size = 0;
  EXPECT_TRUE(iff::try_expect_magic(&data, c_tbma, &size));
  EXPECT_EQ(size, 16u);
}

TEST(iff, the_exact_size_form_also_requires_the_size) {
  struct {
    const char* what;
    std::vector<unsigned char> bytes;
    uint32_t expected_size;
    bool ok;
    segsize_t pos_after;
  } const cases[] = {
      {"match", chunk("TBMa", 16, 16), 16, true, 8},
      {"other size", chunk("TBMa", 16, 16), 15, false, 8},
      {"truncated", chunk("TBMa", 16, 10), 16, false, 8},
      {"other tag", chunk("CFsm", 16, 16), 16, false, 8},
      {"7 bytes left", std::vector<unsigned char>(7, 0), 0, false, 0},
  };
  // The size must match exactly: a complete chunk of 16 bytes fails when 15 are expected.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unpacker data(c.bytes.data(), (segsize_t)c.bytes.size());
    EXPECT_EQ(iff::try_expect_magic(&data, c_tbma, c.expected_size), c.ok);
    EXPECT_EQ(data.pos(), c.pos_after);
  }
}

TEST(iff_death, the_exact_size_form_rejects_an_impossible_size) {
  std::vector<unsigned char> bytes = chunk("TBMa", 16, 16);
  unpacker data(bytes.data(), (segsize_t)bytes.size());
  // The cast selects the exact-size overload. The value is one more than the largest size a chunk
  // may have, so it stops at an assertion instead of returning false.
  EXPECT_ASSERTION(iff::try_expect_magic(&data, c_tbma, (uint32_t)32768),
                   "expected_data_size <= SEGSIZE_MAX / 2");
}
