/*
 * Tests counted string handles and the 32768-byte pool that stores their texts. The pool is handed
 * out in 16-byte pages, first fit, and freed blocks merge with free neighbours. Most tests make or
 * drop handles and then compare the whole free list with exact (offset, size) pairs, where the
 * size of a free block is 4 less than the bytes it spans. Further tests cover limits and
 * assertions, and the last two cover the checked pool-relative pointer on which the lists are
 * built.
 */
#include "imstring.h"

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/death.h"

using namespace aux_imstring;

namespace {

// (offset, size) of each free block, following the list from its head.
typedef std::vector<std::pair<unsigned, unsigned>> free_list_t;

// Follows the links from s_first_free until the null pointer. A list in the wrong order or with
// unmerged blocks therefore shows up as a different result.
free_list_t free_list() {
  free_list_t out;
  for (dynamic_header_ptr_t h = s_first_free; h; h = next_free(h))
    out.push_back({offset_from_header(h), h->size});
  return out;
}

// Valid only for a text in the pool, because the header is found from the address of the text.
unsigned ref_count_of(const imstring& s) {
  return header_from_str(s.c_str())->ref_count;
}

unsigned offset_of(const imstring& s) {
  return offset_from_header(header_from_str(s.c_str()));
}

// Passing SEGSIZE_INVALID makes copy measure the text itself. With n = 0 the result is an empty
// handle that takes no block.
imstring text_of_length(size_t n, char c = 'x') {
  std::string s(n, c);
  return imstring::copy(s.c_str(), SEGSIZE_INVALID);
}

// Every test starts on a fresh pool and must leave it whole: the teardown
// checks catch any string a test leaks.
class imstring_test : public testing::Test {
protected:
  // Each test can rely on its first text landing at offset 0.
  void SetUp() override { imstring::setup(); }
  void TearDown() override { imstring::teardown(); }
};

// Gives the death tests a suite name of their own on the same fixture.
typedef imstring_test imstring_death;

} // namespace

TEST_F(imstring_test, a_fresh_pool_is_one_free_block) {
  // The single block spans all 32768 bytes, and 32768 - 4 = 32764.
  EXPECT_EQ(free_list(), (free_list_t{{0, 32764}}));
  EXPECT_TRUE(check_integrity());
}

TEST_F(imstring_test, null_empty_and_static_handles) {
  imstring none;
  EXPECT_TRUE(none.null());
  EXPECT_TRUE(none.null_or_empty());
  EXPECT_EQ(none.c_str(), nullptr);

  const char* literal = "menu";
  imstring lit(literal);
  // A literal is adopted by address, not copied, so the same pointer must come back.
  EXPECT_EQ(lit.c_str(), literal);
  EXPECT_FALSE(is_dynamic(lit.c_str()));
  EXPECT_EQ(lit.length(), 4);
  EXPECT_FALSE(lit.null_or_empty());

  EXPECT_TRUE(imstring::copy(nullptr, 0).null());
  EXPECT_TRUE(imstring::copy(nullptr, SEGSIZE_INVALID).null());

  imstring empty = imstring::copy("", SEGSIZE_INVALID);
  EXPECT_FALSE(empty.null());
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.null_or_empty());
  EXPECT_FALSE(is_dynamic(empty.c_str()));
  // None of the handles above may have taken pool space.
  EXPECT_EQ(free_list(), (free_list_t{{0, 32764}}));
}

TEST_F(imstring_test, a_copy_is_dynamic_and_holds_the_text) {
  const char source[] = "abcdef";
  // An explicit length must equal the real one, here 6; it cannot be used to cut the text.
  imstring s = imstring::copy(source, 3 + 3);
  EXPECT_TRUE(is_dynamic(s.c_str()));
  EXPECT_NE((const void*)s.c_str(), source);
  EXPECT_STREQ((const char*)s.c_str(), "abcdef");
  EXPECT_EQ(s.length(), 6);
  EXPECT_EQ(offset_of(s), 0u);
  // In a used block the size counts the characters and the terminator, 6 + 1, unlike in a free
  // block, where it describes the space.
  EXPECT_EQ(header_from_str(s.c_str())->size, 7);
}

