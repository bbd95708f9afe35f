// The check every tracker module passes before a player sees it: the four
// formats told apart, and each table a header declares found inside the
// file or the module refused, in words, without a read outside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tracker_module.h"

namespace {

using bytes = std::vector<uint8_t>;
using tracker_module::check;

void put16le(bytes& b, size_t at, uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}
void put32le(bytes& b, size_t at, uint32_t v) {
  put16le(b, at, v & 0xFFFF);
  put16le(b, at + 2, v >> 16);
}
void put(bytes& b, size_t at, const char* s) {
  memcpy(b.data() + at, s, strlen(s));
}

// A four-channel ProTracker module: two patterns, one sample of 100 bytes.
bytes mod() {
  bytes b(1084 + 2 * 1024 + 100, 0);
  put(b, 0, "a small tune");
  b[20 + 22] = 0, b[20 + 23] = 50; // 50 words
  b[20 + 25] = 64;
  b[950] = 2;
  b[952] = 0, b[953] = 1;
  put(b, 1080, "M.K.");
  return b;
}

// Scream Tracker 3: two orders, one instrument, one pattern.
bytes s3m() {
  bytes b(96 + 2 + 2 + 2, 0);
  put(b, 0, "scream");
  b[28] = 0x1A, b[29] = 16;
  put16le(b, 32, 2), put16le(b, 34, 1), put16le(b, 36, 1);
  put(b, 44, "SCRM");
  b.resize(112, 0); // to a paragraph
  put16le(b, 96 + 2, 112 / 16);
  b.resize(112 + 80, 0);
  put16le(b, 96 + 4, (uint32_t)b.size() / 16);
  bytes pattern = {6, 0, 0, 0, 0, 0};
  b.insert(b.end(), pattern.begin(), pattern.end());
  return b;
}

// FastTracker 2: one pattern, one instrument with one sample of 8 bytes.
bytes xm() {
  bytes b(60 + 276, 0);
  put(b, 0, "Extended Module: ");
  put(b, 17, "fast");
  b[37] = 0x1A;
  put32le(b, 60, 276);
  put16le(b, 64, 1), put16le(b, 68, 4), put16le(b, 70, 1), put16le(b, 72, 1);
  bytes pattern(9 + 4, 0); // header, then 4 packed bytes
  put32le(pattern, 0, 9);
  put16le(pattern, 5, 64), put16le(pattern, 7, 4);
  b.insert(b.end(), pattern.begin(), pattern.end());
  bytes instrument(263, 0);
  put32le(instrument, 0, 263);
  put16le(instrument, 27, 1);
  put32le(instrument, 29, 40);
  b.insert(b.end(), instrument.begin(), instrument.end());
  bytes sample(40, 0);
  put32le(sample, 0, 8);
  b.insert(b.end(), sample.begin(), sample.end());
  b.resize(b.size() + 8, 0);
  return b;
}

// Impulse Tracker: two orders, one sample, one pattern.
bytes it() {
  bytes b(192 + 2 + 4 + 4, 0);
  put(b, 0, "IMPM");
  put(b, 4, "impulse");
  put16le(b, 32, 2), put16le(b, 36, 1), put16le(b, 38, 1);
  put32le(b, 192 + 2, (uint32_t)b.size());
  bytes sample(80, 0);
  put(sample, 0, "IMPS");
  b.insert(b.end(), sample.begin(), sample.end());
  put32le(b, 192 + 6, (uint32_t)b.size());
  bytes pattern(8 + 3, 0);
  put16le(pattern, 0, 3), put16le(pattern, 2, 64);
  b.insert(b.end(), pattern.begin(), pattern.end());
  return b;
}

struct module_case {
  const char* m_name;
  bytes (*m_make)();
  tracker_module::format_t m_format;
  const char* m_title;
};
const module_case c_modules[] = {
    {"MOD", mod, tracker_module::format_mod, "a small tune"},
    {"S3M", s3m, tracker_module::format_s3m, "scream"},
    {"XM", xm, tracker_module::format_xm, "fast"},
    {"IT", it, tracker_module::format_it, "impulse"},
};

TEST(tracker_module, each_format_is_known_and_sound) {
  for (const module_case& c : c_modules) {
    SCOPED_TRACE(c.m_name);
    const bytes b = c.m_make();
    const tracker_module::check_result r = check(b.data(), b.size());
    EXPECT_EQ(r.m_format, c.m_format);
    EXPECT_TRUE(r.ok()) << r.m_problem;
    EXPECT_STREQ(tracker_module::format_name(r.m_format), c.m_name);
    char t[40];
    tracker_module::title(b.data(), b.size(), t, sizeof t);
    EXPECT_STREQ(t, c.m_title);
  }
}

// A download cut short anywhere is refused, or, for a MOD whose last
// sample lost its end, taken as players take it; never read past.
TEST(tracker_module, a_module_cut_short_is_refused) {
  for (const module_case& c : c_modules) {
    SCOPED_TRACE(c.m_name);
    const bytes whole = c.m_make();
    for (size_t size = 0; size < whole.size(); size++) {
      // A copy of exactly size bytes, so that ASan sees any overread.
      const bytes cut(whole.begin(), whole.begin() + size);
      const tracker_module::check_result r = check(cut.data(), cut.size());
      const bool in_samples =
          c.m_format == tracker_module::format_mod && size > 1084 + 2 * 1024;
      EXPECT_EQ(r.ok(), in_samples) << "cut at " << size;
    }
  }
}

TEST(tracker_module, tables_pointing_outside_are_refused) {
  const struct {
    const char* m_name;
    bytes (*m_make)();
    void (*m_break)(bytes&);
    const char* m_problem;
  } c_cases[] = {
      {"MOD order past 127", mod, [](bytes& b) { b[953] = 200; },
       "its order list names a pattern past 127"},
      {"MOD more patterns than the file", mod, [](bytes& b) { b[954] = 9; },
       "the file ends inside its patterns (cut short)"},
      {"MOD song length 0", mod, [](bytes& b) { b[950] = 0; },
       "its song length is not 1 to 128 positions"},
      {"MOD unknown signature", mod, [](bytes& b) { put(b, 1080, "ABCD"); },
       "not a tracker module the reader plays (MOD, S3M, XM or IT)"},
      {"S3M instrument outside", s3m, [](bytes& b) { put16le(b, 98, 0xFFFF); },
       "an instrument lies outside the file"},
      {"S3M pattern longer than the file", s3m,
       [](bytes& b) { put16le(b, b.size() - 6, 0x7000); },
       "a pattern lies outside the file"},
      {"S3M absurd counts", s3m, [](bytes& b) { put16le(b, 36, 60000); },
       "its header declares more orders, instruments or patterns than a "
       "module holds"},
      {"XM header length past the end", xm,
       [](bytes& b) { put32le(b, 60, 0xFFFFFFF0u); },
       "the file ends inside its patterns (cut short)"},
      {"XM sample data past the end", xm,
       [](bytes& b) { put32le(b, b.size() - 48, 0x10000); },
       "the file ends inside its samples (cut short)"},
      {"XM no channels", xm, [](bytes& b) { put16le(b, 68, 0); },
       "its header declares more channels, patterns or instruments than a "
       "module holds"},
      {"IT sample outside", it,
       [](bytes& b) { put32le(b, 192 + 2, 0xFFFFFF00u); },
       "a sample lies outside the file"},
      {"IT pattern longer than the file", it,
       [](bytes& b) { put16le(b, b.size() - 11, 500); },
       "a pattern lies outside the file"},
  };
  for (const auto& c : c_cases) {
    SCOPED_TRACE(c.m_name);
    bytes b = c.m_make();
    c.m_break(b);
    const tracker_module::check_result r = check(b.data(), b.size());
    ASSERT_FALSE(r.ok());
    EXPECT_STREQ(r.m_problem, c.m_problem);
  }
}

} // namespace
