// A TOML source compiled as `tycfg compile` compiles it: parsed, checked by
// the rules that need no archive, and encoded when nothing is wrong. The
// command line and an issue's build both call it.
#pragma once

#include <string>

#include "tycfg/cfg_model.h"

namespace tycfg_tool {

struct compile_result {
  source m_source; // as far as it was read
  bytes_t m_bytes; // the configuration file; empty when there are errors
  report m_report; // every finding, against the file as shown
  bool ok() const { return !m_report.has_errors(); }
};

compile_result compile_toml(const std::string& text, const std::string& shown);

} // namespace tycfg_tool
