// tycfg compile on arbitrary TOML text. A source it accepts must encode to
// a file that the reader's functions read back to the same model, and its
// decompiled text must compile to the same bytes again.
#include <cstdint>
#include <string>

#include "tycfg/cfg_source.h"

namespace {

void require(bool ok) {
  if (!ok)
    __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tycfg_tool::report r;
  r.m_file = "fuzz.toml";
  tycfg_tool::source s;
  if (!tycfg_tool::try_parse_toml(std::string((const char*)data, size), &s, &r))
    return 0;
  tycfg_tool::lint(s, &r);
  if (r.has_errors())
    return 0;
  const tycfg_tool::bytes_t bytes = tycfg_tool::encode(s);
  tycfg_tool::source decoded;
  require(tycfg_tool::try_decode(bytes, &decoded, &r));
  require(decoded.kind == s.kind);
  std::string text;
  require(tycfg_tool::try_write_toml(decoded, &text, &r));
  tycfg_tool::source again;
  require(tycfg_tool::try_parse_toml(text, &again, &r));
  require(tycfg_tool::encode(again) == bytes);
  return 0;
}
