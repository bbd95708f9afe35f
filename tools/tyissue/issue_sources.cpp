/*
 * Turns an issue's folder into a table of archive names, each with the file it is to be made from.
 * The steps feed one another: read_issue_file finds the generator's folder, list_issue leaves that
 * folder out of its walk, run_generator fills BUILD/art, and gather_sources sorts both sets of
 * files into products and candidates. add_used then promotes the candidates whose names the issue
 * uses, and unused_files reports what is left over. Faults in the editor's files collect in one
 * build_messages and the steps go on or return early; a folder that cannot be made or renamed
 * throws tool_error instead.
 */
#include "tyissue/issue_sources.h"

#include <cerrno>
#include <cstring>
#include <iterator>
#include <sstream>
#include <toml++/toml.h>

#include "common/toml_guard.h"
#include "common/tool_cli.h"
#include "common/tool_process.h"
#include "common/tool_text.h"
#include "menu_config.h"
#include "picture/formats.h"
#include "picture/import.h"
#include "tyissue/issue_cache.h"

namespace tyissue_tool {

using tool_cli::tool_error;
using tool_fs::ends_with;
using tool_fs::is_dir;
using tool_fs::is_file;
using tool_fs::join;
using tool_fs::parent_of;
using tool_fs::real_or_empty;
using tool_fs::strip_extension;
using tool_fs::text_of;

namespace aux_issue_sources {

// The list of pictures with transparent cells, in the issue's folder and
// in the generator's output.
const char c_transparent_list[] = "transparent.txt";
const char c_issue_file[] = "issue.toml";

// The comparison is on the lower-cased extension with its dot put back, so LOGO.ANS is looked up
// as ".ans".
bool is_picture_source(const std::string& rel) {
  const std::string ext = "." + tool_picture::lower_extension(rel);
  for (const std::string& e : tool_picture::source_extensions())
    if (ext == e)
      return true;
  return false;
}

// One name per line, matched later against paths relative to the list's own folder. A missing file
// gives an empty set, the same as an empty list.
std::set<std::string> read_list(const std::string& path) {
  std::set<std::string> out;
  if (!is_file(path))
    return out;
  std::istringstream in(text_of(tool_io::read_file(path)));
  for (std::string line; std::getline(in, line);) {
    // Trailing spaces and the carriage return of a CRLF file would otherwise become part of the
    // name and match no file: "logo.ans \r" is kept as "logo.ans". Leading spaces stay, and a #
    // counts as a comment only as the first character.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (!line.empty() && line[0] != '#')
      out.insert(line);
  }
  return out;
}

// The generator's pictures, each with its source in BUILD/art.
void gather_generated(const std::string& art, issue_sources* out) {
  const std::set<std::string> transparent =
      read_list(art + "/" + c_transparent_list);
  for (const std::string& rel : tool_fs::files_below(art)) {
    // The list lies among the generator's pictures, so it is left out by name, whatever the
    // picture table says of its extension.
    if (!is_picture_source(rel) || rel == c_transparent_list)
      continue;
    product p;
    // m_rel stays empty, because a generated picture is no file of the issue's folder;
    // unused_files relies on that.
    p.m_source = art + "/" + rel;
    p.m_path = p.m_source;
    p.m_transparent = transparent.count(rel) != 0;
    // Sources are appended under the archive name, not overwritten, so that add_used can see a
    // clash: title.ans and title.xbin both land under title.tbm.
    out->m_candidates[strip_extension(rel) + ".tbm"].push_back(std::move(p));
  }
}

// The issue's own list of pictures with clear cells, when it has one.
std::set<std::string> read_transparent_list(const issue_paths& at,
                                            const issue_tree& tree,
                                            issue_sources* out,
                                            build_messages* m) {
  // A file read by its name that is a FIFO or a device is never opened.
  for (const auto& [rel, kind] : tree.m_special) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so base is then the whole name.
    const std::string base = rel.substr(rel.rfind('/') + 1);
    const bool in_section = rel.find('/') != std::string::npos;
    if (rel == c_transparent_list)
      m->error(at.shown(rel),
               "is " + kind +
                   ", not a list of pictures; make it a regular file");
    else if (rel == c_issue_file ||
             (in_section && (base == "section.toml" || base == "theme.toml")))
      m->error(at.shown(rel), "is " + kind +
                                  ", not a file; make it a regular "
                                  "file or remove it");
  }
  for (const std::string& f : tree.m_files)
    if (f == c_transparent_list) {
      // Counted as read, so that unused_files does not list it.
      out->m_read.insert(f);
      return read_list(join(at.m_src, f));
    }
  return {};
}

// Every control character but the line break escaped.
std::string escaped_lines(const std::string& s) {
  // Each piece between line breaks is escaped by itself and the break put back, so "one\ntwo"
  // keeps its two lines. The return adds what follows the last break, or the whole text when there
  // is none.
  std::string out;
  size_t from = 0;
  for (size_t nl; (nl = s.find('\n', from)) != std::string::npos; from = nl + 1)
    out += tool_text::escaped_controls(s.substr(from, nl - from)) + "\n";
  return out + tool_text::escaped_controls(s.substr(from));
}

// Only the place is escaped here, its line breaks included; the message must come escaped already,
// since the callers let it keep its line breaks.
void add_shown(build_messages* m, bool error, const std::string& where,
               const std::string& message) {
  (error ? m->m_errors : m->m_warnings)
      .push_back(tool_text::escaped_controls(where) +
                 (error ? ": error: " : ": warning: ") + message);
}

} // namespace aux_issue_sources

