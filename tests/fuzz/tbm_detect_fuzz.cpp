// The whole import path as the tool runs it: the format is picked from
// the content and a name whose extension comes from the first byte: one of
// every picture source's, or none.
#include "picture/formats.h"
#include "tbm_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const std::string& ext : tool_picture::source_extensions())
      n.push_back("a" + ext);
    n.push_back("a");
    return n;
  }();
  const std::string& name = names[data[0] % names.size()];
  std::vector<uint8_t> bytes(data + 1, data + size);
  tbm_fuzz::check_importer(data, size, [&] {
    return tool_picture::import_picture(name, bytes,
                                        tool_picture::import_options());
  });
  return 0;
}
