#include "memory.h"

#include <cstring>

// The plain mapping, for programs without the DOS services: every segment
// is a host address. It is weak so that the DOS services' definition,
// which also knows the text screen and the memory blocks, takes its place
// wherever they are linked in.
__attribute__((weak)) void* sim::map_segment(uintptr_t seg) {
  // Without the DOS services there is no text screen to reach.
  tessel_assert(seg != sim::screen_segment);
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
