#include "built_issue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "picture/import.h"
#include "tyar.h"
#include "tyar/tyar_archive.h"

namespace built_issue {

std::string one_line(const std::string& text) {
  std::string out;
  std::istringstream words(text);
  for (std::string w; words >> w;)
    out += (out.empty() ? "" : " ") + w;
  return out;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<uint8_t> archive_resource(const std::vector<uint8_t>& archive,
                                      const std::string& name) {
  tyar::layout a;
  EXPECT_EQ(tyar_tool::check_loadable(archive, &a), "");
  uint16_t index = tyar::empty_bin;
  EXPECT_EQ(tyar::find(a, name.c_str(), &index), tyar::fault_none) << name;
  // The index starts as empty_bin, so a lookup that stores nothing ends here instead of indexing
  // the table of contents.
  if (index == tyar::empty_bin)
    return {};
  const tyar::toc_entry_t& e = a.toc[index];
  const uint8_t* p = a.block + a.data_offset + e.file_offset;
  return std::vector<uint8_t>(p, p + e.file_size);
}

tool_picture::picture archive_picture(const std::vector<uint8_t>& archive,
                                      const std::string& name) {
  const std::vector<uint8_t> bytes = archive_resource(archive, name);
  // A resource of zero bytes takes this path too, without a failed expectation of its own.
  if (bytes.empty())
    return tool_picture::picture(1, 1);
  return tool_picture::import_picture(name, bytes,
                                      tool_picture::import_options());
}

} // namespace built_issue