using namespace aux_issue_sources;

std::string first_picture_extension() {
  return tool_picture::source_extensions()[0];
}

std::string other_picture_extensions() {
  const std::vector<std::string> e = tool_picture::source_extensions();
  std::string s = "(or ";
  // Starts at 1 to leave out the first extension, which first_picture_extension gives; the comma
  // goes before each one after the second element's own.
  for (size_t i = 1; i < e.size(); i++)
    s += std::string(i > 1 ? ", " : "") + e[i];
  return s + ")";
}

void build_messages::error(const std::string& where,
                           const std::string& message) {
  add_shown(this, true, where, escaped_lines(message));
}

void build_messages::warning(const std::string& where,
                             const std::string& message) {
  add_shown(this, false, where, escaped_lines(message));
}

void build_messages::add(const tool_cli::diagnostics& findings) {
  // The name is escaped before it is formatted into the line, because escaped_lines alone would
  // let a line break within the name through.
  const std::string file = tool_text::escaped_controls(findings.m_file);
  for (const tool_cli::diagnostic& d : findings.m_items)
    (d.m_error ? m_errors : m_warnings)
        .push_back(escaped_lines(tool_cli::format_diagnostic(file, d)));
}

// Faults are reported to m, and what was read so far is returned with the defaults for the rest. A
// folder without issue.toml is no fault: it gives no generator, no music and the default timeout.
issue_file read_issue_file(const std::string& src, build_messages* m) {
  issue_file out;
  const std::string path = join(src, c_issue_file);
  if (!is_file(path))
    return out;
  bytes_t bytes;
  std::string why;
  if (!tool_io::try_read_file(path, tool_toml::c_toml_size_max, &bytes, &why)) {
    m->error(path, why);
    return out;
  }
  const std::string text = text_of(bytes);
  tool_toml::toml_fault fault;
  if (!tool_toml::try_check_toml_source(text, &fault)) {
    m->error(path + (fault.m_line ? ":" + std::to_string(fault.m_line) : ""),
             fault.m_message);
    return out;
  }
  toml::table top;
  try {
    top = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    m->error(path + ":" + std::to_string(e.source().begin.line),
             tool_toml::parse_error_message(text, int(e.source().begin.line),
                                            int(e.source().begin.column),
                                            std::string(e.description())));
    return out;
  }
  for (const auto& [key, value] : top) {
    const std::string k(key.str());
    const std::string at =
        path + ":" + std::to_string(value.source().begin.line);
    // What publish shows of the issue: its own reading checks them.
    if (k == "number" || k == "date" || k == "description")
      continue;
    if (k == "music") {
      if (value.is_string() && !value.value<std::string>()->empty())
        out.m_music = *value.value<std::string>();
      else
        m->error(at, "music is the module's file name, relative to the "
                     "issue's folder or the generator's output, such as "
                     "\"music.mod\"");
      continue;
    }
    if (k == "generator_timeout") {
      const std::optional<int64_t> v = value.value<int64_t>();
      // The library's value() also converts, turning 600.0 into 600, so the type is tested as
      // well. The range test comes before the cast to unsigned, and a refused value leaves the
      // default timeout standing.
      if (!value.is_integer() || !v || *v < 1 || *v > 86400)
        m->error(at, "generator_timeout is the seconds the generator may run, "
                     "from 1 to 86400");
      else
        out.m_generator_timeout_s = (unsigned)*v;
      continue;
    }
    if (k != "generator" && k != "generator_inputs") {
      m->error(at, "unknown key '" + k +
                       "' (issue.toml knows 'generator', 'generator_inputs', "
                       "'generator_timeout', 'music', 'number', 'date' and "
                       "'description')");
      continue;
    }
    const toml::array* a = value.as_array();
    // An empty command could not be run and is refused, while an empty list of inputs is allowed.
    // When the value is no array, ok is false from the start and the loop never touches the null
    // pointer.
    bool ok = a && (!a->empty() || k == "generator_inputs");
    for (size_t i = 0; ok && i < a->size(); i++)
      ok = a->get(i)->is_string();
    if (!ok) {
      m->error(at,
               k == "generator"
                   ? "generator is a command as an array of strings, such as "
                     "[\"python3\", \"art/make_art.py\"]"
                   : "generator_inputs is an array of file names, relative "
                     "to the issue's folder");
      continue;
    }
    std::vector<std::string>& to =
        k == "generator" ? out.m_generator : out.m_generator_inputs;
    for (size_t i = 0; i < a->size(); i++)
      to.push_back(a->get(i)->value<std::string>().value_or(""));
  }
  // The generator's folder is the first argument naming a file of the
  // issue's folder: what it reads, and not the issue's sources.
  for (const std::string& arg : out.m_generator)
    if (is_file(join(src, arg))) {
      // With the command ["python3", "art/make_art.py"], python3 is normally no file of the
      // issue's folder, so the second argument decides and the folder is "art". If no argument
      // names such a file, the folder stays empty and list_issue skips nothing for the generator.
      out.m_generator_dir = parent_of(arg);
      break;
    }
  return out;
}

