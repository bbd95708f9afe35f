/*
 * Checks a cursor that reads typed values, arrays and strings from a range of bytes without
 * leaving it. Three kinds of call are told apart: the fits forms only answer, the try forms report
 * false and stay where they are, and the plain forms stop at an assertion. Most tests build a
 * small range, move the cursor to a chosen place and compare position, remainder and addresses.
 * Ranges for failing reads often sit in a heap block of exact size, so that a stray read is
 * noticed. The fixture sets up the string pool before a test and tears it down after it.
 */
#include "unpacker.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "support/death.h"
#include "termviz.h"

namespace {

// Exactly n heap bytes, so a read past them is caught by ASan.
struct exact_buffer {
  // The bytes are copied because a vector may own more memory than its size, and a read into that
  // spare room could go unnoticed.
  explicit exact_buffer(std::vector<unsigned char> bytes)
      : size(bytes.size()), data(new unsigned char[bytes.size()]) {
    memcpy(data.get(), bytes.data(), size);
  }
  size_t size;
  std::unique_ptr<unsigned char[]> data;
  // The reader points into this buffer and does not copy it, so the buffer must outlive it. The
  // size has to fit segsize_t; 40000 is the largest used here.
  unpacker reader() const { return unpacker(data.get(), (segsize_t)size); }
};

class unpacker_test : public testing::Test {
protected:
  // Strings that are read into an imstring are stored in a pool, which has to exist before the
  // first of them.
  void SetUp() override { imstring::setup(); }
  void TearDown() override { imstring::teardown(); }
};

// A second name for the same fixture puts the assertion tests in a suite of their own, with the
// same set-up.
typedef unpacker_test unpacker_death;

} // namespace

TEST_F(unpacker_test, positions_follow_the_cursor) {
  unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  unpacker d(bytes, 10);
  EXPECT_EQ(d.base(), bytes);
  EXPECT_EQ(d.size(), 10);
  EXPECT_EQ(d.pos(), 0);
  EXPECT_EQ(d.remain(), 10);
  d.skip_untyped(3);
  EXPECT_EQ(d.pos(), 3);
  EXPECT_EQ(d.remain(), 7);
  EXPECT_EQ(d.peek_untyped(), bytes + 3);
  EXPECT_EQ(d.unpack<unsigned char>(), 3);
  // The end itself is a valid position: nothing remains there, but seeking to it is allowed.
  d.seek_to(d.size());
  EXPECT_EQ(d.remain(), 0);
  d.reset();
  EXPECT_EQ(d.pos(), 0);
}

TEST_F(unpacker_test, values_are_little_endian_at_any_address) {
  unsigned char bytes[] = {0xEE, 0x34, 0x12, 0x05, 0x00, 0xFD, 0xFF, 'x'};
  unpacker d(bytes, sizeof bytes);
  // Skipping one byte moves the wider reads off the start of the array, so they cannot count on
  // alignment. 34 12 reads as 0x1234, and FD FF is 0xFFFD, which is -3 as a signed 16-bit number.
  d.skip<unsigned char>();
  EXPECT_EQ(d.unpack<unsigned short>(), 0x1234);
  point p = d.unpack<point>();
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, -3);
  EXPECT_EQ(d.unpack<char>(), 'x');
  EXPECT_FALSE(d.fits<unsigned char>());

  unpacker e(bytes + 1, 6);
  // The array is not copied: the pointer leads into the data and may be misaligned. Its elements
  // are therefore read through unaligned_load and not with words[0].
  const unsigned short* words = e.unpack_array<unsigned short>(3);
  EXPECT_EQ((const void*)words, bytes + 1);
  EXPECT_EQ(unaligned_load(words, 0), 0x1234);
  EXPECT_EQ(unaligned_load(words, 2), 0xFFFD);
}

TEST_F(unpacker_test, byte_values_are_references_into_the_data) {
  unsigned char bytes[] = {7, 8};
  unpacker d(bytes, 2);
  const unsigned char& b = d.unpack<unsigned char>();
  EXPECT_EQ(&b, bytes);
}

