// Base facilities shared by every module: the 16-bit size types, the
// assertions that stay active in every build, min/max/clamp and the
// fatal-error path.
#pragma once

#include <cstdint>

typedef uint16_t segsize_t;
typedef int16_t segdiff_t;

#define SEGSIZE_MAX ((segsize_t)65535)
#define SEGSIZE_INVALID ((segsize_t)65535)
#define SEGDIFF_MAX ((segdiff_t)32767)

// The program logic was written for a segmented target; on the host a far
// pointer is an ordinary pointer.
#ifndef __far
#define __far
#endif

// Largest values of the signed 16- and 8-bit types, spelled so that the
// margin assertion's text reads as the checked expression.
#define TESSEL_INT16_MAX (32767)
#define TESSEL_INT8_MAX (127)

// Reports the failed check and aborts the process. Never returns.
[[noreturn]] void tessel_assert_failed(const char* expr, const char* file,
                                       unsigned line, const char* function);

// A check that is never compiled out: on failure it reports the expression
// text, the source file, the line and the function, then aborts.
#define tessel_assert(expr)                                                    \
  ((expr) ? (void)0 : tessel_assert_failed(#expr, __FILE__, __LINE__, __func__))

// The margin assertion: v lies within a quarter of its type's range
// (-8191 ... 8191 for 16-bit values, -31 ... 31 for 8-bit counters).
#define assert_margin(v, type_max)                                             \
  tessel_assert(((v) >= -((type_max) / 4)) && ((v) <= (type_max) / 4))
#define assert_margin16(v) assert_margin(v, TESSEL_INT16_MAX)
#define assert_margin8(v) assert_margin(v, TESSEL_INT8_MAX)

template <typename T> inline T min(T a, T b) { return a < b ? a : b; }
template <typename T> inline T max(T a, T b) { return b < a ? a : b; }

template <typename T> inline T clamp(T x, T lower, T upper) {
  tessel_assert(lower <= upper);
  return max(min(x, upper), lower);
}

// Leaves the display in a state where a fatal message can be read. The host
// window always shows the text screen, so there is nothing to do here.
inline void failsafe_textmode() {}

// The fatal run-time error path: failsafe_textmode, then "fatal error: ",
// the message and "\r\n" on standard error, then an abnormal stop.
[[noreturn]] void fatal_error(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
