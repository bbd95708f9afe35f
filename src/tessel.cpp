#include "tessel.h"

#include <cstring>

namespace sim {
termel_t dummy_screen[screen_cells];
std::mutex dummy_screen_mutex;
std::atomic<uint32_t> drawn_to_buf_seq{0};
std::atomic<key_code_t> last_key{0};
std::atomic<bool> quitting{false};
} // namespace sim

void* sim::map_segment(uintptr_t seg) {
  if (seg == 0)
    return nullptr;
  if (seg == 0xB800)
    return dummy_screen;
  return (void*)seg;
}

int _fstrcmp(const volatile char* x, const volatile char* y) {
  return strcmp(const_cast<const char*>(x), const_cast<const char*>(y));
}

size_t _fstrlen(const volatile char* s) {
  return strlen(const_cast<const char*>(s));
}

int _fmemcmp(const volatile void* x, const volatile void* y, size_t size) {
  return memcmp(const_cast<const void*>(x), const_cast<const void*>(y), size);
}

volatile void* _fmemcpy(volatile void* dest, const volatile void* src,
                        size_t size) {
  return memcpy(const_cast<void*>(dest), const_cast<const void*>(src), size);
}