TEST_F(unpacker_test, typed_fits_count_whole_values) {
  // Seven bytes hold one point of 4 bytes, or three shorts (6 bytes) but not four (8). 32768
  // shorts are 65536 bytes, which would be 0 in 16 bits and seem to fit.
  unsigned char bytes[7] = {};
  unpacker d(bytes, 7);
  EXPECT_TRUE(d.fits<point>());
  EXPECT_TRUE(d.fits_array<unsigned short>(3));
  EXPECT_FALSE(d.fits_array<unsigned short>(4));
  // The product is taken in 32 bits: it does not wrap to a small size.
  EXPECT_FALSE(d.fits_array<unsigned short>(32768));
  d.skip_array<unsigned short>(2);
  EXPECT_EQ(d.remain(), 3);
  EXPECT_FALSE(d.fits<point>());
}

TEST_F(unpacker_test, try_forms_succeed_and_move_when_the_data_fits) {
  unsigned char bytes[] = {1, 2, 3, 4, 'h', 'i', 0, 9, 9};
  unpacker d(bytes, sizeof bytes);
  point p;
  ASSERT_TRUE(d.try_unpack(&p));
  EXPECT_EQ(p.x, 0x0201);
  EXPECT_EQ(p.y, 0x0403);
  const volatile char* s = nullptr;
  segsize_t len = 0;
  // The string is read through a copy first, so that the original can then skip the same string
  // from the same place.
  unpacker look_ahead = d;
  ASSERT_TRUE(look_ahead.try_unpack_string(&s, &len));
  EXPECT_EQ((const void*)s, bytes + 4);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(d.pos(), 4) << "a copy is an independent cursor";
  ASSERT_TRUE(d.try_skip_string(&len));
  // The length of 2 leaves out the NUL, but the cursor moves past it: 4 + 2 + 1 = 7.
  EXPECT_EQ(d.pos(), 7);
  const volatile void* raw = nullptr;
  ASSERT_TRUE(d.try_unpack_untyped(1, &raw));
  EXPECT_EQ(raw, bytes + 7);
  EXPECT_TRUE(d.try_skip<unsigned char>());
  EXPECT_EQ(d.remain(), 0);
}