issue_tree list_issue(const issue_paths& at, const issue_file& issue,
                      build_messages* m) {
  // The default build folder is never a source, whichever one is used.
  std::set<std::string> skip = {real_or_empty(at.m_build),
                                real_or_empty(at.m_default_build)};
  if (!issue.m_generator_dir.empty())
    skip.insert(real_or_empty(join(at.m_src, issue.m_generator_dir)));
  // A folder that does not exist yet has no real path and went in as "", which names no folder to
  // skip.
  skip.erase("");
  tool_fs::tree_listing listing = tool_fs::list_tree(at.m_src, skip);
  for (const auto& [rel, to] : listing.m_outside)
    m->error(at.shown(rel),
             "is a link leading outside the issue's folder (to " + to +
                 "); a build reads only the issue's own files");
  for (const auto& [rel, first] : listing.m_loops)
    m->warning(at.shown(rel), "is a link to the folder " +
                                  (first == "." ? at.m_src : at.shown(first)) +
                                  ", walked already; it is not walked again");
  issue_tree tree;
  tree.m_files = std::move(listing.m_files);
  tree.m_special = std::move(listing.m_special);
  return tree;
}

// Returns without running when the command is empty or BUILD/art is up to date. The key is made
// from the cache version, the command and the inputs; the stamp file holds the key of the last run
// that succeeded.
void run_generator(const issue_paths& at, const issue_file& issue,
                   const issue_tree& tree, const generator_run& how,
                   build_messages* m) {
  if (issue.m_generator.empty())
    return;
  const std::string& src = at.m_src;
  key_maker k;
  k.add(c_cache_version);
  for (const std::string& a : issue.m_generator)
    k.add(a);
  // What it reads: its own folder, the issue's TOML sources (the names and
  // colours of the sections, say) and the files issue.toml names.
  std::vector<std::string> inputs;
  if (!issue.m_generator_dir.empty())
    for (const std::string& f :
         tool_fs::files_below(join(src, issue.m_generator_dir)))
      inputs.push_back(join(issue.m_generator_dir, f));
  for (const std::string& f : tree.m_files)
    if (ends_with(f, ".toml"))
      inputs.push_back(f);
  inputs.insert(inputs.end(), issue.m_generator_inputs.begin(),
                issue.m_generator_inputs.end());
  for (const std::string& f : inputs) {
    bytes_t bytes;
    std::string why;
    if (!tool_io::try_read_file(join(src, f), tool_io::c_input_size_max, &bytes,
                                &why)) {
      // An unreadable input ends the step before any key exists to compare, so the generator is
      // not run and BUILD/art is left as it was.
      m->error(join(src, c_issue_file),
               "the generator's input " + join(src, f) + ": " + why);
      return;
    }
    // The name goes in with the bytes, so renaming an input changes the key even when its contents
    // stay the same.
    k.add(f).add(bytes);
  }
  const std::string key = k.str();
  const std::string out = at.m_build + "/art";
  const std::string stamp = at.m_build + "/cache/art.key";
  // The stamp is written only after a successful run, so its presence also shows that BUILD/art
  // came from a build and may be replaced.
  const bool made_before = is_file(stamp);
  // The folder is tested too: if someone deletes BUILD/art, a matching stamp must not keep the
  // pictures from being drawn again.
  if (is_dir(out) && made_before && text_of(tool_io::read_file(stamp)) == key)
    return;
  std::string command;
  for (const std::string& a : issue.m_generator)
    command += (command.empty() ? "" : " ") + a;
  // Output that is up to date has returned above, so a check that gets here has pictures that are
  // stale or absent, and the message tells which.
  if (!how.m_allowed) {
    m->error(join(src, c_issue_file),
             std::string(is_dir(out) && made_before
                             ? "the generator's pictures in " + out +
                                   " are older than what it reads"
                             : "the generator has not run") +
                 ": check never runs the command '" + command +
                 "'; tyissue build runs it first");
    return;
  }
  // BUILD/art is the generator's alone, replaced by each run; a folder of
  // that name the build did not make is left alone.
  if (tool_fs::exists(out) && !made_before) {
    m->error(out, "is in the way of the generator's pictures and was not made "
                  "by a build; move it away or choose another --build-dir");
    return;
  }
  tool_fs::make_dirs(at.m_build);
  // The generator draws into a new folder beside BUILD/art, so a failed run leaves the earlier
  // pictures whole, and the final rename stays within one parent folder.
  std::string part = out + ".XXXXXX";
  if (!mkdtemp(&part[0]))
    throw tool_error(out,
                     std::string("cannot make the folder: ") + strerror(errno));
  std::vector<std::string> args = issue.m_generator;
  // The command runs with the issue's folder as its working folder, so a relative build path would
  // lead elsewhere; the real path is passed as the last argument.
  args.push_back(real_or_empty(part));
  tool_process::command_limits limits;
  limits.m_seconds_max = issue.m_generator_timeout_s;
  limits.m_stop_fd = how.m_stop_fd;
  const tool_process::process_result run =
      tool_process::run_command(args, src, limits);
  if (!run.succeeded()) {
    const std::string& said = run.m_output;
    std::string tail = said.size() > c_generator_output_shown
                           ? said.substr(said.size() - c_generator_output_shown)
                           : said;
    while (!tail.empty() && tail.back() == '\n')
      tail.pop_back();
    // The output is marked as cut either when the process runner dropped some of it or when it is
    // longer than the tail shown: of 2500 bytes the last 2000 appear, after "(the end)".
    const bool cut =
        run.m_output_dropped || said.size() > c_generator_output_shown;
    m->error(join(src, c_issue_file),
             "the generator '" + command + "' " + run.failure() +
                 (tail.empty() ? ""
                               : std::string("; it said") +
                                     (cut ? " (the end)" : "") + ":\n" + tail));
    // No stamp is written on this path, so the next build tries the generator again.
    tool_fs::remove_tree(part);
    return;
  }
  // rename cannot replace a folder that has files in it, so the old one goes first. Should the
  // build stop between the two calls, the missing folder makes the next build run the generator
  // again.
  tool_fs::remove_tree(out);
  if (rename(part.c_str(), out.c_str()) != 0) {
    // Kept before the clean-up, whose own calls may change errno.
    const int e = errno;
    tool_fs::remove_tree(part);
    throw tool_error(out, std::string("cannot rename: ") + strerror(e));
  }
  tool_fs::make_dirs(at.m_build + "/cache");
  // Written last, and with the key taken before the run: an input saved while the generator was
  // drawing gives another key next time, and so another run.
  tool_io::write_file_atomic(stamp, bytes_t(key.begin(), key.end()));
}

