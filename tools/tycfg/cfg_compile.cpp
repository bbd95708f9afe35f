/*
 * Takes a TOML text through parsing, lint and encoding in that order, gathering the findings in
 * one report; lint needs a successful parse, and encoding an error-free report.
 */
#include "tycfg/cfg_compile.h"

#include "tycfg/cfg_codec.h"
#include "tycfg/cfg_lint.h"
#include "tycfg/cfg_toml_read.h"

namespace tycfg_tool {

compile_result compile_toml(const std::string& text, const std::string& shown,
                            const article_lookup& lookup) {
  compile_result c;
  c.m_report.m_file = shown;
  if (try_parse_toml(text, &c.m_source, &c.m_report, lookup))
    lint(c.m_source, &c.m_report);
  if (c.ok())
    c.m_bytes = encode(c.m_source);
  return c;
}

} // namespace tycfg_tool
