// Tracker modules (MOD, S3M, XM, IT), the music an issue may carry. The
// program logic never plays one: the desktop and web hosts hand it to
// libopenmpt. This is the check that the issue build and both hosts make
// first, on the module's own bytes: its format is one the reader plays and
// every table its header declares lies inside the file, so the library
// only ever sees a plausible module.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tracker_module {

// The archive resource that holds an issue's music, in whichever of the
// formats below; an issue without it is silent.
inline constexpr char c_music_resource[] = "assets/music";

enum format_t { format_none, format_mod, format_s3m, format_xm, format_it };

// The format's usual name ("MOD", "S3M", "XM", "IT"; "none").
const char* format_name(format_t format);

struct check_result {
  format_t m_format = format_none;
  // What is wrong, in words for an editor; null when the module is sound.
  const char* m_problem = nullptr;
  bool ok() const { return m_problem == nullptr; }
};

// Checks size bytes at data without reading outside them. The format is
// set whenever the signature is known, even when a table is out of place.
check_result check(const uint8_t* data, size_t size);

// The title in the module's header, up to size - 1 characters and a NUL
// (empty when the format has none); printable ASCII only.
void title(const uint8_t* data, size_t size, char* out, size_t out_size);

// Where the music lies in a whole issue archive of size bytes: its offset
// and length in the file; false when the archive is unreadable or has none.
bool try_find_music(const uint8_t* archive, size_t size, size_t* out_offset,
                    size_t* out_length);

} // namespace tracker_module
