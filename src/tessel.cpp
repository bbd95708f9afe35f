/*
 * Runs DOS-style services on the host: a millisecond timer interrupt, interrupt vector 8,
 * paragraph memory, file handles and a far heap. The timer loop turns clock time into emulated
 * milliseconds and calls the installed handler once for each, while the program swaps that handler
 * through an atomic. Paragraph blocks are known to callers by odd tokens, which the allocator
 * hands out, map_segment turns into pointers and _dos_freemem retires. The calls report failure
 * through return codes, while broken preconditions go to tessel_assert.
 */
#include "tessel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <errno.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "base.h"

namespace sim {
termel_t dummy_screen[screen_cells];
std::mutex dummy_screen_mutex;
std::atomic<uint32_t> drawn_to_buf_seq{0};
std::atomic<bool> quitting{false};

std::atomic<int_handler_t> pit_int_handler{pit_tick_counter_int_handler};
uint32_t pit_tick_counter = 0;
uint32_t now_ms = 0;

uint32_t allocmem_avail = dos_memory_budget;
std::unordered_map<uint32_t, allocmem_tracking_t> allocmem_allocations;
} // namespace sim

namespace aux_tessel {
// Tokens are odd, so none can be a paragraph address (low four bits clear)
// or 0 or 0xB800; map_segment can tell them from addresses by one bit.
uint32_t s_next_token = 1;

// Hands out 1, 3, 5 and so on. Adding 2 keeps the value odd even when it wraps past 32 bits, and
// the loop then steps over tokens still in use.
uint32_t take_token() {
  while (sim::allocmem_allocations.count(s_next_token))
    s_next_token += 2;
  uint32_t token = s_next_token;
  s_next_token += 2;
  return token;
}
} // namespace aux_tessel

void sim::fill_start_screen() {
  std::lock_guard<std::mutex> lock(dummy_screen_mutex);
  for (termel_t& cell : dummy_screen)
    cell = start_screen_termel;
}

void* sim::map_segment(uintptr_t seg) {
  // An odd value is looked up as a token; one that matches no live block falls through and is
  // returned unchanged as a pointer.
  if (seg & 1) {
    if (seg <= UINT32_MAX) {
      auto it = allocmem_allocations.find((uint32_t)seg);
      if (it != allocmem_allocations.end())
        return it->second.p;
    }
    return (void*)seg;
  }
  if (seg == screen_segment)
    return dummy_screen;
  return (void*)seg; // 0 is null
}

// --- Timer interrupt -------------------------------------------------------

void sim::pit_tick_counter_int_handler() { pit_tick_counter++; }

void sim::advance_time_to(uint32_t to_ms) {
  // The unsigned difference survives wraparound: from 0xFFFFFFFE to 1 is 3 ms. A target slightly
  // in the past, such as 97 when now_ms is 100, reads as -3 and is ignored.
  uint32_t delta_ms = to_ms - now_ms;
  if ((int32_t)delta_ms < 0) {
    tessel_assert(((~delta_ms + 1) & 0xFFFFFFFFUL) < 10000UL);
    return;
  }
  tessel_assert(delta_ms < 3600000UL);
  while (now_ms != to_ms) {
    // Loaded anew for every millisecond, so a handler swapped in halfway through a catch-up takes
    // over from the next one.
    int_handler_t handler = pit_int_handler.load();
    // The default handler is skipped here, so it counts only when an installed handler chains to
    // it.
    if (handler != pit_tick_counter_int_handler)
      handler();
    now_ms++;
  }
}

sim::pit_loop::pit_loop(pit_clock& clock)
    : m_clock(clock), m_last_us(clock.now_us()), m_passed_us(0) {}

void sim::pit_loop::period() {
  // Sleeps only for what is left of the 5 ms: if 2000 us have gone since the last reading, it
  // sleeps 3000; if 7000 have gone, it does not sleep.
  int64_t target_delta_us = increment_us - (m_clock.now_us() - m_last_us);
  if (target_delta_us > 0)
    m_clock.sleep_us(min(target_delta_us, increment_us));
  int64_t now_us = m_clock.now_us();
  int64_t delta_us = now_us - m_last_us;
  m_last_us = now_us;
  // A stall (the process stopped or starved) is credited as 30 ms only, so
  // emulated time falls behind rather than jumping.
  m_passed_us += min(delta_us, max_advance_us);
  // The total stays in microseconds so that fractions are not lost: two periods of 5400 us give 5
  // ms, then 10 ms.
  advance_time_to((uint32_t)(m_passed_us / 1000));
}

void sim::pit_loop::run() {
  while (!quitting.load())
    period();
}

namespace aux_tessel {
class monotonic_clock : public sim::pit_clock {
public:
  int64_t now_us() override {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
  }
  void sleep_us(int64_t us) override { usleep((useconds_t)us); }
};
} // namespace aux_tessel

void* sim::timer_thread_main(void*) {
  aux_tessel::monotonic_clock clock;
  pit_loop loop(clock);
  loop.run();
  return nullptr;
}

// --- Interrupt vectors -----------------------------------------------------

