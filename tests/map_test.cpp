/*
 * Checks the ordered multimap through small short-to-int maps, then through value and key types
 * that reveal ownership. Most tests insert in scrambled order and compare the iteration order,
 * which entries_of flattens to pairs, with a literal list or a linear search. Equal keys are kept,
 * the newest in front, so find and lower_bound land on the last one inserted. The last two tests
 * rely on shared state, the lifetimes record and the imstring pool, which must be set up before
 * their maps exist and checked or torn down after those maps are gone.
 */
#include "map.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imstring.h"
#include "support/tracked.h"

using tessel_test::lifetimes;
using tessel_test::tracked;

namespace {

typedef map<short, int> depth_map;

std::vector<std::pair<short, int>> entries_of(const depth_map& m) {
  std::vector<std::pair<short, int>> out;
  for (const depth_map::value_type& e : m)
    out.push_back({e.key, e.ref});
  return out;
}

} // namespace

TEST(map, an_empty_map_finds_nothing) {
  depth_map m;
  EXPECT_TRUE(m.empty());
  EXPECT_EQ(m.lower_bound(5), m.end());
  EXPECT_EQ(m.find(5), m.end());
  EXPECT_EQ(m.begin(), m.end());
}

TEST(map, equal_keys_keep_the_newest_first) {
  depth_map m;
  m.insert(depth_map::value_type(5, 1));
  m.insert(depth_map::value_type(3, 2));
  m.insert(depth_map::value_type(5, 3));
  EXPECT_EQ(entries_of(m),
            (std::vector<std::pair<short, int>>{{3, 2}, {5, 3}, {5, 1}}));
  ASSERT_NE(m.find(5), m.end());
  EXPECT_EQ(m.find(5)->ref, 3);
  EXPECT_EQ(m.find(4), m.end());
  EXPECT_EQ(m.find(6), m.end());
  EXPECT_EQ(m.find(3)->ref, 2);
  // Key 4 is absent, so the bound falls on the first of the two 5s, which is the newer one with
  // value 3.
  EXPECT_EQ(m.lower_bound(4)->ref, 3);
}

TEST(map, lookups_agree_with_a_linear_search) {
  depth_map m;
  std::vector<short> keys;
  for (int i = 0; i < 61; ++i) {
    // 37 leaves 14 modulo 23, which shares no factor with 23, so the keys visit the whole range
    // -11 to 11 out of order: -11, 3, -6 and so on. After 61 inserts each key occurs two or three
    // times.
    short key = (short)((i * 37) % 23 - 11);
    keys.push_back(key);
    m.insert(key, i);
  }
  std::vector<std::pair<short, int>> all = entries_of(m);
  for (size_t i = 1; i < all.size(); ++i)
    ASSERT_LE(all[i - 1].first, all[i].first);
  // The range goes two past the stored keys on both sides, so bounds at begin() and at end() are
  // covered too.
  for (short key = -13; key <= 13; ++key) {
    SCOPED_TRACE(key);
    size_t expected = 0;
    while (expected < all.size() && all[expected].first < key)
      ++expected;
    EXPECT_EQ(m.lower_bound(key) - m.begin(), (long)expected);
    bool present = expected < all.size() && all[expected].first == key;
    if (!present) {
      EXPECT_EQ(m.find(key), m.end());
      continue;
    }
    // The newest entry with this key: the last index inserted with it.
    int newest = -1;
    for (int i = 0; i < (int)keys.size(); ++i)
      if (keys[i] == key)
        newest = i;
    EXPECT_EQ(m.find(key)->ref, newest);
  }
}

TEST(map, erase_returns_the_following_entry) {
  depth_map m;
  for (short k : {1, 2, 3})
    m.insert(k, k * 10);
  // The returned iterator feeds the next erase, so no iterator from before the removal is reused.
  depth_map::iterator next = m.erase(m.find(2));
  EXPECT_EQ(next->key, 3);
  next = m.erase(next);
  EXPECT_EQ(next, m.end());
  EXPECT_EQ(entries_of(m), (std::vector<std::pair<short, int>>{{1, 10}}));
}

TEST(map, copies_are_independent) {
  depth_map m;
  m.insert(1, 1);
  depth_map copy(m);
  copy.insert(0, 0);
  EXPECT_EQ(m.size(), 1);
  EXPECT_EQ(copy.size(), 2);
  m = copy;
  EXPECT_EQ(entries_of(m), entries_of(copy));
}

TEST(map, values_live_exactly_as_long_as_their_entries) {
  // The record is shared, so it is reset to keep objects of earlier tests out of the counts.
  lifetimes::get() = lifetimes();
  {
    map<int, tracked<>> m;
    for (int i = 0; i < 20; ++i)
      m.insert(i % 4, tracked<>(i));
    m.erase(m.find(2));
    map<int, tracked<>> copy(m);
    // 20 inserts less one erased leave 19 values, doubled by the copy. A temporary that outlived
    // its insert would push the count above 38.
    EXPECT_EQ(lifetimes::get().live.size(), 38u);
    EXPECT_EQ(copy.find(1)->ref.value, 17);
  }
  EXPECT_TRUE(lifetimes::get().live.empty());
  EXPECT_EQ(lifetimes::get().constructed, lifetimes::get().destroyed);
}

TEST(map, imstring_keys_order_bytewise_and_share_their_text) {
  imstring::setup();
  {
    map<imstring, int> m;
    const char* names[] = {"viewer", "menu", "Zeta", "menu.cfg", "\xB0pic"};
    for (int i = 0; i < 5; ++i)
      m.insert(imstring::copy(names[i], SEGSIZE_INVALID), i);
    std::vector<std::string> order;
    for (const auto& e : m)
      order.push_back((const char*)e.key.c_str());
    // Bytes compare as unsigned: 0xB0 sorts last, where a signed char would put it first. A prefix
    // such as "menu" comes before "menu.cfg".
    EXPECT_EQ(order, (std::vector<std::string>{"Zeta", "menu", "menu.cfg",
                                               "viewer", "\xB0pic"}));
    EXPECT_EQ(m.find(imstring("menu.cfg"))->ref, 3);
    EXPECT_EQ(m.find(imstring("men")), m.end());
    // The entry holds the only handle on each pooled text.
    EXPECT_EQ(
        aux_imstring::header_from_str(m.find("menu")->key.c_str())->ref_count,
        1);
  }
  imstring::teardown();
}