// The first product of a name stays and the later one is refused with an error naming both
// sources. The pointer returned stays valid as more are added, since a std::map does not move its
// elements.
product* add_product(std::map<std::string, product>* products,
                     const std::string& name, product p, build_messages* m) {
  auto it = products->find(name);
  if (it != products->end()) {
    m->error(p.m_source, "gives '" + name + "', which " + it->second.m_source +
                             " gives already; remove one of them");
    return nullptr;
  }
  return &products->emplace(name, std::move(p)).first->second;
}

// Configuration files become products at once, while articles and pictures only become candidates
// for add_used. Run the generator first, because BUILD/art is read here as it stands.
issue_sources gather_sources(const issue_paths& at, const issue_file& issue,
                             const issue_tree& tree, build_messages* m) {
  issue_sources out;
  const std::string& src = at.m_src;
  const std::vector<std::string>& files = tree.m_files;
  if (is_file(join(src, c_issue_file)))
    out.m_read.insert(c_issue_file);

  // Generated pictures first, so that a clash names the source file.
  if (!issue.m_generator.empty() && is_dir(at.m_build + "/art"))
    gather_generated(at.m_build + "/art", &out);
  // What the generator read counts as read.
  if (!issue.m_generator.empty())
    for (const std::string& f : files)
      if (ends_with(f, ".toml"))
        out.m_read.insert(f);
  out.m_read.insert(issue.m_generator_inputs.begin(),
                    issue.m_generator_inputs.end());

  // A section is a folder directly holding section.toml. The added slash makes the whole file name
  // match, so news/mysection.toml does not count, and the test for a slash in rel keeps out a
  // section.toml at the top of the issue.
  std::set<std::string> sections;
  for (const std::string& rel : files)
    if (ends_with("/" + rel, "/section.toml") &&
        rel.find('/') != std::string::npos)
      sections.insert(parent_of(rel));
  for (const char* path : menu_config::c_section_paths) {
    const std::string folder = parent_of(path);
    if (!sections.count(folder))
      m->error(at.shown(folder + "/section.toml"),
               "is missing: the reader's menu opens section '" + folder +
                   "', which needs this file");
  }

  const std::set<std::string> file_set(files.begin(), files.end());
  const std::set<std::string> transparent =
      read_transparent_list(at, tree, &out, m);
  for (const std::string& rel : files) {
    const std::string folder = parent_of(rel);
    // m_kind starts as picture, so the picture branch below need not set it.
    product p;
    p.m_source = at.shown(rel);
    p.m_path = join(src, rel);
    p.m_rel = rel;
    if (rel == "menu.toml") {
      p.m_kind = product::config;
      add_product(&out.m_products, menu_config::c_menu_config_name,
                  std::move(p), m);
    } else if (sections.count(folder) && ends_with(rel, "/section.toml")) {
      p.m_kind = product::config;
      add_product(&out.m_products, folder + "/submenu.cfg", std::move(p), m);
    } else if (sections.count(folder) && ends_with(rel, ".md")) {
      // Only Markdown directly in a section's folder is an article; a .md file at the top of the
      // issue, or in a subfolder without its own section.toml, falls through and shows up in
      // unused_files.
      p.m_kind = product::article;
      const std::string theme = folder + "/theme.toml";
      if (file_set.count(theme))
        p.m_theme = join(src, theme);
      out.m_candidates[strip_extension(rel) + ".tbm"].push_back(std::move(p));
    } else if (is_picture_source(rel) && rel != c_transparent_list) {
      p.m_transparent = transparent.count(rel) != 0;
      out.m_candidates[strip_extension(rel) + ".tbm"].push_back(std::move(p));
    }
  }
  // A used name whose source is no regular file: say so rather than
  // report it made by no source.
  for (const auto& [rel, kind] : tree.m_special)
    if (ends_with(rel, ".md") || is_picture_source(rel))
      out.m_special[strip_extension(rel) + ".tbm"] = {at.shown(rel), kind};
  return out;
}