TEST_F(imstring_test, abc_takes_the_first_page) {
  imstring s = imstring::copy("abc", SEGSIZE_INVALID);
  EXPECT_EQ(offset_of(s), 0u);
  EXPECT_EQ(header_from_str(s.c_str())->size, 4);
  // 3 + 5 = 8 rounds up to one page, which leaves 32768 - 16 - 4 = 32748.
  EXPECT_EQ(free_list(), (free_list_t{{16, 32748}}));
}

TEST_F(imstring_test, block_lengths_follow_the_text_length) {
  // round_to_page(length + 5): 11 characters fill one page exactly.
  struct {
    size_t length;
    unsigned first_free;
  } const cases[] = {{1, 16},  {11, 16},     {12, 32},     {27, 32},
                     {28, 48}, {2043, 2048}, {2044, 2064}, {2046, 2064}};
  // Each text is released at the end of its pass, so every case starts from the whole pool. Length
  // 12 gives 17, which needs 32 bytes; 2043 gives exactly 2048.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    imstring s = text_of_length(c.length);
    EXPECT_EQ(s.length(), c.length);
    EXPECT_EQ(free_list(), (free_list_t{{c.first_free, 32764 - c.first_free}}));
  }
  EXPECT_EQ(free_list(), (free_list_t{{0, 32764}}));
}

// The use counts whole blocks of live texts, shared handles once, and
// falls back as they go; static and empty handles take none.
TEST_F(imstring_test, pool_use_counts_the_blocks_of_live_texts) {
  EXPECT_EQ(pool_use(), 0u);
  imstring fixed("static");
  imstring empty = imstring::copy("", SEGSIZE_INVALID);
  EXPECT_EQ(pool_use(), 0u);
  imstring a = text_of_length(11);
  imstring b = text_of_length(12);
  imstring shared = b;
  // 11 characters take one page and 12 take two; the second handle to b adds nothing.
  EXPECT_EQ(pool_use(), 16u + 32u);
  a = imstring();
  EXPECT_EQ(pool_use(), 32u);
  // shared still holds this text, so the use drops to zero only after the next line.
  b = imstring();
  shared = imstring();
  EXPECT_EQ(pool_use(), 0u);
}

// Blocks of 1, 2 and 3 pages come and go; after each step the free list
// must be exactly the expected (offset, size) pairs.
TEST_F(imstring_test, allocations_and_frees_lay_out_the_pool) {
  // Worked example: B has 20 characters, 20 + 5 = 25, so it takes 32 bytes, and freeing it leaves
  // a hole of size 28. Freeing F joins 16 bytes at 0, 16 at 16 and 32 at 32 into 64 bytes, listed
  // as size 60, which H with 59 + 5 = 64 then fills exactly.
  struct {
    const char* what;
    char slot;
    size_t length; // 0 releases the slot
    free_list_t expected;
  } const steps[] = {
      {"A: 1 page at 0", 'A', 3, {{16, 32748}}},
      {"B: 2 pages at 16", 'B', 20, {{48, 32716}}},
      {"C: 1 page at 48", 'C', 5, {{64, 32700}}},
      {"D: 3 pages at 64", 'D', 30, {{112, 32652}}},
      {"E: 1 page at 112", 'E', 1, {{128, 32636}}},
      {"free E: merges up only", 'E', 0, {{112, 32652}}},
      {"E again at 112", 'E', 1, {{128, 32636}}},
      {"free B: no free neighbour", 'B', 0, {{16, 28}, {128, 32636}}},
      {"free D: between two free blocks, no merge",
       'D',
       0,
       {{16, 28}, {64, 44}, {128, 32636}}},
      {"F: first fit splits B's hole",
       'F',
       10,
       {{32, 12}, {64, 44}, {128, 32636}}},
      {"G: too big for 32, splits D's hole",
       'G',
       20,
       {{32, 12}, {96, 12}, {128, 32636}}},
      {"free C: merges down only", 'C', 0, {{32, 28}, {96, 12}, {128, 32636}}},
      {"free E: merges on both sides", 'E', 0, {{32, 28}, {96, 32668}}},
      {"free A: becomes the head", 'A', 0, {{0, 12}, {32, 28}, {96, 32668}}},
      {"free F: joins A and the hole at 32", 'F', 0, {{0, 60}, {96, 32668}}},
      {"H: exact fit of 64 bytes unlinks the head", 'H', 59, {{96, 32668}}},
      {"free G: below the head, merges up", 'G', 0, {{64, 32700}}},
      {"free H: the pool is whole again", 'H', 0, {{0, 32764}}},
  };
  imstring slots[8];
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    imstring& slot = slots[s.slot - 'A'];
    // The new text is allocated before the slot lets go of its old one. The steps allocate only
    // into empty slots, so this order does not affect the expected layout.
    slot = s.length ? text_of_length(s.length, s.slot) : imstring();
    EXPECT_EQ(free_list(), s.expected);
  }
}

