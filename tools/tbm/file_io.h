// Whole-file reading, and writing that never leaves a half-written file:
// a temporary file in the same folder, renamed over the target at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tbm_tool {

// Art files are small; anything larger is refused before it is read.
const size_t c_input_size_max = size_t(64) << 20;

// Throw tool_error with the system's reason.
std::vector<uint8_t> read_file(const std::string& path);
void write_file_atomic(const std::string& path,
                       const std::vector<uint8_t>& bytes);

} // namespace tbm_tool
