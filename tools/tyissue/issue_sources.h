// An issue's sources, the first stage of its build: what issue.toml says,
// the pictures its generator draws, and what the issue's folder holds by
// the conventions README describes, each file with the resource it makes.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/tool_diagnostic.h"
#include "common/tool_fs.h"
#include "tycfg/cfg_model.h"

namespace tyissue_tool {

using tool_fs::bytes_t;

// The extensions of picture sources, in the order a missing picture's
// message suggests them.
extern const char* const c_picture_extensions[10];

// "(or .ans, .bin, ...)": the sources a picture could have been drawn in
// besides the first.
std::string other_picture_extensions();

// The errors and warnings of a build, each "FILE[:LINE[:COLUMN]]: error:
// ..." against the editor's own files, in the order the build met them.
struct build_messages {
  std::vector<std::string> m_errors;
  std::vector<std::string> m_warnings;

  void error(const std::string& where, const std::string& message) {
    m_errors.push_back(where + ": error: " + message);
  }
  // Every finding, to the errors or the warnings.
  void add(const tool_cli::diagnostics& findings);
};

// Where one build reads and writes.
struct issue_paths {
  std::string m_src, m_build, m_archive;
  std::string m_default_build; // never a source, whichever build is used
  // A file of the issue's folder as messages name it.
  std::string shown(const std::string& rel) const {
    return tool_fs::join(m_src, rel);
  }
};

// What issue.toml says.
struct issue_file {
  std::vector<std::string> m_generator;        // the command, or empty
  std::vector<std::string> m_generator_inputs; // files it reads besides
  std::string m_generator_dir; // its folder, relative to the issue's
  // The music: a tracker module, relative to the issue's folder or the
  // generator's output; "" for none.
  std::string m_music;
};

// One thing the archive holds, what it is made from, and once made, its
// bytes.
struct product {
  enum kind_t { picture, article, config, music } m_kind = picture;
  std::string m_source; // the file, as the editor's messages name it
  std::string m_path;   // the file, as it is opened
  std::string m_theme;  // an article's theme, or ""
  bool m_transparent = false;
  std::string m_key;
  bytes_t m_bytes;
  bool m_ok = false;
  tycfg_tool::source m_parsed; // a configuration source, for its lines
  // The files of the issue's folder an article embeds, relative to it.
  std::set<std::string> m_embedded;
};

// A picture of the issue's folder: resource m_name from the file m_rel.
struct pending_picture {
  std::string m_name, m_rel;
  product m_product;
};

// The resources to make, by archive name; the issue's own pictures wait
// apart until the articles have said which of them they embed.
struct issue_sources {
  std::map<std::string, product> m_products;
  std::vector<pending_picture> m_pictures;
};

// The issue.toml of the folder, if any; its faults go to *m.
issue_file read_issue_file(const std::string& src, build_messages* m);

// Runs the issue's own art generator (the one process a build starts)
// when what it reads changed since the last run, into BUILD/art.
void run_generator(const issue_paths& at, const issue_file& issue,
                   build_messages* m);

// What the issue's folder and the generator's output hold.
issue_sources gather_sources(const issue_paths& at, const issue_file& issue,
                             build_messages* m);

// Adds a product, refusing a second source of the same resource: the
// product added, or null.
product* add_product(std::map<std::string, product>* products,
                     const std::string& name, product p, build_messages* m);

// A path an article read, relative to the issue's folder with "." and
// ".." resolved as the typesetter reads them; "" when outside it.
std::string source_relative(const std::string& src, const std::string& path);

} // namespace tyissue_tool
