/*
 * Checks how the vector template grows, copies, shifts and refuses bad calls, using elements whose
 * construction and destruction are recorded. Tests build small vectors with make, read them back
 * as plain ints through values_of, and compare capacities and block addresses to tell work done in
 * place from a new block. All tests share one lifetimes record, which the fixture replaces before
 * each test and checks after it. Tests under vector_death match the text of the assertion that
 * stops the call, so rewording a condition in the vector means changing the string here.
 */
#include "vector.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "support/death.h"
#include "support/tracked.h"

using tessel_test::lifetimes;
using tessel_test::tracked;

namespace {

typedef tracked<8> item;
// The size of the main menu's option record.
typedef tracked<88> menu_sized;

std::vector<int> values_of(const vector<item>& v) {
  std::vector<int> out;
  for (const item& x : v)
    out.push_back(x.value);
  return out;
}

vector<item> make(std::initializer_list<int> values) {
  vector<item> v;
  for (int x : values)
    v.push_back(x);
  return v;
}

// Every test must leave no element alive.
class vector_test : public testing::Test {
protected:
  // The record outlives a single test, so it starts afresh here; otherwise leftovers of one failed
  // test would fail the next.
  void SetUp() override { lifetimes::get() = lifetimes(); }
  void TearDown() override {
    // Runs once the test body's locals are gone, so nothing may be alive. Both checks are needed:
    // equal counts alone could hide one leak balanced by one double destruction.
    EXPECT_TRUE(lifetimes::get().live.empty());
    EXPECT_EQ(lifetimes::get().constructed, lifetimes::get().destroyed);
  }
};

// The same fixture under a second suite name, so the tests that expect an assertion can be
// selected on their own.
typedef vector_test vector_death;

// One element at a time until the growth rule refuses; returns the
// capacities in the order they appeared.
template <typename T>
std::vector<unsigned> fill_to_the_growth_limit(vector<T>& v) {
  std::vector<unsigned> capacities;
  // Filling spare slots needs no growth, so only a full vector is held to the limit. For
  // menu_sized the limit is 744 / 3 * 2 = 496: at 470 of 470 the next size, 471, is below it and
  // the block grows to 707, which then fills up; 708 is not, and the loop ends before the vector
  // would assert.
  while (v.size() < v.capacity() || v.size() + 1 < v.c_size_max / 3 * 2) {
    v.push_back(T((int)v.size()));
    if (capacities.empty() || capacities.back() != v.capacity())
      capacities.push_back(v.capacity());
  }
  return capacities;
}

} // namespace

TEST_F(vector_test, a_new_vector_owns_nothing) {
  vector<item> v;
  EXPECT_EQ(v.size(), 0);
  EXPECT_EQ(v.capacity(), 0);
  EXPECT_EQ(v.data(), nullptr);
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.begin(), v.end());
  vector<item> copy(v);
  EXPECT_EQ(copy.data(), nullptr);
}

TEST_F(vector_test, the_ceiling_keeps_a_block_inside_one_segment) {
  // The ceilings fit 65519 bytes divided by the element size and rounded down: 744 elements of 88
  // bytes take 65472, while 745 would take 65560.
  EXPECT_EQ(vector<tracked<16>>::c_size_max, 4094);
  EXPECT_EQ(vector<tracked<32>>::c_size_max, 2047);
  EXPECT_EQ(vector<menu_sized>::c_size_max, 744);
  EXPECT_EQ(vector<tracked<144>>::c_size_max, 454);
  EXPECT_EQ(vector<char>::c_size_max, 65519);
}

TEST_F(vector_test, the_growth_rule_adds_about_one_half) {
  // One and a half times n, rounded up: 3 gives 4.5 and so 5, 471 gives 706.5 and so 707. Zero is
  // the exception, giving 1 so that there is always a slot.
  struct {
    segsize_t n, r;
  } const cases[] = {{0, 1}, {1, 2},   {2, 3},   {3, 5},
                     {6, 9}, {10, 15}, {16, 24}, {471, 707}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(vector<menu_sized>::round_up(c.n), c.r);
  }
}

