// One article typeset with everything it needs: its theme, the FIGlet font
// the theme names, the hyphenation patterns of its language and the
// pictures it embeds. The command line and an issue's build both call it;
// it says which files it read, so that a cache can be keyed on exactly
// those.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/tool_diagnostic.h"
#include "picture/picture.h"

namespace tyset_tool {

struct article_source {
  // The article as messages name it ("standard input" for a stream).
  std::string m_name;
  // Reads the article's Markdown (of at most c_article_size_max bytes);
  // throws tool_cli::tool_error. Called once, after the theme is read.
  std::function<std::string()> m_read;
  // The folder its pictures are relative to ("" for the working folder),
  // and the folder they must lie inside.
  std::string m_dir, m_root;
  // The theme file; "" for the built-in look.
  std::string m_theme;
  // Characters code page 437 cannot show are set as '?' (--lossy).
  bool m_lossy = false;
};

struct article_result {
  // The picture and its TBM encoding were made: no error anywhere below.
  bool m_ok = false;
  tool_picture::picture m_picture;
  std::vector<uint8_t> m_tbm;
  // The theme's faults, against its lines; nothing is typeset after them.
  tool_cli::diagnostics m_theme_findings;
  // The article's own errors and warnings (m_file is m_name).
  tool_cli::diagnostics m_findings;
  // A file that could not be read or used (the article, the theme, the
  // font, the hyphenation patterns): its one error, with no line.
  tool_cli::diagnostics m_fault;
  // Every file read besides the article, in the order it was read: the
  // theme, the font, the hyphenation patterns, the embedded pictures
  // (including one that could not be read).
  std::vector<std::string> m_inputs;
};

// The folder a file's neighbours are read from: "" for a bare name, "/"
// for a file at the root.
std::string dir_of(const std::string& path);

// Never throws for a fault of the article or of its files: each is in the
// result.
article_result typeset_article(const article_source& source);

} // namespace tyset_tool
