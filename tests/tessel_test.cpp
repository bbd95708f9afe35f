/*
 * Exercises the emulated DOS and BIOS services: the timer interrupt, paragraph memory, file calls,
 * the far heap and far string functions. Timer tests install a handler, then move time either
 * directly with advance_time_to or through a pit_loop driven by a clock that the test controls,
 * and count the calls. The emulated time, the installed handler, the memory budget and the table
 * of live blocks are globals in sim, so a test has to restore what it changes or later tests start
 * from the wrong state. Tests in the dos_file fixture work on a temporary file made afresh for
 * each one.
 */
#include "tessel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "memory.h"
#include "support/death.h"
#include "support/emulated_time.h"

namespace {

// An interrupt handler takes no argument, so the count has to live in a static; the fixture clears
// it before each test.
unsigned s_handler_calls = 0;
void counting_handler() { s_handler_calls++; }

// Builds the expected log line with printf conversions, since the text of %p depends on the
// platform. The interrupt number is fixed at 8. A format with a single %p leaves b unused, which
// printf permits.
std::string format_pointer_line(const char* format, int_handler_t a,
                                int_handler_t b = nullptr) {
  char line[200];
  snprintf(line, sizeof line, format, 8u, (void*)a, (void*)b);
  return line;
}

// Each case starts from the power-on state of the emulated timer.
class pit : public testing::Test {
protected:
  void SetUp() override {
    tessel_test::reset_emulated_time();
    s_handler_calls = 0;
  }
  void TearDown() override { tessel_test::reset_emulated_time(); }
};

// A clock the test moves: each sleep passes exactly the time asked for plus
// whatever the test wants to happen meanwhile.
class fake_clock : public sim::pit_clock {
public:
  int64_t m_now_us = 1000000;
  int64_t m_stall_us = 0;
  std::vector<int64_t> m_sleeps;

  int64_t now_us() override { return m_now_us; }
  void sleep_us(int64_t us) override {
    m_sleeps.push_back(us);
    m_now_us += us + m_stall_us;
    m_stall_us = 0;
  }
};

} // namespace

TEST_F(pit, vector_services_log_and_swap_the_handler) {
  testing::internal::CaptureStderr();
  int_handler_t bios = _dos_getvect(8);
  _dos_setvect(8, counting_handler);
  EXPECT_EQ(_dos_getvect(8), counting_handler);
  std::string log = testing::internal::GetCapturedStderr();

  EXPECT_EQ(bios, sim::pit_tick_counter_int_handler);
  EXPECT_EQ(log, format_pointer_line("TESSEL: getvect 0x%02X: %p\n", bios) +
                     format_pointer_line(
                         "TESSEL: setvect 0x%02X, %p (overwrites %p)\n",
                         counting_handler, bios) +
                     format_pointer_line("TESSEL: getvect 0x%02X: %p\n",
                                         counting_handler));
}

TEST_F(pit, chain_intr_runs_the_handler_on_the_caller) {
  _chain_intr(counting_handler);
  _chain_intr(sim::pit_tick_counter_int_handler);
  EXPECT_EQ(s_handler_calls, 1u);
  EXPECT_EQ(sim::pit_tick_counter, 1u);
}

TEST(pit_death, only_interrupt_8_and_a_real_handler) {
  EXPECT_ASSERTION(_dos_setvect(9, counting_handler), "int_no == 8");
  EXPECT_ASSERTION(_dos_getvect(0x1C), "int_no == 8");
  EXPECT_ASSERTION(_chain_intr(nullptr), "int_handler");
}

TEST_F(pit, each_emulated_millisecond_calls_the_installed_handler_once) {
  // Time moves to 7 although the tick counter stays at 0, so the second advance to 7 has no
  // milliseconds left to deliver and the third delivers 20 - 7 = 13.
  sim::advance_time_to(7);
  EXPECT_EQ(s_handler_calls, 0u) << "the BIOS stand-in is never called";
  EXPECT_EQ(sim::pit_tick_counter, 0u);

  sim::pit_int_handler = counting_handler;
  sim::advance_time_to(7);
  EXPECT_EQ(s_handler_calls, 0u);
  sim::advance_time_to(20);
  EXPECT_EQ(s_handler_calls, 13u);
  EXPECT_EQ(sim::now_ms, 20u);
}