TEST_F(vector_test, capacities_grow_through_the_same_sequence_for_every_type) {
  // Each entry is the growth rule applied to the previous capacity plus one, starting from one
  // element: 1 gives 2, 3 gives 5, 6 gives 9, 10 gives 15. Changing the rule changes the whole
  // list.
  const std::vector<unsigned> all = {2,   5,    9,    15,   24,  38,
                                     59,  90,   137,  207,  312, 470,
                                     707, 1062, 1595, 2394, 3593};
  // The element size decides only where the sequence ends, so each type is compared with the part
  // up to and including its last capacity.
  auto prefix = [&](unsigned last) {
    std::vector<unsigned> p;
    for (unsigned c : all)
      if (c <= last)
        p.push_back(c);
    return p;
  };
  {
    vector<menu_sized> v;
    EXPECT_EQ(fill_to_the_growth_limit(v), prefix(707));
    EXPECT_EQ(v.size(), 707);
  }
  {
    // Integer division makes the limit 454 / 3 * 2 = 302. A full block of 207 may still grow, as
    // 208 is below that, and reaches 312; 313 may not.
    vector<tracked<144>> v;
    EXPECT_EQ(fill_to_the_growth_limit(v), prefix(312));
    EXPECT_EQ(v.size(), 312);
  }
  {
    vector<tracked<32>> v;
    EXPECT_EQ(fill_to_the_growth_limit(v), prefix(1595));
  }
  {
    vector<tracked<16>> v;
    EXPECT_EQ(fill_to_the_growth_limit(v), prefix(3593));
    // The last element was moved through no block but the final one, so this also shows that the
    // top slot of the largest block is usable.
    EXPECT_EQ(v[3592].value, 3592);
  }
}

// 708 is below the ceiling 744, but growing to hold it breaks the growth
// limit 744 / 3 * 2 = 496.
TEST_F(vector_death, the_708th_menu_sized_element_stops) {
  vector<menu_sized> v;
  fill_to_the_growth_limit(v);
  ASSERT_EQ(v.size(), 707);
  EXPECT_ASSERTION(v.push_back(menu_sized(708)), "n < (c_size_max / 3 * 2)");
}

TEST_F(vector_test, reserve_reaches_the_ceiling_and_never_shrinks) {
  vector<menu_sized> v;
  v.reserve(10);
  EXPECT_EQ(v.capacity(), 10);
  v.push_back(1);
  const menu_sized* data = v.data();
  // Asking for less than or exactly the present capacity must leave the block where it is, which
  // the address check below confirms.
  v.reserve(4);
  v.reserve(10);
  EXPECT_EQ(v.data(), data);
  EXPECT_EQ(v.capacity(), 10);
  v.reserve(744);
  EXPECT_EQ(v.capacity(), 744);
  EXPECT_EQ(v[0].value, 1);
  // 744 elements are past the growth limit of 496, but the slots are already there, so the growth
  // rule is not consulted.
  v.insert(v.end(), 743, menu_sized(2));
  EXPECT_EQ(v.size(), 744);
  EXPECT_EQ(v.capacity(), 744);
}

TEST_F(vector_death, reserve_above_the_ceiling_stops) {
  vector<menu_sized> v;
  EXPECT_ASSERTION(v.reserve(745), "n <= c_size_max");
}

TEST_F(vector_death, a_full_vector_takes_no_more) {
  vector<menu_sized> v;
  v.reserve(744);
  v.insert(v.end(), 744, menu_sized(1));
  EXPECT_ASSERTION(v.push_back(menu_sized(2)), "m_size < c_size_max");
  EXPECT_ASSERTION(v.insert(v.begin(), menu_sized(2)), "m_size < c_size_max");
  // The counted insert has its own check, which subtracts n from the ceiling, hence the different
  // text from the single insert above.
  EXPECT_ASSERTION(v.insert(v.begin(), 1, menu_sized(2)),
                   "m_size <= c_size_max - n");
  vector<menu_sized> empty;
  EXPECT_ASSERTION(empty.insert(empty.begin(), 745, menu_sized(2)),
                   "m_size <= c_size_max - n");
}