TEST_F(imstring_test, first_fit_takes_the_lowest_block_not_the_tightest) {
  // The blocks take 16, 48, 16, 16 and 16 bytes, so they start at 0, 16, 64, 80 and 96.
  imstring a = text_of_length(3), b = text_of_length(30), c = text_of_length(3),
           d = text_of_length(3), e = text_of_length(3);
  b = imstring(); // 48 bytes at 16
  d = imstring(); // 16 bytes at 80, an exact fit for what follows
  EXPECT_EQ(free_list(), (free_list_t{{16, 44}, {80, 12}, {112, 32652}}));
  imstring f = text_of_length(5);
  // The text needs 16 bytes. The block at 80 would fit exactly, but the one at 16 comes first and
  // is split.
  EXPECT_EQ(offset_of(f), 16u);
  EXPECT_EQ(free_list(), (free_list_t{{32, 28}, {80, 12}, {112, 32652}}));
}

// Many free blocks before the freed one and a free block right after it:
// the search over the used blocks that follow finds the neighbours first.
TEST_F(imstring_test, freeing_after_a_long_free_run_links_correctly) {
  std::vector<imstring> keep, holes;
  // Each pass takes two pages: the kept text at 32 * i and the future hole at 32 * i + 16. The
  // last text then lands at 80 * 16 = 1280.
  for (int i = 0; i < 40; ++i) {
    keep.push_back(text_of_length(3));
    holes.push_back(text_of_length(3));
  }
  imstring last = text_of_length(3);
  holes.clear();
  free_list_t expected;
  for (unsigned i = 0; i < 40; ++i)
    expected.push_back({32 * i + 16, 12});
  expected.push_back({1296, 32764 - 1296});
  EXPECT_EQ(free_list(), expected);
  // The hole before it and the rest after it merge into one block.
  last = imstring();
  expected.pop_back();
  // The hole at 32 * 39 + 16 = 1264, the freed page at 1280 and the rest from 1296 become one
  // block.
  expected.back() = {1264, 32764 - 1264};
  EXPECT_EQ(free_list(), expected);
}

// Used blocks only between the freed block and the end of the pool: the
// search across them runs out at the pool's end, and the search along the
// free list alone finds the neighbours.
TEST_F(imstring_test, freeing_near_the_end_of_a_full_pool) {
  std::vector<imstring> all;
  all.reserve(2048);
  // 2048 texts of one page each use up all 32768 bytes, so the text with index i sits at offset 16
  // * i.
  for (int i = 0; i < 2048; ++i)
    all.push_back(text_of_length(11));
  free_list_t expected;
  // Frees every second page, so each hole has used neighbours and stays a separate entry of size
  // 12.
  for (unsigned i = 0; i <= 20; i += 2) {
    all[i] = imstring();
    expected.push_back({16 * i, 12});
  }
  EXPECT_EQ(free_list(), expected);
  // Both neighbours are in use, so this hole is appended to the list without merging.
  all[2045] = imstring();
  expected.push_back({16 * 2045, 12});
  EXPECT_EQ(free_list(), expected);
  all[2047] = imstring(); // the pool's last block
  expected.push_back({16 * 2047, 12});
  EXPECT_EQ(free_list(), expected);
  all[2046] = imstring(); // merges with both
  expected.pop_back();
  // Three pages are 48 bytes, listed as 44.
  expected.back() = {16 * 2045, 44};
  EXPECT_EQ(free_list(), expected);
  all.clear();
  EXPECT_EQ(free_list(), (free_list_t{{0, 32764}}));
}