TEST_F(pit, time_behind_delivers_nothing) {
  sim::pit_int_handler = counting_handler;
  sim::advance_time_to(20000);
  s_handler_calls = 0;
  // 9999 ms behind is the largest lag tolerated. The clock holds at 20000 and does not step back,
  // so no millisecond is delivered twice.
  sim::advance_time_to(20000 - 9999);
  EXPECT_EQ(s_handler_calls, 0u);
  EXPECT_EQ(sim::now_ms, 20000u);
}

TEST_F(pit, time_wraps_around_32_bits) {
  // The unsigned difference 3 - 0xFFFFFFFE wraps to 5: the milliseconds 0xFFFFFFFF, 0, 1, 2 and 3.
  sim::now_ms = 0xFFFFFFFE;
  sim::pit_int_handler = counting_handler;
  sim::advance_time_to(3);
  EXPECT_EQ(s_handler_calls, 5u);
  EXPECT_EQ(sim::now_ms, 3u);
}

TEST_F(pit, an_hour_less_a_millisecond_is_the_largest_step) {
  sim::advance_time_to(3599999);
  EXPECT_EQ(sim::now_ms, 3599999u);
}

TEST_F(pit, steps_too_far_stop_the_program) {
  // Both limits are strict. Going back from 50000 to 40000 gives a wrapped difference whose
  // negation, ~delta + 1, is exactly 10000, the first lag refused; 3600000 is the first step
  // forward refused.
  sim::now_ms = 50000;
  EXPECT_ASSERTION(sim::advance_time_to(40000),
                   "((~delta_ms + 1) & 0xFFFFFFFFUL) < 10000UL");
  EXPECT_ASSERTION(sim::advance_time_to(50000 + 3600000),
                   "delta_ms < 3600000UL");
}

TEST_F(pit, loop_follows_real_time_in_5_ms_periods) {
  fake_clock clock;
  sim::pit_loop loop(clock);
  sim::pit_int_handler = counting_handler;
  for (int i = 0; i < 200; i++)
    loop.period();
  EXPECT_EQ(sim::now_ms, 1000u);
  EXPECT_EQ(s_handler_calls, 1000u);
  EXPECT_EQ(clock.m_sleeps, std::vector<int64_t>(200, 5000));
}

TEST_F(pit, loop_sleeps_only_the_rest_of_a_period) {
  fake_clock clock;
  sim::pit_loop loop(clock);
  // The period runs from the last wake-up: 5000 - 1800 = 3200 us are left to sleep. The next one
  // has used 6000 us already, so the total is 5 + 6 = 11 ms.
  clock.m_now_us += 1800; // work done since the last wake-up
  loop.period();
  clock.m_now_us += 6000; // a period already overrun: no sleep at all
  loop.period();
  EXPECT_EQ(clock.m_sleeps, std::vector<int64_t>{3200});
  EXPECT_EQ(sim::now_ms, 11u);
}

TEST_F(pit, sub_millisecond_time_is_carried_over) {
  fake_clock clock;
  sim::pit_loop loop(clock);
  // 5700 us deliver 5 ms and leave 700 us; the next 5400 us make 6100, so 6 ms follow. Dropping
  // the remainder would give 10 instead of 11 and let emulated time fall behind.
  clock.m_stall_us = 700;
  loop.period(); // 5.7 ms
  EXPECT_EQ(sim::now_ms, 5u);
  clock.m_stall_us = 400;
  loop.period(); // 11.1 ms
  EXPECT_EQ(sim::now_ms, 11u);
}

TEST_F(pit, a_stall_is_credited_as_30_ms) {
  fake_clock clock;
  sim::pit_loop loop(clock);
  loop.period();
  ASSERT_EQ(sim::now_ms, 5u);
  clock.m_stall_us = 3000000; // the process was stopped for 3 s
  // The 3005 ms that passed count as 30, and the rest is dropped, not made up later: the next
  // period adds its usual 5, giving 40.
  loop.period();
  EXPECT_EQ(sim::now_ms, 5u + 30u);
  loop.period();
  EXPECT_EQ(sim::now_ms, 40u) << "normal periods resume after the stall";
}

