// A TOML source compiled as `tycfg compile` compiles it: parsed, checked by
// the rules that need no archive, and encoded when nothing is wrong. The
// command line and an issue's build both call it.
#pragma once

#include <string>

#include "tycfg/cfg_model.h"
#include "tycfg/cfg_toml_read.h"

namespace tycfg_tool {

struct compile_result {
  source m_source; // as far as it was read
  bytes_t m_bytes; // the configuration file; empty when there are errors
  report m_report; // every finding, against the file as shown
  bool ok() const { return !m_report.has_errors(); }
};

// An issue's build gives the lookup, so that a section lists its articles
// by the titles and bylines of their front matter.
compile_result compile_toml(const std::string& text, const std::string& shown,
                            const article_lookup& lookup = {});

} // namespace tycfg_tool
