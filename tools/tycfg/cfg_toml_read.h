// Reading a TOML source of a configuration file with toml++.
#pragma once

#include <string>

#include "tycfg/cfg_model.h"

namespace tycfg_tool {

// Parses TOML text; syntax and type errors go to *r with line and column.
bool try_parse_toml(const std::string& text, source* out, report* r);

} // namespace tycfg_tool
