// Whole-file reading, and writing that never leaves a half-written file:
// a temporary file in the same folder, renamed over the target at the end.
// Shared by the authoring tools so that all of them refuse the same things.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tool_io {

// Every input a tool reads is small (art, configuration, an archive of at
// most 1 MB); anything larger is refused before it is read.
const uint64_t c_input_size_max = uint64_t(64) << 20;

// Reads a regular file of at most limit bytes. A FIFO, device or folder is
// refused at once, without waiting for a writer. On failure *error says
// what went wrong (without the path: the caller names the file).
bool try_read_file(const std::string& path, uint64_t limit,
                   std::vector<uint8_t>* out, std::string* error);

// Replaces path with bytes, or leaves it as it was. A folder, FIFO or
// device at path is refused rather than renamed over. The new file gets
// the usual permissions (0666 less the umask) and is synced before the
// rename.
bool try_write_file_atomic(const std::string& path,
                           const std::vector<uint8_t>& bytes,
                           std::string* error);

// The same for code that reports through exceptions: they throw
// tool_error naming the path. Inputs are capped at limit.
std::vector<uint8_t> read_file(const std::string& path,
                               uint64_t limit = c_input_size_max);
void write_file_atomic(const std::string& path,
                       const std::vector<uint8_t>& bytes);

// Whether both paths name one existing file (the same device and inode).
bool same_file(const std::string& a, const std::string& b);

} // namespace tool_io