// Random traffic against a model: with merging complete, the free list is
// exactly the gaps between the used blocks, and first fit places each new
// text in the lowest gap that is large enough.
TEST_F(imstring_test, random_traffic_matches_a_first_fit_model) {
  std::map<unsigned, unsigned> used; // offset -> block length
  std::vector<imstring> live;
  uint32_t seed = 2024;
  // The fixed seed makes a failing step repeatable. The multiplication wraps at 32 bits by design
  // of unsigned arithmetic, and the shift drops the low bits before the remainder is taken.
  auto next_random = [&](unsigned n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  // Walks the used blocks in offset order and reports the space between them; blocks that touch
  // yield no gap.
  auto gaps = [&] {
    free_list_t out;
    // End of the last used block seen so far, and so the start of a possible gap.
    unsigned at = 0;
    for (const auto& block : used) {
      if (block.first > at)
        out.push_back({at, block.first - at - 4});
      at = block.first + block.second;
    }
    if (at < 32768)
      out.push_back({at, 32768 - at - 4});
    return out;
  };
  for (int step = 0; step < 6000; ++step) {
    SCOPED_TRACE(step);
    if (live.empty() || next_random(100) < 55) {
      // Mostly 1 to 40 characters, and about one time in eight up to 600. The length is never 0,
      // since an empty text has no block whose offset could be checked.
      size_t length = 1 + next_random(next_random(8) == 0 ? 600 : 40);
      // The same rounding as the pool's: length 11 gives 31 / 16 * 16 = 16, length 12 gives 32.
      unsigned block = (unsigned)(length + 5 + 15) / 16 * 16;
      // Stays at this value, which no gap can have, when nothing is large enough.
      unsigned expected_at = ~0u;
      for (const auto& gap : gaps())
        if (gap.second + 4 >= block) {
          expected_at = gap.first;
          break;
        }
      if (expected_at == ~0u)
        continue; // would be out of memory
      live.push_back(text_of_length(length, (char)('a' + step % 26)));
      ASSERT_EQ(offset_of(live.back()), expected_at);
      used[expected_at] = block;
    } else {
      size_t i = next_random((unsigned)live.size());
      // The offset is read from the handle, so the model must be updated before the handle is
      // overwritten.
      used.erase(offset_of(live[i]));
      // Overwriting the slot releases the chosen text, and pop_back drops the extra reference to
      // the moved one. If the chosen handle is already the last, the assignment changes nothing
      // and pop_back does the release.
      live[i] = live.back();
      live.pop_back();
    }
    ASSERT_EQ(free_list(), gaps());
  }
}

TEST_F(imstring_test, handles_share_one_counted_text) {
  imstring a = imstring::copy("shared", SEGSIZE_INVALID);
  EXPECT_EQ(ref_count_of(a), 1u);
  {
    imstring b(a);
    imstring c;
    c = b;
    EXPECT_EQ(b.c_str(), a.c_str());
    EXPECT_EQ(c.c_str(), a.c_str());
    // a, b and c each hold one reference to the same block.
    EXPECT_EQ(ref_count_of(a), 3u);
  }
  EXPECT_EQ(ref_count_of(a), 1u);
  const imstring& same = a;
  a = same;
  // Assigning a handle to itself must neither release the text nor leave the count raised.
  EXPECT_EQ(ref_count_of(a), 1u);
  // Taking on a static text gives up the last reference to the pooled one, so its block returns.
  a = "static";
  EXPECT_EQ(free_list(), (free_list_t{{0, 32764}}));
}

TEST_F(imstring_test, assignment_releases_the_old_text) {
  imstring a = imstring::copy("one", SEGSIZE_INVALID);
  imstring b = imstring::copy("two", SEGSIZE_INVALID);
  a = b;
  EXPECT_EQ(ref_count_of(b), 2u);
  // Only the page of "one" at offset 0 is free again; "two" stays at 16, and the rest starts at
  // 32.
  EXPECT_EQ(free_list(), (free_list_t{{0, 12}, {32, 32732}}));
}

TEST_F(imstring_test, ordering_is_bytewise_unsigned) {
  imstring a("abc"), b("abd"), prefix("ab"), high("\x80");
  EXPECT_TRUE(prefix < a);
  EXPECT_TRUE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a < a);
  // Holds only if bytes compare as unsigned: 0x80 is 128, above 'd', while as a signed char it
  // would be negative.
  EXPECT_TRUE(b < high);
  imstring dyn = imstring::copy("abc", SEGSIZE_INVALID);
  // Where a text is stored must not matter: with equal characters, neither handle is less than the
  // other.
  EXPECT_FALSE(dyn < a);
  EXPECT_FALSE(a < dyn);
}

