// The tools' shared file reading and safe writing, in tbm's error style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture.h"
#include "tool_cli.h"

namespace tbm_tool {

// Throw tool_error with the reason. Inputs are capped at
// tool_io::c_input_size_max.
std::vector<uint8_t> read_file(const std::string& path);
void write_file_atomic(const std::string& path,
                       const std::vector<uint8_t>& bytes);

// Runs body inside a tool's command line: a tool_error becomes the
// skeleton's file_error, against the file *current names at that moment.
template <typename TBody>
void run_reporting_file(const std::string* current, TBody body) {
  try {
    body();
  } catch (const tool_error& e) {
    throw tool_cli::file_error{*current, e.what()};
  }
}

} // namespace tbm_tool