void add_used(issue_sources* s, const std::set<std::string>& names,
              build_messages* m) {
  for (const std::string& name : names) {
    const auto special = s->m_special.find(name);
    if (special != s->m_special.end())
      m->error(special->second.first, "is " + special->second.second +
                                          ", not a file; the issue uses '" +
                                          name + "', which it would give");
    auto c = s->m_candidates.find(name);
    // The second test also makes it possible to pass the same name again: its candidate was moved
    // into m_products the first time and must not be used twice.
    if (c == s->m_candidates.end() || s->m_products.count(name))
      continue;
    std::vector<product>& sources = c->second;
    // A picture beside the article of its own name is the article's to
    // embed (lettering.xb in lettering.md), not a second source of it.
    if (sources.size() == 2 && sources[0].m_kind != sources[1].m_kind &&
        (sources[0].m_kind == product::article ||
         sources[1].m_kind == product::article)) {
      // The article is brought to the front whichever came first, so that dropping the last
      // element removes the picture. This holds for exactly two sources; with three, the clashes
      // are reported below.
      if (sources[1].m_kind == product::article)
        std::swap(sources[0], sources[1]);
      sources.pop_back();
    }
    for (size_t i = 1; i < sources.size(); i++)
      m->error(sources[i].m_source, "gives '" + name + "', which " +
                                        sources[0].m_source +
                                        " gives already; remove one of them");
    // The first source stands, so that the clash is the one error.
    if (special == s->m_special.end())
      s->m_products.emplace(name, std::move(sources[0]));
  }
}

