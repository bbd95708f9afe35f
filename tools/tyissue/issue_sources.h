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

// The first of the picture formats' extensions (tool_picture's table),
// which a missing picture's message suggests.
std::string first_picture_extension();

// "(or .xbin, .ans, ...)": the sources a picture could have been drawn in
// besides the first.
std::string other_picture_extensions();

// The errors and warnings of a build, each "FILE[:LINE[:COLUMN]]: error:
// ..." against the editor's own files, in the order the build met them.
struct build_messages {
  std::vector<std::string> m_errors;
  std::vector<std::string> m_warnings;

  // The file's name and the message are shown with their control
  // characters escaped (\x1b), so that no name reaches a terminal as a
  // command; a message keeps its line breaks.
  void error(const std::string& where, const std::string& message);
  void warning(const std::string& where, const std::string& message);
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

// How long a generator may run unless issue.toml says otherwise.
const unsigned c_generator_timeout_default_s = 600;
// The tail of a failed generator's output its error shows.
const size_t c_generator_output_shown = 2000;

// What issue.toml says.
struct issue_file {
  std::vector<std::string> m_generator;        // the command, or empty
  std::vector<std::string> m_generator_inputs; // files it reads besides
  std::string m_generator_dir; // its folder, relative to the issue's
  // The music: a tracker module, relative to the issue's folder or the
  // generator's output; "" for none.
  std::string m_music;
  // The longest it may run before it is stopped (generator_timeout).
  unsigned m_generator_timeout_s = c_generator_timeout_default_s;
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
  std::string m_rel; // the source, relative to the issue's folder, or ""
};

// The files of the issue's folder a build may read, relative to it: the
// build folder and the generator's folder left out, links leading out of
// the folder refused, each real folder walked once.
struct issue_tree {
  std::vector<std::string> m_files;
  std::map<std::string, std::string> m_special; // FIFOs and such, by name
};

// The resources to make, by archive name: the configuration sources at
// once, the others (articles and pictures) only when the issue uses them,
// from the sources that could make each.
struct issue_sources {
  std::map<std::string, product> m_products;
  std::map<std::string, std::vector<product>> m_candidates;
  // Names whose source would be no regular file (a FIFO, say): its name
  // as shown and what it is.
  std::map<std::string, std::pair<std::string, std::string>> m_special;
  // Files of the folder read besides the products' sources (issue.toml,
  // transparent.txt, the generator's inputs), relative to it.
  std::set<std::string> m_read;
};

// The issue.toml of the folder, if any; its faults go to *m.
issue_file read_issue_file(const std::string& src, build_messages* m);

// The walk of the issue's folder; a link leading out of it is an error
// naming the link, a link to a folder walked already a warning.
issue_tree list_issue(const issue_paths& at, const issue_file& issue,
                      build_messages* m);

// How a generator runs: whether at all (a check never runs one: it reads
// what an earlier build's run left), and the descriptor that stops it.
struct generator_run {
  bool m_allowed = true;
  int m_stop_fd = -1;
};

// Runs the issue's own art generator (the one process a build starts)
// when what it reads changed since the last run, into BUILD/art.
void run_generator(const issue_paths& at, const issue_file& issue,
                   const issue_tree& tree, const generator_run& run,
                   build_messages* m);

// What the issue's folder and the generator's output hold.
issue_sources gather_sources(const issue_paths& at, const issue_file& issue,
                             const issue_tree& tree, build_messages* m);

// Adds the product of each name the issue uses (a fixed picture, a
// picture or article a section names) from its one source; a name with
// no source is left for the archive's check to report.
void add_used(issue_sources* s, const std::set<std::string>& names,
              build_messages* m);

// The files of the tree no product and nothing else of the build read.
std::vector<std::string> unused_files(const issue_tree& tree,
                                      const issue_sources& s,
                                      const issue_paths& at);

// Adds a product, refusing a second source of the same resource: the
// product added, or null.
product* add_product(std::map<std::string, product>* products,
                     const std::string& name, product p, build_messages* m);

// A path an article read, relative to the issue's folder with "." and
// ".." resolved as the typesetter reads them; "" when outside it.
std::string source_relative(const std::string& src, const std::string& path);

} // namespace tyissue_tool
