// Writing a configuration file as TOML source, by hand so that it reads
// well.
#pragma once

#include <string>

#include "tycfg/cfg_model.h"

namespace tycfg_tool {

// The source text that decodes back to the same bytes. Fails (with a
// report) only when an archive name is not UTF-8.
bool try_write_toml(const source& s, std::string* out, report* r);

} // namespace tycfg_tool
