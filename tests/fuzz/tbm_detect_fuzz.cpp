// The whole import path as the tool runs it: the format is picked from
// the content and a name whose extension comes from the first byte.
#include "tbm_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  static const char* const names[] = {"a.xb",  "a.ans", "a.bin", "a.txt",
                                      "a.tbm", "a.pcb", "a.adf", "a.idf",
                                      "a.tnd", "a"};
  std::string name = names[data[0] % (sizeof names / sizeof names[0])];
  std::vector<uint8_t> bytes(data + 1, data + size);
  tbm_fuzz::check_importer(data, size, [&] {
    return tool_picture::import_picture(name, bytes,
                                        tool_picture::import_options());
  });
  return 0;
}