// An article's m_embedded must be filled before this runs, or the files it embeds are listed as
// unused.
std::vector<std::string> unused_files(const issue_tree& tree,
                                      const issue_sources& s,
                                      const issue_paths& at) {
  std::set<std::string> used = s.m_read;
  for (const auto& [name, p] : s.m_products) {
    // A generated picture adds "" here, which equals no file name in the tree.
    used.insert(p.m_rel);
    used.insert(p.m_embedded.begin(), p.m_embedded.end());
    if (!p.m_theme.empty())
      used.insert(source_relative(at.m_src, p.m_theme));
  }
  std::vector<std::string> out;
  for (const std::string& f : tree.m_files)
    if (!used.count(f))
      out.push_back(f);
  for (const auto& [rel, kind] : tree.m_special)
    if (!used.count(rel))
      out.push_back(rel);
  return out;
}

// Works on the text of the path alone and does not look at the disk or follow links. With src
// "issue", "issue/news/../art/./a.ans" loses its prefix, news is dropped by the "..", and the
// result is "art/a.ans".
std::string source_relative(const std::string& src, const std::string& path) {
  std::string rel = path;
  if (src.empty() || src == ".") {
    if (!path.empty() && path[0] == '/')
      return "";
  } else {
    // The closing slash keeps a neighbour such as "issue2/a.md" from passing as a file of "issue".
    const std::string prefix = src.back() == '/' ? src : src + "/";
    if (path.compare(0, prefix.size(), prefix) != 0)
      return "";
    rel = path.substr(prefix.size());
  }
  // "a/./b" and "a/../b" are resolved as the typesetter reads them.
  std::vector<std::string> parts;
  std::stringstream whole(rel);
  for (std::string part; std::getline(whole, part, '/');) {
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      // A ".." with nothing left to drop climbs out of the issue's folder, even if later parts
      // would lead back in, so the path counts as outside.
      if (parts.empty())
        return "";
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string& p : parts)
    out += (out.empty() ? "" : "/") + p;
  return out;
}

} // namespace tyissue_tool
