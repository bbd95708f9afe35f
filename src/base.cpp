/*
 * Ends the process on an error: both functions write their message to standard error, flush it and
 * call abort, so exit handlers and static destructors do not run.
 */
#include "base.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void tessel_assert_failed(const char* expr, const char* file, unsigned line,
                          const char* function) {
  fprintf(stderr, "assertion failed: %s, file %s, line %u, function %s\n", expr,
          file, line, function);
  fflush(stderr);
  abort();
}

void fatal_error(const char* format, ...) {
  failsafe_textmode();
  fputs("fatal error: ", stderr);
  va_list args;
  va_start(args, format);
  vfprintf(stderr, format, args);
  va_end(args);
  fputs("\r\n", stderr);
  fflush(stderr);
  abort();
}
