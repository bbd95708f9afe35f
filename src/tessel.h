// The host side the program logic is written against: the variables it
// shares with the host threads (the key mailbox is the keyboard's), the
// frame-loop hooks each host provides, and the emulated DOS services
// (interrupt vectors, paragraph memory, file handles, far heap) with the
// PIT thread that drives the timer interrupt.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "memory.h"
#include "termviz.h"

typedef void (*int_handler_t)();

namespace sim {

const int screen_width = text_screen_width;
const int screen_height = text_screen_height;
const int screen_cells = text_screen_cells;

// The emulated text screen at segment 0xB800, written by the program thread
// and read by the host when it redraws. Both sides hold dummy_screen_mutex
// while they touch it, so a redraw never races with a copy into it.
extern termel_t dummy_screen[screen_cells];
extern std::mutex dummy_screen_mutex;

// What the screen shows before the program starts, which the program
// captures: light grey ':' on black in every cell. Every host starts with
// it, so that all of them show the same first picture.
const termel_t start_screen_termel = 0x073A;
void fill_start_screen();

extern std::atomic<uint32_t> drawn_to_buf_seq;
extern std::atomic<bool> quitting;

// Timer interrupt emulation.
extern std::atomic<int_handler_t> pit_int_handler;
extern uint32_t pit_tick_counter;
extern uint32_t now_ms;
const int64_t increment_us = 5000;
const int64_t max_advance_us = 30000;

// Stands in for the BIOS timer handler: counts BIOS ticks.
void pit_tick_counter_int_handler();

// PIT thread entry; the argument is ignored, the result is null.
void* timer_thread_main(void* arg);
// Delivers the emulated milliseconds up to to_ms, one handler call each.
void advance_time_to(uint32_t to_ms);

// Where the PIT loop gets its time from. The thread uses the monotonic
// clock; tests drive a clock of their own so that no test has to sleep.
class pit_clock {
public:
  virtual ~pit_clock() {}
  virtual int64_t now_us() = 0;
  virtual void sleep_us(int64_t us) = 0;
};

// The PIT thread's loop: one period sleeps up to increment_us, then credits
// the real time that passed (at most max_advance_us) to emulated time.
class pit_loop {
public:
  explicit pit_loop(pit_clock& clock);
  void period();
  // Runs periods until sim::quitting is set.
  void run();

private:
  pit_clock& m_clock;
  int64_t m_last_us;
  int64_t m_passed_us;
};

// Paragraph memory: 384 KB of budget, and every live block under its token.
struct allocmem_tracking_t {
  uint32_t size; // paragraphs
  void* p;       // the block's first byte, on a 16-byte boundary
};
extern uint32_t allocmem_avail;
extern std::unordered_map<uint32_t, allocmem_tracking_t> allocmem_allocations;

// Hooks the program's main loop calls; each host defines them.
void step_poll();
void step_idle();
void step_animate(uint32_t anim_ms);
void step_frame();

} // namespace sim

// The program logic's entry point, run on the program thread.
void tessel_main();

// What a host runs: tessel_main for the reader, a test program otherwise.
typedef void (*host_program_t)();

// Interrupt vectors (only interrupt 8 exists).
void _dos_setvect(unsigned int_no, int_handler_t int_handler);
int_handler_t _dos_getvect(unsigned int_no);
void _chain_intr(int_handler_t int_handler);

// Paragraph memory blocks; sizes in paragraphs of 16 bytes.
uint32_t _dos_allocmem(uint32_t size, uint32_t* segment);
uint32_t _dos_freemem(uint32_t segment);

// File handles are host file descriptors.
namespace sim {
// Hands the program an open file under a name: each _dos_open of exactly
// that name, read-only, gets a descriptor of its own on fd, at its start,
// instead of opening the name in the working folder. Called before the
// program thread starts; fd stays open for the whole run.
void provide_file(const char* name, int fd);
} // namespace sim
unsigned _dos_open(const char* path, unsigned mode, int* handle);
unsigned _dos_close(int handle);
unsigned _dos_read(int handle, volatile void* buf, unsigned count,
                   unsigned* bytes);
unsigned _dos_lseek(int handle, int32_t offset, int whence, uint32_t* where);

// Far heap.
void* _fmalloc(size_t size);
void* _fexpand(void* p, size_t size);
void _ffree(void* p);
