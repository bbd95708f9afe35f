/*
 * Checks fletcher16_str and fletcher16_buf against fixed sums for short strings, then against a
 * plain modulo-255 reference for seeded and long inputs. The reference reduces both sums after
 * every byte, so they never grow large and need no folding.
 */
#include "fletcher16.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The textbook definition: both sums taken modulo 255 after every byte.
uint16_t reference_fletcher16(const std::vector<uint8_t>& bytes, uint8_t seed) {
  // Seed 255 reduces to 0 here, so it must give the same checksum as seed 0.
  unsigned s1 = seed % 255, s2 = 0;
  for (uint8_t b : bytes) {
    s1 = (s1 + b) % 255;
    // Uses the s1 just updated, so the order matters: for "abc" s1 runs 97, 195, 39 and s2 runs
    // 97, 37, 76, giving 0x4C27.
    s2 = (s2 + s1) % 255;
  }
  return (uint16_t)((s2 << 8) | s1);
}

std::vector<uint8_t> bytes_of(const char* s) {
  return std::vector<uint8_t>(s, s + strlen(s));
}

} // namespace

TEST(fletcher16, matches_the_standard_checksum_of_short_strings) {
  struct {
    const char* text;
    uint16_t sum;
  } const cases[] = {
      {"", 0x0000},      {"a", 0x6161},      {"abc", 0x4C27},
      {"abcde", 0xC8F0}, {"abcdef", 0x2057}, {"abcdefgh", 0x0627},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fletcher16_str(c.text), c.sum);
    EXPECT_EQ(fletcher16_buf(c.text, (segsize_t)strlen(c.text), 0), c.sum);
  }
}

TEST(fletcher16, the_seed_leaves_the_checksum_standard) {
  const char* name = "menu.cfg";
  EXPECT_EQ(fletcher16_buf(name, (segsize_t)strlen(name), fletcher16_seed),
            fletcher16_str(name));
}

TEST(fletcher16, a_seed_starts_the_first_sum) {
  for (unsigned seed : {1u, 0x7Fu, 254u, 255u}) {
    SCOPED_TRACE(seed);
    std::vector<uint8_t> bytes = bytes_of("TESSEL");
    EXPECT_EQ(
        fletcher16_buf(bytes.data(), (segsize_t)bytes.size(), (uint8_t)seed),
        reference_fletcher16(bytes, (uint8_t)seed));
  }
}

// Long inputs make the sums pass bit 15 many times, so the folding runs;
// all-0xFF bytes grow them fastest.
TEST(fletcher16, folding_agrees_with_modulo_255_on_long_inputs) {
  // Each 0xFF counts as 0 modulo 255, so with seed 0 both expected sums stay 0; a fold that left
  // 255 in place of 0 would fail.
  std::vector<uint8_t> ones(65535, 0xFF);
  std::vector<uint8_t> mixed(60001);
  uint32_t x = 12345;
  for (uint8_t& b : mixed) {
    x = x * 1103515245u + 12345u;
    // Takes bits 16 to 23, as the low bits of such a generator repeat quickly.
    b = (uint8_t)(x >> 16);
  }
  for (const std::vector<uint8_t>* bytes : {&ones, &mixed}) {
    for (size_t n : {(size_t)255, (size_t)256, (size_t)5803, bytes->size()}) {
      SCOPED_TRACE(n);
      std::vector<uint8_t> part(bytes->begin(), bytes->begin() + n);
      EXPECT_EQ(fletcher16_buf(part.data(), (segsize_t)n, 0),
                reference_fletcher16(part, 0));
      EXPECT_EQ(fletcher16_buf(part.data(), (segsize_t)n, 200),
                reference_fletcher16(part, 200));
    }
  }
  std::string text(40000, 'z');
  EXPECT_EQ(fletcher16_str(text.c_str()),
            reference_fletcher16(bytes_of(text.c_str()), 0));
}
