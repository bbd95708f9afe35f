/*
 * Turns the shared file helpers' result of false plus a message into a tool_error exception, so a
 * caller gets either the complete result or the helper's own reason.
 */
#include "file_io.h"

#include "picture.h"
#include "tool_file_io.h"

namespace tbm_tool {

std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!tool_io::try_read_file(path, tool_io::c_input_size_max, &bytes, &error))
    throw tool_error(error);
  return bytes;
}

void write_file_atomic(const std::string& path,
                       const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!tool_io::try_write_file_atomic(path, bytes, &error))
    throw tool_error(error);
}

} // namespace tbm_tool