TEST_F(vector_test, insert_places_copies_before_the_position) {
  struct {
    const char* what;
    segsize_t reserve, at, n;
    std::vector<int> expected;
  } const cases[] = {
      {"front, growing", 0, 0, 2, {9, 9, 1, 2, 3}},
      {"middle, growing", 0, 1, 3, {1, 9, 9, 9, 2, 3}},
      {"end, growing", 0, 3, 1, {1, 2, 3, 9}},
      {"front, in place", 10, 0, 2, {9, 9, 1, 2, 3}},
      {"middle, in place", 10, 2, 1, {1, 2, 9, 3}},
      {"end, in place", 10, 3, 4, {1, 2, 3, 9, 9, 9, 9}},
      {"nothing", 0, 1, 0, {1, 2, 3}},
  };
  // make leaves three elements in five slots. Three more need six and so a new block, while a
  // reserve of ten holds even the longest in-place result, seven.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vector<item> v = make({1, 2, 3});
    v.reserve(c.reserve);
    vector<item>::iterator it = v.insert(v.begin() + c.at, c.n, item(9));
    // Compared with begin() taken after the call, because an insert that changes blocks leaves the
    // old iterators dangling.
    EXPECT_EQ(it, v.begin() + c.at);
    EXPECT_EQ(values_of(v), c.expected);
  }
}

TEST_F(vector_test, an_element_can_be_inserted_into_its_own_vector) {
  vector<item> v = make({1, 2});
  // With no spare slot the push must change blocks while its argument still refers to the old one.
  // Releasing that block before copying the argument would read freed memory.
  ASSERT_EQ(v.size(), v.capacity());
  v.push_back(v[0]);
  EXPECT_EQ(values_of(v), (std::vector<int>{1, 2, 1}));
  v.reserve(10);
  // Now there is room, so the danger is the shift: the argument lies among the elements being
  // moved and its slot may be overwritten before it is copied.
  v.insert(v.begin(), 2, v.back());
  EXPECT_EQ(values_of(v), (std::vector<int>{1, 1, 1, 2, 1}));
  v.insert(v.begin() + 1, v[3]);
  EXPECT_EQ(values_of(v), (std::vector<int>{1, 2, 1, 1, 2, 1}));
}

TEST_F(vector_test, erase_shifts_later_elements_down_and_keeps_the_block) {
  vector<item> v = make({1, 2, 3, 4, 5});
  const item* data = v.data();
  item* first = &v[0];
  v.erase(v.end() - 1);
  EXPECT_EQ(values_of(v), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(&v[0], first);
  vector<item>::iterator next = v.erase(v.begin() + 1);
  EXPECT_EQ(next->value, 3);
  EXPECT_EQ(values_of(v), (std::vector<int>{1, 3, 4}));
  // An empty range is valid, even at the front, and removes nothing.
  v.erase(v.begin(), v.begin());
  EXPECT_EQ(v.size(), 3);
  v.erase(v.begin() + 1, v.end());
  EXPECT_EQ(values_of(v), (std::vector<int>{1}));
  v.pop_back();
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.capacity(), 5);
  EXPECT_EQ(v.data(), data);
}

TEST_F(vector_test, a_copy_has_the_source_capacity) {
  vector<item> v = make({1, 2, 3});
  EXPECT_EQ(v.capacity(), 5);
  vector<item> copy(v);
  EXPECT_EQ(copy.size(), 3);
  // The copy takes over the five slots, not just the three in use, but in a block of its own.
  EXPECT_EQ(copy.capacity(), 5);
  EXPECT_NE(copy.data(), v.data());
  EXPECT_EQ(values_of(copy), values_of(v));
}