void _dos_setvect(unsigned int_no, int_handler_t int_handler) {
  tessel_assert(int_no == 8);
  // The exchange is atomic because the PIT thread may be loading the handler at the same moment.
  int_handler_t old_handler = sim::pit_int_handler.exchange(int_handler);
  fprintf(stderr, "TESSEL: setvect 0x%02X, %p (overwrites %p)\n", int_no,
          (void*)int_handler, (void*)old_handler);
}

int_handler_t _dos_getvect(unsigned int_no) {
  tessel_assert(int_no == 8);
  int_handler_t handler = sim::pit_int_handler.load();
  fprintf(stderr, "TESSEL: getvect 0x%02X: %p\n", int_no, (void*)handler);
  return handler;
}

void _chain_intr(int_handler_t int_handler) {
  tessel_assert(int_handler);
  int_handler();
}

// --- Paragraph memory ------------------------------------------------------

uint32_t _dos_allocmem(uint32_t size, uint32_t* segment) {
  tessel_assert(size > 0);
  tessel_assert(segment);
  // In 64 bits: a request of 2^28 paragraphs or more must not wrap into a
  // small one that passes the budget check.
  uint64_t bytes = (uint64_t)size * 16;
  // On refusal the caller gets the remaining budget in paragraphs, so it can ask again for less.
  if (bytes > sim::allocmem_avail) {
    *segment = sim::allocmem_avail / 16;
    return 0xFFFFFFFF;
  }
  void* p = aligned_alloc(16, (size_t)bytes);
  if (!p)
    fatal_error("host out of memory for %u paragraphs", (unsigned)size);
  uint32_t token = aux_tessel::take_token();
  sim::allocmem_allocations[token] = sim::allocmem_tracking_t{size, p};
  sim::allocmem_avail -= (uint32_t)bytes;
  *segment = token;
  return 0;
}

uint32_t _dos_freemem(uint32_t segment) {
  auto it = sim::allocmem_allocations.find(segment);
  if (it == sim::allocmem_allocations.end())
    tessel_assert_failed("_dos_freemem segment not allocated", __FILE__,
                         __LINE__, __func__);
  // The size and pointer must be read before the erase, which invalidates the iterator. The
  // product fits 32 bits because the allocation passed the budget check.
  sim::allocmem_avail += it->second.size * 16;
  free(it->second.p);
  sim::allocmem_allocations.erase(it);
  return 0;
}

// --- Files -----------------------------------------------------------------

namespace aux_tessel {
std::string s_provided_name;
int s_provided_fd = -1;
} // namespace aux_tessel

void sim::provide_file(const char* name, int fd) {
  aux_tessel::s_provided_name = name;
  aux_tessel::s_provided_fd = fd;
}

unsigned _dos_open(const char* path, unsigned mode, int* handle) {
  tessel_assert(handle);
  using namespace aux_tessel;
  // Other names, and any mode that can write, go to the normal open.
  if (s_provided_fd >= 0 && (mode & O_ACCMODE) == O_RDONLY &&
      s_provided_name == path) {
    // A duplicate shares the file position, so it starts from the top.
    *handle = fcntl(s_provided_fd, F_DUPFD_CLOEXEC, 0);
    if (*handle >= 0 && lseek(*handle, 0, SEEK_SET) != 0) {
      close(*handle);
      *handle = -1;
    }
  } else {
    *handle = open(path, (int)mode);
  }
  return *handle < 0 ? 1 : 0;
}

unsigned _dos_close(int handle) {
  tessel_assert(handle >= 0);
  close(handle);
  return 0;
}

// Makes one successful read, which may return fewer bytes than asked; end of file is success with
// a count of 0. On failure the count is left untouched.
unsigned _dos_read(int handle, volatile void* buf, unsigned count,
                   unsigned* bytes) {
  tessel_assert(handle >= 0);
  tessel_assert(buf);
  tessel_assert(bytes);
  ssize_t n;
  do
    n = read(handle, const_cast<void*>(buf), count);
  while (n < 0 && errno == EINTR);
  if (n < 0)
    return 1;
  *bytes = (unsigned)n;
  return 0;
}

unsigned _dos_lseek(int handle, int32_t offset, int whence, uint32_t* where) {
  tessel_assert(where);
  off_t pos = lseek(handle, offset, whence);
  // A position beyond 32 bits cannot be reported, so it counts as failure.
  if (pos < 0 || pos > (off_t)0xFFFFFFFE) {
    *where = 0xFFFFFFFF;
    return 1;
  }
  *where = (uint32_t)pos;
  return 0;
}

// --- Far heap: an 8-byte size header before the caller's bytes -------------

void* _fmalloc(size_t size) {
  tessel_assert(size > 0);
  uint64_t* header_p = (uint64_t*)malloc(size + sizeof(uint64_t));
  if (!header_p)
    return nullptr;
  *header_p = size;
  return header_p + 1;
}

// Resizes in place and never moves the block. The recorded size is also the limit for the next
// call: after 100 bytes are cut to 60, asking for 80 fails the assertion.
void* _fexpand(void* p, size_t size) {
  tessel_assert(p);
  uint64_t* header_p = (uint64_t*)p - 1;
  tessel_assert(size <= *header_p);
  *header_p = size;
  return p;
}

void _ffree(void* p) {
  tessel_assert(p);
  // Steps back over the header, since free needs the address malloc returned.
  free((uint64_t*)p - 1);
}
