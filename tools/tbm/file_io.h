// The tools' shared file reading and safe writing, in tbm's error style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tbm_tool {

// Throw tool_error with the reason. Inputs are capped at
// tool_io::c_input_size_max.
std::vector<uint8_t> read_file(const std::string& path);
void write_file_atomic(const std::string& path,
                       const std::vector<uint8_t>& bytes);

} // namespace tbm_tool