TEST_F(imstring_test, format_fills_and_cuts_at_1023_characters) {
  imstring s = imstring::format("%s-%03d", "part", 7);
  EXPECT_STREQ((const char*)s.c_str(), "part-007");
  EXPECT_TRUE(is_dynamic(s.c_str()));
  std::string big(1500, 'q');
  imstring cut = imstring::format("%s", big.c_str());
  // The 1500 characters are cut without an error, leaving 1023.
  EXPECT_EQ(cut.length(), 1023);
  EXPECT_TRUE(imstring::format("%s", "").empty());
}

TEST_F(imstring_test, the_pool_fills_to_its_last_page) {
  std::vector<imstring> all;
  all.reserve(2048);
  for (int i = 0; i < 2048; ++i)
    all.push_back(text_of_length(11));
  // With no page left, the list head itself is null, and the integrity check must accept that
  // state.
  EXPECT_FALSE(s_first_free);
  EXPECT_TRUE(check_integrity());
  all[1000] = imstring();
  EXPECT_EQ(free_list(), (free_list_t{{16000, 12}}));
  // The only hole is a single page, so this also tests unlinking the sole list entry.
  all[1000] = text_of_length(11);
  EXPECT_FALSE(s_first_free);
  all.clear();
  EXPECT_EQ(free_list(), (free_list_t{{0, 32764}}));
}

TEST_F(imstring_test, log_live_lists_every_text_with_its_count) {
  imstring a = imstring::copy("first", SEGSIZE_INVALID);
  imstring b = imstring::copy("second one here", SEGSIZE_INVALID);
  imstring a2 = a;
  testing::internal::CaptureStderr();
  log_live();
  // The texts appear in pool order, with the offset in square brackets. "first" has two handles
  // but is listed once, with count 2.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "IMSTRING: live string [0] (x2): \"first\"\n"
            "IMSTRING: live string [16] (x1): \"second one here\"\n");
}

TEST_F(imstring_death, exhaustion_is_a_fatal_error) {
  std::vector<imstring> all;
  all.reserve(2048);
  for (int i = 0; i < 2048; ++i)
    all.push_back(text_of_length(3));
  // Even one character needs a whole page. EXPECT_DEATH runs the statement in a child process, so
  // the pool here stays usable for the next check.
  EXPECT_DEATH(text_of_length(1), "^fatal error: imstring out of memory\r\n$");
  // An empty text needs no block.
  EXPECT_TRUE(imstring::copy("", SEGSIZE_INVALID).empty());
}

TEST_F(imstring_death, a_larger_text_than_any_hole_is_a_fatal_error) {
  std::vector<imstring> all;
  all.reserve(2048);
  for (int i = 0; i < 2048; ++i)
    all.push_back(text_of_length(3));
  // 1024 holes of one page, none next to another.
  for (int i = 1; i < 2048; i += 2)
    all[i] = imstring();
  EXPECT_EQ(free_list().size(), 1024u);
  // The last hole is page 2047, at 2047 * 16 = 32752.
  EXPECT_EQ(free_list().back(), std::make_pair(32752u, 12u));
  // 12 characters need two pages together. Half the pool is free, but no two free pages are
  // adjacent, and used blocks are not moved to make room.
  EXPECT_DEATH(text_of_length(12), "^fatal error: imstring out of memory\r\n$");
}