TEST_F(pit, loop_runs_until_quitting) {
  class quitting_clock : public fake_clock {
  public:
    void sleep_us(int64_t us) override {
      fake_clock::sleep_us(us);
      // The flag is set inside the fourth sleep, and that period still delivers its 5 ms before
      // run() returns: 4 * 5 = 20.
      if (m_sleeps.size() == 4)
        sim::quitting = true;
    }
  } clock;
  sim::pit_loop loop(clock);
  loop.run();
  sim::quitting = false;
  EXPECT_EQ(sim::now_ms, 20u);
}

// --- Paragraph memory -------------------------------------------------------

TEST(allocmem, whole_budget_once_then_nothing_until_freed) {
  // Sizes are in paragraphs of 16 bytes: 24576 * 16 = 393216, the whole budget.
  uint32_t seg = 0, other = 0;
  ASSERT_EQ(_dos_allocmem(24576, &seg), 0u);
  EXPECT_EQ(sim::allocmem_avail, 0u);
  EXPECT_EQ(_dos_allocmem(1, &other), 0xFFFFFFFFu);
  EXPECT_EQ(other, 0u);

  EXPECT_EQ(_dos_freemem(seg), 0u);
  EXPECT_EQ(sim::allocmem_avail, 393216u);
  ASSERT_EQ(_dos_allocmem(1, &other), 0u);
  EXPECT_EQ(sim::allocmem_avail, 393216u - 16);
  _dos_freemem(other);
}

TEST(allocmem, too_large_reports_the_largest_possible_request) {
  struct {
    // 0x10000000 paragraphs times 16 is 2^32, which wraps to 0 in 32 bits, and one more wraps to
    // 16. A byte count computed in 32 bits would let both requests through.
    uint32_t size;
  } const cases[] = {{24577}, {0x10000000}, {0x10000001}, {0xFFFFFFFF}};
  for (auto c : cases) {
    uint32_t seg = 12345;
    EXPECT_EQ(_dos_allocmem(c.size, &seg), 0xFFFFFFFFu) << c.size;
    EXPECT_EQ(seg, 24576u) << c.size;
    EXPECT_EQ(sim::allocmem_avail, 393216u);
  }
}

TEST(allocmem, tokens_map_to_whole_aligned_blocks) {
  uint32_t segs[3];
  const uint32_t sizes[3] = {1, 100, 4096};
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(_dos_allocmem(sizes[i], &segs[i]), 0u);
  for (int i = 0; i < 3; i++) {
    EXPECT_NE(segs[i], 0u);
    EXPECT_NE(segs[i], 0xB800u);
    // A nonzero low hex digit sets a token apart from the address of a 16-byte aligned block,
    // which ends in 0 and has to map to itself.
    EXPECT_NE(segs[i] & 0x0F, 0u) << "never a paragraph address";
    unsigned char* p = (unsigned char*)sim::map_segment(segs[i]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % 16, 0u);
    EXPECT_EQ(MK_FP(segs[i], 5), p + 5);
    memset(p, i, sizes[i] * 16); // the sanitizers check the whole range
    EXPECT_EQ(sim::allocmem_allocations.at(segs[i]).size, sizes[i]);
  }
  EXPECT_NE(segs[0], segs[1]);
  EXPECT_NE(segs[1], segs[2]);
  // The budget is shared by the whole program, so blocks left allocated here would break the exact
  // totals that other tests expect.
  for (uint32_t seg : segs)
    _dos_freemem(seg);
  EXPECT_TRUE(sim::allocmem_allocations.empty());
  EXPECT_EQ(sim::allocmem_avail, 393216u);
}

TEST(allocmem_death, preconditions_and_unknown_blocks) {
  uint32_t seg;
  EXPECT_ASSERTION(_dos_allocmem(0, &seg), "size > 0");
  EXPECT_ASSERTION(_dos_allocmem(1, nullptr), "segment");
  EXPECT_ASSERTION(_dos_freemem(0xB800), "_dos_freemem segment not allocated");
  EXPECT_ASSERTION(
      {
        _dos_allocmem(1, &seg);
        _dos_freemem(seg);
        _dos_freemem(seg);
      },
      "_dos_freemem segment not allocated");
}

