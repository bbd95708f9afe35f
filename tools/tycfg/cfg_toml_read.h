// Reading a TOML source of a configuration file with toml++.
#pragma once

#include <functional>
#include <string>

#include "tycfg/cfg_model.h"

namespace tycfg_tool {

// What an article says of itself in its front matter, UTF-8; "" for what
// it does not say.
struct article_facts {
  std::string m_title, m_byline;
};

// The facts of the article a section's entry lists, by the entry's picture
// and file (archive names); false when no article makes that picture.
typedef std::function<bool(const std::string& picture, const std::string& file,
                           article_facts* out)>
    article_lookup;

// Parses TOML text; syntax and type errors go to *r with line and column.
// With a lookup, an article entry without a title or byline takes the
// article's own; the entry's value, where given, wins.
bool try_parse_toml(const std::string& text, source* out, report* r,
                    const article_lookup& lookup = {});

} // namespace tycfg_tool