TEST_F(imstring_death, texts_of_2047_characters_are_refused) {
  // With the terminator, 2046 characters make 2047 bytes, just below the limit of 32768 / 16 =
  // 2048.
  EXPECT_EQ(text_of_length(2046).length(), 2046);
  EXPECT_ASSERTION(text_of_length(2047), "raw_size < s_dynamic_pool_size / 16");
}

// 9999 is the largest count that may still change: a text with 10000
// handles takes no further one.
TEST_F(imstring_death, reference_counts_stop_at_10000) {
  // Reserving the space up front keeps the vector from reallocating and copying handles, which
  // would disturb the count. The printed line proves that 10000 handles were reached before the
  // next copy stopped.
  EXPECT_DEATH(
      {
        std::vector<imstring> handles;
        handles.reserve(10001);
        handles.push_back(imstring::copy("popular", SEGSIZE_INVALID));
        for (int i = 1; i < 10000; ++i)
          handles.push_back(handles[0]);
        fprintf(stderr, "count %u\n", ref_count_of(handles[0]));
        handles.push_back(handles[0]);
      },
      "count 10000\n" +
          tessel_test::assertion_text("header->ref_count < 10000"));
}

TEST_F(imstring_death, copy_checks_its_length_argument) {
  EXPECT_ASSERTION(imstring::copy(nullptr, 3),
                   "(len == 0) || (len == SEGSIZE_INVALID)");
  // A length shorter than the text is refused, not taken as a request for a substring.
  EXPECT_ASSERTION(imstring::copy("abc", 2),
                   "(len == SEGSIZE_INVALID) || (len == _fstrlen(str))");
}

TEST_F(imstring_death, a_pool_text_cannot_be_adopted_as_static) {
  imstring s = imstring::copy("pooled", SEGSIZE_INVALID);
  EXPECT_ASSERTION(imstring alias(s.c_str()),
                   "!aux_imstring::is_dynamic(m_str)");
  // An address in the middle of a pooled text is refused as well, not just its start.
  EXPECT_ASSERTION(imstring alias(s.c_str() + 2),
                   "!aux_imstring::is_dynamic(m_str)");
}

TEST_F(imstring_death, null_handles_have_no_length) {
  imstring none;
  EXPECT_ASSERTION(none.length(), "m_str");
  EXPECT_ASSERTION(none.empty(), "m_str");
}

TEST_F(imstring_death, teardown_lists_a_live_string_then_stops) {
  // The leak exists only in the child process, so the fixture's own teardown still finds a whole
  // pool.
  EXPECT_DEATH(
      {
        imstring leaked = imstring::copy("leaked", SEGSIZE_INVALID);
        imstring::teardown();
      },
      "IMSTRING: live string \\[0\\] \\(x1\\): \"leaked\"\n" +
          tessel_test::assertion_text(
              "aux_imstring::s_first_free == "
              "aux_imstring::as_header(aux_imstring::s_dynamic_pool)"));
}

TEST_F(imstring_death, strings_before_setup_stop_at_a_check) {
  imstring::teardown();
  EXPECT_ASSERTION(imstring::copy("early", SEGSIZE_INVALID),
                   "header == expected_next_free");
  // The fixture tears the pool down once more after the test, which needs it to be set up again.
  imstring::setup();
}

TEST_F(imstring_death, a_corrupted_pool_is_caught_by_the_next_operation) {
  imstring a = imstring::copy("abc", SEGSIZE_INVALID);
  imstring b = imstring::copy("def", SEGSIZE_INVALID);
  // Each block below damages the pool in its own child process, so a and b are intact again for
  // the next one. Here a count of 0 makes a used block look free although the list does not
  // contain it.
  EXPECT_DEATH(
      {
        header_from_str(a.c_str())->ref_count = 0;
        imstring c(b);
      },
      tessel_test::assertion_text("header == expected_next_free"));
  // The size is larger than the whole pool. Just the common start of the message is compared, so
  // the test does not depend on which check notices first.
  EXPECT_DEATH(
      {
        header_from_str(b.c_str())->size = 40000;
        imstring c(a);
      },
      "assertion failed: ");
  // Two adjacent free blocks break the invariant.
  EXPECT_DEATH(
      {
        dynamic_header_ptr_t hb = header_from_str(b.c_str());
        dynamic_header_ptr_t free_block = s_first_free;
        hb->ref_count = 0;
        hb->size = 12;
        set_prev_free(hb, nullptr);
        set_next_free(hb, free_block);
        set_prev_free(free_block, hb);
        s_first_free = hb;
        check_integrity();
      },
      tessel_test::assertion_text(
          "expected_next_free != next_consecutive(header)"));
}