TEST(map_segment, fixed_segments_and_host_addresses) {
  alignas(16) static unsigned char block[32];
  EXPECT_EQ(sim::map_segment(0), nullptr);
  EXPECT_EQ(sim::map_segment(0xB800), (void*)sim::dummy_screen);
  EXPECT_EQ(sim::map_segment(FP_SEG(block + 16)), block + 16);
  EXPECT_EQ(MK_FP(FP_SEG(block + 21), FP_OFF(block + 21)), block + 21);
  // An odd value that is no live token is left as it is.
  EXPECT_EQ(sim::map_segment(0x7777777), (void*)0x7777777);
}

// --- Files -------------------------------------------------------------------

class dos_file : public testing::Test {
protected:
  std::string m_path;
  int m_handle = -1;

  void SetUp() override {
    char path[] = "/tmp/tessel_test_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    m_path = path;
    // Each byte holds its own offset, so the value read tells where the read began; 140 bytes fit
    // without a repeat.
    unsigned char bytes[140];
    for (unsigned i = 0; i < sizeof bytes; i++)
      bytes[i] = (unsigned char)i;
    ASSERT_EQ(write(fd, bytes, sizeof bytes), (ssize_t)sizeof bytes);
    close(fd);
    ASSERT_EQ(_dos_open(m_path.c_str(), 0, &m_handle), 0u);
  }
  void TearDown() override {
    if (m_handle >= 0)
      _dos_close(m_handle);
    unlink(m_path.c_str());
  }
};

TEST_F(dos_file, seek_to_end_gives_the_size) {
  uint32_t where = 0;
  EXPECT_EQ(_dos_lseek(m_handle, 0, 2, &where), 0u);
  EXPECT_EQ(where, 140u);
  EXPECT_EQ(_dos_lseek(m_handle, -10, 1, &where), 0u);
  EXPECT_EQ(where, 130u);
  EXPECT_EQ(_dos_lseek(m_handle, 0, 0, &where), 0u);
  EXPECT_EQ(where, 0u);
}

TEST_F(dos_file, reads_stop_at_the_end_of_the_file) {
  uint32_t where;
  ASSERT_EQ(_dos_lseek(m_handle, 100, 0, &where), 0u);
  unsigned char buf[100];
  unsigned bytes = 1234;
  // A short read is a success with a smaller count, 140 - 100 = 40; at the end it is still a
  // success, with 0 bytes.
  EXPECT_EQ(_dos_read(m_handle, buf, 100, &bytes), 0u);
  EXPECT_EQ(bytes, 40u);
  EXPECT_EQ(buf[0], 100);
  EXPECT_EQ(buf[39], 139);
  EXPECT_EQ(_dos_read(m_handle, buf, 100, &bytes), 0u);
  EXPECT_EQ(bytes, 0u);
}

TEST_F(dos_file, closed_or_invalid_handles_fail) {
  _dos_close(m_handle);
  // A failed seek returns 1 and overwrites the position with 0xFFFFFFFF. The read below is tried
  // with the closed handle and not with -1, which stops at an assertion instead.
  const int handles[] = {m_handle, -1, 987654};
  for (int handle : handles) {
    uint32_t where = 5;
    EXPECT_EQ(_dos_lseek(handle, 0, 2, &where), 1u) << handle;
    EXPECT_EQ(where, 0xFFFFFFFFu) << handle;
  }
  unsigned char buf[4];
  unsigned bytes = 77;
  EXPECT_EQ(_dos_read(m_handle, buf, 4, &bytes), 1u);
  EXPECT_EQ(bytes, 77u) << "a failed read leaves the count alone";
  // Keeps TearDown from closing the handle a second time.
  m_handle = -1;
}

TEST_F(dos_file, bad_whence_fails) {
  uint32_t where = 5;
  EXPECT_EQ(_dos_lseek(m_handle, 0, 7, &where), 1u);
  EXPECT_EQ(where, 0xFFFFFFFFu);
  EXPECT_EQ(_dos_lseek(m_handle, -1, 0, &where), 1u);
}

TEST_F(dos_file, positions_beyond_32_bits_fail) {
  // 4 GiB plus 16 bytes: cut to 32 bits the size would read as 16, a believable position, so the
  // seek has to fail instead.
  ASSERT_EQ(truncate(m_path.c_str(), 0x100000010LL), 0) << "sparse file";
  uint32_t where = 5;
  EXPECT_EQ(_dos_lseek(m_handle, 0, 2, &where), 1u);
  EXPECT_EQ(where, 0xFFFFFFFFu);
  EXPECT_EQ(_dos_lseek(m_handle, 0x7FFFFFFF, 0, &where), 0u);
  EXPECT_EQ(where, 0x7FFFFFFFu);
}