// Three bytes left and no NUL among them: every try_ form must report
// false and leave the unpacker (and its output) as it was.
TEST_F(unpacker_test, try_forms_report_false_and_leave_the_cursor) {
  exact_buffer buf({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  imstring untouched("untouched");
  struct {
    const char* what;
    // An op returns true when anything went wrong, either a call that succeeded or an output that
    // changed, so one EXPECT_FALSE covers both.
    std::function<bool(unpacker&)> op;
  } const cases[] = {
      {"try_skip_untyped", [](unpacker& d) { return d.try_skip_untyped(4); }},
      {"try_unpack_untyped",
       [](unpacker& d) {
         const volatile void* p = nullptr;
         bool ok = d.try_unpack_untyped(4, &p);
         return ok || p != nullptr;
       }},
      {"try_unpack point",
       [](unpacker& d) {
         point p(11, 22);
         bool ok = d.try_unpack(&p);
         return ok || p.x != 11 || p.y != 22;
       }},
      {"try_unpack uint32",
       [](unpacker& d) {
         uint32_t v = 5;
         return d.try_unpack(&v) || v != 5;
       }},
      {"try_skip short then int",
       [](unpacker& d) {
         unpacker e = d;
         // A short fits; only the copy moves.
         if (!e.try_skip<short>())
           return true;
         return d.try_skip<uint32_t>();
       }},
      {"try_skip_string", [](unpacker& d) { return d.try_skip_string(); }},
      {"try_unpack_string pointer",
       [](unpacker& d) {
         const volatile char* s = nullptr;
         segsize_t len = 77;
         bool ok = d.try_unpack_string(&s, &len);
         return ok || s != nullptr;
       }},
      {"try_unpack_string imstring",
       [&](unpacker& d) {
         // Comparing the addresses, not the letters, shows that the string was not assigned again.
         imstring s = untouched;
         bool ok = d.try_unpack_string(&s);
         return ok || s.c_str() != untouched.c_str();
       }},
      {"try_subrange", [](unpacker& d) { return d.try_subrange(4); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unpacker d = buf.reader();
    // From 5 of 8 bytes, 3 remain. The requests for 4 bytes are thus one byte too long, the
    // closest they can come to fitting.
    d.seek_to(5);
    EXPECT_FALSE(c.op(d));
    EXPECT_EQ(d.pos(), 5);
    EXPECT_EQ(d.size(), 8);
    EXPECT_EQ(d.base(), buf.data.get());
  }
}

TEST_F(unpacker_test, an_empty_range_fits_nothing) {
  unsigned char byte = 0;
  // A default reader and one of size 0 over a real byte must behave alike; the second could read
  // that byte by mistake.
  for (unpacker d : {unpacker(), unpacker(&byte, 0)}) {
    EXPECT_EQ(d.size(), 0);
    EXPECT_EQ(d.remain(), 0);
    EXPECT_FALSE(d.fits<unsigned char>());
    EXPECT_FALSE(d.fits_untyped(1));
    // Zero bytes fit even in an empty range, while a string does not, since it needs at least its
    // NUL.
    EXPECT_TRUE(d.fits_untyped(0));
    EXPECT_FALSE(d.fits_string());
    unsigned char v;
    EXPECT_FALSE(d.try_unpack(&v));
    EXPECT_FALSE(d.try_skip<short>());
    EXPECT_FALSE(d.try_skip_string());
    EXPECT_FALSE(d.try_subrange(1));
  }
}

TEST_F(unpacker_test, strings_end_at_their_nul_inside_the_range) {
  exact_buffer buf({'a', 'b', 0, 'c'});
  unpacker d = buf.reader();
  segsize_t len = 0;
  EXPECT_TRUE(d.fits_string(&len));
  EXPECT_EQ(len, 2);
  const volatile char* s = d.unpack_string(&len);
  EXPECT_EQ((const void*)s, buf.data.get());
  EXPECT_EQ(len, 2);
  EXPECT_EQ(d.pos(), 3);
  // Only 'c' is left, without a NUL. The answer is no, but the length is still set, to the 1 byte
  // that was searched.
  EXPECT_FALSE(d.fits_string(&len));
  EXPECT_EQ(len, 1);
}

TEST_F(unpacker_test, a_string_cut_by_the_range_end_does_not_fit) {
  // The NUL right after the range must not count.
  unsigned char bytes[] = {'a', 'b', 'c', 'd', 0};
  unpacker d(bytes, 4);
  segsize_t len = 0;
  EXPECT_FALSE(d.fits_string(&len));
  EXPECT_EQ(len, 4);
  // After skipping 'a', a subrange of 3 holds b, c and d. Its end is again directly before the
  // NUL, this time inside the larger range.
  unpacker sub(bytes, 5);
  sub.skip_untyped(1);
  sub.subrange(3);
  EXPECT_FALSE(sub.fits_string(&len));
  EXPECT_EQ(len, 3);
}

TEST_F(unpacker_test, strings_are_copied_into_the_pool) {
  exact_buffer buf({'n', 'a', 'm', 'e', 0, 0});
  unpacker d = buf.reader();
  imstring s;
  segsize_t len = 0;
  ASSERT_TRUE(d.try_unpack_string(&s, &len));
  EXPECT_EQ(len, 4);
  EXPECT_TRUE(aux_imstring::is_dynamic(s.c_str()));
  EXPECT_STREQ((const char*)s.c_str(), "name");
  // The second string is just a NUL. It succeeds as an empty string and takes no room in the pool;
  // both NULs are consumed, so nothing remains.
  ASSERT_TRUE(d.try_unpack_string(&s));
  EXPECT_TRUE(s.empty());
  EXPECT_FALSE(aux_imstring::is_dynamic(s.c_str()));
  EXPECT_EQ(d.remain(), 0);
}

TEST_F(unpacker_test, a_subrange_hides_the_bytes_around_it) {
  unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  unpacker d(bytes, 10);
  d.seek_to(6);
  // A subrange starts at the cursor, not at the base, and sets the position back to 0. The next
  // one counts from there: 6 + 2 = 8.
  d.subrange(4);
  EXPECT_EQ(d.size(), 4);
  EXPECT_EQ(d.pos(), 0);
  EXPECT_EQ(d.base(), bytes + 6);
  d.seek_to(2);
  EXPECT_TRUE(d.try_subrange(2));
  EXPECT_EQ(d.base(), bytes + 8);
  EXPECT_EQ(d.unpack<unsigned char>(), 8);
  // One of the two bytes has been read, so a subrange of 2 no longer fits.
  EXPECT_FALSE(d.try_subrange(2));
}

TEST_F(unpacker_test, a_range_beyond_32767_bytes_reads_to_its_end) {
  // 40000 does not fit a signed 16-bit number, so sizes or positions kept in one would turn
  // negative. The size is even, which keeps bytes[i + 1] inside the vector.
  std::vector<unsigned char> bytes(40000);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = (unsigned char)(i * 7);
  exact_buffer buf(bytes);
  unpacker d = buf.reader();
  EXPECT_EQ(d.size(), 40000);
  bool all_equal = true;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    unsigned short v = d.unpack<unsigned short>();
    all_equal &= v == (bytes[i] | (bytes[i + 1] << 8));
  }
  EXPECT_TRUE(all_equal);
  EXPECT_EQ(d.pos(), 40000);
  EXPECT_EQ(d.remain(), 0);

  unpacker e = buf.reader();
  e.skip_untyped(39999);
  EXPECT_EQ(e.remain(), 1);
  e.seek_to(0);
  e.skip_array<unsigned short>(20000);
  EXPECT_EQ(e.remain(), 0);
  e.seek_to(40000);
  EXPECT_EQ(e.remain(), 0);
  unpacker f = buf.reader();
  f.seek_to(35000);
  // 35000 + 5000 is exactly the end, so both the start and the last byte of the subrange lie
  // beyond 32767.
  f.subrange(5000);
  EXPECT_EQ(f.base(), buf.data.get() + 35000);
}

TEST_F(unpacker_death, plain_forms_stop_at_their_check) {
  exact_buffer buf({'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  struct {
    const char* what;
    std::function<void(unpacker&)> op;
    // This is the text of the condition that must fail, so a form that stops at some other
    // assertion does not pass.
    const char* check;
  } const cases[] = {
      {"skip_untyped", [](unpacker& d) { d.skip_untyped(4); },
       "sz <= remain()"},
      {"unpack_untyped", [](unpacker& d) { d.unpack_untyped(4); },
       "sz <= remain()"},
      {"unpack point", [](unpacker& d) { d.unpack<point>(); },
       "sizeof(T) <= remain()"},
      {"unpack_array", [](unpacker& d) { d.unpack_array<unsigned short>(2); },
       "sizeof(T) * (uint32_t)count <= remain()"},
      {"skip point", [](unpacker& d) { d.skip<point>(); }, "sz <= remain()"},
      {"skip_array", [](unpacker& d) { d.skip_array<char>(4); },
       "sizeof(T) * (uint32_t)count <= remain()"},
      {"skip_string", [](unpacker& d) { d.skip_string(); }, "fits_string()"},
      {"unpack_string", [](unpacker& d) { d.unpack_string(); },
       "fits_string()"},
      {"subrange", [](unpacker& d) { d.subrange(4); }, "fits_untyped(sz)"},
      {"seek_to", [](unpacker& d) { d.seek_to(9); }, "ofs <= size()"},
      {"try_unpack null",
       [](unpacker& d) { d.try_unpack((unsigned char*)nullptr); }, "out_t"},
      {"try_unpack_untyped null",
       [](unpacker& d) { d.try_unpack_untyped(1, nullptr); }, "out_ptr"},
      {"try_unpack_string null",
       [](unpacker& d) { d.try_unpack_string((const volatile char**)nullptr); },
       "out_str"},
      {"try_unpack_string imstring null",
       [](unpacker& d) { d.try_unpack_string((imstring*)nullptr); }, "out_str"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    unpacker d = buf.reader();
    // Three bytes remain and none is a NUL. The null string cases still expect "out_str", so the
    // pointer has to be checked before the search for a NUL. seek_to is given 9 because 8, the
    // end, would be allowed.
    d.seek_to(5);
    EXPECT_ASSERTION(c.op(d), c.check);
  }
}

// 40000 two-byte values would be 80000 bytes: the count must not wrap into
// a skip of 14464 bytes that happens to fit.
TEST_F(unpacker_death, a_large_array_count_does_not_wrap) {
  std::vector<unsigned char> bytes(40000);
  unpacker d(bytes.data(), 40000);
  // The question form answers false for the same count that makes the two plain forms below stop.
  EXPECT_FALSE(d.fits_array<unsigned short>(40000));
  EXPECT_ASSERTION(d.skip_array<unsigned short>(40000),
                   "sizeof(T) * (uint32_t)count <= remain()");
  EXPECT_ASSERTION(d.unpack_array<unsigned short>(40000),
                   "sizeof(T) * (uint32_t)count <= remain()");
}

TEST_F(unpacker_death, only_an_empty_range_may_start_at_null) {
  // With size 0 the null pointer is not read, even by the search for a NUL. With size 4 the
  // constructor itself stops, before any read is tried.
  unpacker empty(nullptr, 0);
  EXPECT_EQ(empty.size(), 0);
  EXPECT_FALSE(empty.fits_string());
  EXPECT_ASSERTION(unpacker(nullptr, 4), "p || (n_size == 0)");
}