TEST(based_ptr, checks_every_position) {
  // A default-made pointer is neither valid nor null; it has to be given a value before use.
  dynamic_header_ptr_t unset;
  EXPECT_FALSE(unset.valid());
  EXPECT_FALSE(unset.nonnull());
  dynamic_header_ptr_t null_ptr = nullptr;
  EXPECT_TRUE(null_ptr.valid());
  EXPECT_FALSE(null_ptr.nonnull());
  EXPECT_FALSE(null_ptr);
  // One past the last byte may be held and compared, as with an ordinary end pointer, but not
  // read.
  dynamic_header_ptr_t end(s_dynamic_pool_size);
  EXPECT_TRUE(end.nonnull());
  EXPECT_FALSE(end.derefable());
  dynamic_header_ptr_t last(s_dynamic_pool_size - 16);
  EXPECT_TRUE(last.derefable());
  // Adding to a header pointer moves in steps of 16 bytes, so one step from the last page reaches
  // the end.
  EXPECT_EQ((last + (segsize_t)1).offset, s_dynamic_pool_size);
  EXPECT_EQ((end - (segdiff_t)2).offset, s_dynamic_pool_size - 32);
  EXPECT_EQ((last + (segdiff_t)-1).offset, s_dynamic_pool_size - 32);
  // The difference of two positions is in bytes, not in headers, unlike the steps taken when
  // adding.
  EXPECT_EQ(end - last, 16);
  EXPECT_TRUE(last < end);
  EXPECT_TRUE(end < null_ptr) << "null compares above every position";
  pool_ptr_t bytes(last);
  // A byte pointer made from the same position moves by single bytes: 32768 - 16 + 3 = 32768 - 13.
  EXPECT_EQ((bytes + (segsize_t)3).offset, s_dynamic_pool_size - 13);
  EXPECT_EQ(bytes.ptr(), s_dynamic_pool + s_dynamic_pool_size - 16);
}

TEST(based_ptr_death, stops_outside_the_pool) {
  dynamic_header_ptr_t unset;
  // Testing an unset pointer stops, while testing a null one simply gives false.
  EXPECT_ASSERTION((void)(bool)unset, "valid()");
  EXPECT_ASSERTION((void)unset->size, "derefable()");
  dynamic_header_ptr_t end(s_dynamic_pool_size);
  EXPECT_ASSERTION((void)end->size, "derefable()");
  EXPECT_ASSERTION(dynamic_header_ptr_t bad((segsize_t)32769),
                   "(offset == SEGSIZE_INVALID) || (offset <= range)");
  EXPECT_ASSERTION(end + (segsize_t)1, "o <= range");
  EXPECT_ASSERTION(dynamic_header_ptr_t(nullptr) + (segsize_t)1, "nonnull()");
  // Negating -32768 gives 32768, which a signed 16-bit number cannot hold.
  EXPECT_ASSERTION(end - (segdiff_t)-32768, "n != -32768");
  EXPECT_ASSERTION(end - (segsize_t)32768, "n <= SEGDIFF_MAX");
  dynamic_header_ptr_t p = end;
  const dynamic_header* real = (const dynamic_header*)s_dynamic_pool + 3;
  // The address lies inside the pool on a page boundary, yet assignment from a plain pointer takes
  // only null.
  EXPECT_ASSERTION(p = real, "!np");
  unsigned char outside[4];
  // Building from a plain address is allowed, but only for addresses from the pool's start up to
  // its end.
  EXPECT_ASSERTION(pool_ptr_t q(outside + 2), "(b <= a) && (a <= b + range)");
  // Offset 8 is inside the pool but halfway through a page, where no header can begin.
  EXPECT_ASSERTION(as_header(pool_ptr_t((segsize_t)8)),
                   "(pool_ptr - s_dynamic_pool) % s_page_size == 0");
}