// A source claiming more elements than it has slots is corrupt: the copy
// must stop before it reads past the source's block.
TEST_F(vector_death, copying_a_corrupt_vector_stops) {
  vector<item> v = make({1, 2, 3});
  // Six is the smallest size that contradicts the five slots make leaves for three elements.
  EXPECT_ASSERTION(
      {
        segsize_t size = 6; // m_size is the first field
        memcpy((void*)&v, &size, sizeof size);
        vector<item> copy(v);
      },
      "m_size <= m_capacity");
}

TEST_F(vector_test, assignment_copies_into_its_own_block) {
  vector<item> v = make({1, 2, 3});
  // One push gives w two slots, so the three elements assigned next cannot fit in its first block.
  vector<item> w = make({7});
  w = v;
  EXPECT_EQ(values_of(w), (std::vector<int>{1, 2, 3}));
  // Self-assignment: clearing the target before reading the source would lose the elements.
  const vector<item>& same = w;
  w = same;
  EXPECT_EQ(values_of(w), (std::vector<int>{1, 2, 3}));
  vector<item> empty;
  w = empty;
  EXPECT_TRUE(w.empty());
  empty = v;
  EXPECT_EQ(values_of(empty), (std::vector<int>{1, 2, 3}));
  v.clear();
  EXPECT_TRUE(v.empty());
  EXPECT_EQ(v.capacity(), 5);
}

TEST_F(vector_test, every_element_is_destroyed_exactly_once) {
  {
    vector<item> v;
    // Inserting in the middle exercises both the shift and, whenever the block is full, the move
    // to a larger one.
    for (int i = 0; i < 40; ++i)
      v.insert(v.begin() + v.size() / 2, item(i));
    v.erase(v.begin() + 3, v.begin() + 17);
    v.reserve(200);
    vector<item> copy(v);
    copy.insert(copy.begin() + 5, 30, item(-5));
    copy.erase(copy.begin());
    v = copy;
    // 40 less 14 leaves 26; the copy gains 30 and loses 1, making 55, and v is assigned the same
    // 55. So 110 must be alive, with no temporary left over.
    EXPECT_EQ(lifetimes::get().live.size(), v.size() + copy.size());
  }
  EXPECT_TRUE(lifetimes::get().live.empty());
}

TEST_F(vector_death, positions_are_checked) {
  vector<item> v = make({1, 2, 3});
  vector<item> other = make({4});
  EXPECT_ASSERTION(v[3], "pos < m_size");
  EXPECT_ASSERTION(vector<item>().back(), "m_size > 0");
  // end() is a valid place to insert but names no element to erase, so this check is strict where
  // the insert check allows equality.
  EXPECT_ASSERTION(v.erase(v.end()), "it - m_data < m_size");
  EXPECT_ASSERTION(v.erase(v.begin() - 1), "it >= m_data");
  EXPECT_ASSERTION(v.insert(v.end() + 1, item(0)), "it - m_data <= m_size");
  EXPECT_ASSERTION(v.insert(v.begin() - 1, 2, item(0)), "it >= m_data");
  EXPECT_ASSERTION(v.erase(v.begin() - 1, v.end()), "first >= m_data");
  EXPECT_ASSERTION(v.erase(v.end() + 1, v.end()), "first - m_data <= m_size");
  EXPECT_ASSERTION(v.erase(v.begin(), v.begin() - 1), "last >= m_data");
  EXPECT_ASSERTION(v.erase(v.begin(), v.end() + 1), "last - m_data <= m_size");
  // Both ends lie inside the vector here, so only the order check can catch the reversed range.
  EXPECT_ASSERTION(v.erase(v.begin() + 2, v.begin() + 1), "first <= last");
  EXPECT_ASSERTION(aux_vector::allocate<item>(0), "n > 0");
  EXPECT_ASSERTION(aux_vector::free<item>(nullptr), "p");
}