TEST(dos_open, missing_file_fails_with_handle_minus_one) {
  int handle = 3;
  EXPECT_EQ(_dos_open("/nonexistent/tessel.tya", 0, &handle), 1u);
  EXPECT_EQ(handle, -1);
}

// A file handed over under a name: every read-only open of exactly that
// name reads it from its start, wherever its own descriptor stands, and
// lasts past its own close; other names, and a name opened for writing,
// still go to the working folder.
TEST_F(dos_file, a_provided_file_answers_its_name_only) {
  const int provided = open(m_path.c_str(), O_RDONLY);
  ASSERT_GE(provided, 0);
  ASSERT_EQ(lseek(provided, 100, SEEK_SET), 100);
  sim::provide_file("tessel.tya", provided);
  for (int round = 0; round < 2; round++) {
    int handle = -1;
    ASSERT_EQ(_dos_open("tessel.tya", 0, &handle), 0u);
    unsigned char buf[4] = {0};
    unsigned bytes = 0;
    ASSERT_EQ(_dos_read(handle, buf, 4, &bytes), 0u);
    EXPECT_EQ(bytes, 4u);
    EXPECT_EQ(buf[0], 0) << "not read from the start";
    EXPECT_EQ(buf[3], 3);
    _dos_close(handle);
  }
  int handle = 3;
  EXPECT_EQ(_dos_open("/nonexistent/tessel.tya", 0, &handle), 1u);
  EXPECT_EQ(_dos_open("TESSEL.TYA", 0, &handle), 1u);
  EXPECT_EQ(_dos_open("tessel.tya", O_WRONLY, &handle), 1u);
  EXPECT_EQ(handle, -1);
  // Withdrawn before the descriptor closes; the name is global and would otherwise lead later
  // opens to a dead descriptor.
  sim::provide_file("tessel.tya", -1);
  close(provided);
}

TEST(dos_file_death, preconditions) {
  unsigned char buf[4];
  unsigned bytes;
  EXPECT_ASSERTION(_dos_open("x", 0, nullptr), "handle");
  EXPECT_ASSERTION(_dos_close(-1), "handle >= 0");
  EXPECT_ASSERTION(_dos_read(-1, buf, 4, &bytes), "handle >= 0");
  EXPECT_ASSERTION(_dos_read(0, nullptr, 4, &bytes), "buf");
}

// --- Far heap and far string functions --------------------------------------

TEST(far_heap, blocks_shrink_in_place) {
  char* p = (char*)_fmalloc(40);
  ASSERT_NE(p, nullptr);
  memset(p, 'x', 40);
  EXPECT_EQ(_fexpand(p, 40), p);
  EXPECT_EQ(_fexpand(p, 10), p);
  EXPECT_EQ(_fexpand(p, 10), p);
  _ffree(p);
}

TEST(far_heap_death, preconditions_and_growth) {
  EXPECT_ASSERTION(_fmalloc(0), "size > 0");
  EXPECT_ASSERTION(_fexpand(nullptr, 1), "p");
  EXPECT_ASSERTION(_ffree(nullptr), "p");
  // The recorded size shrinks with the block: after 8 and then 4, a request for 5 is growth,
  // although the first allocation had room.
  EXPECT_ASSERTION(
      {
        void* p = _fmalloc(8);
        _fexpand(p, 4);
        _fexpand(p, 5);
      },
      "size <= *header_p");
}

TEST(far_string, same_results_as_the_c_library) {
  EXPECT_EQ(_fstrlen("magazine"), 8u);
  EXPECT_EQ(_fstrcmp("abc", "abc"), 0);
  EXPECT_LT(_fstrcmp("abc", "abd"), 0);
  EXPECT_GT(_fmemcmp("b\0a", "a\0b", 3), 0);
  // The bytes b and c differ at index 2, past the 2 bytes compared, hence 0.
  EXPECT_EQ(_fmemcmp("a\0b", "a\0c", 2), 0);
  char dest[4] = {};
  EXPECT_EQ(_fmemcpy(dest, "xyz", 4), dest);
  EXPECT_STREQ(dest, "xyz");
}
