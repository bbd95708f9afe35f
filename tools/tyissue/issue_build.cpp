#include "tyissue/issue_build.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmark-gfm.h>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <toml++/toml.h>

#include "common/toml_guard.h"
#include "common/tool_cli.h"
#include "menu_config.h"
#include "picture/import.h"
#include "picture/render.h"
#include "picture/tbm_codec.h"
#include "picture/transparency.h"
#include "tyar/tyar_archive.h"
#include "tycfg/cfg_check.h"
#include "tycfg/cfg_source.h"
#include "typreview/preview.h"
#include "tyset/tyset_cli.h"

namespace tyissue_tool {

const fixed_picture c_fixed_pictures[13] = {
    {menu_config::c_intro_logo, "the title logo"},
    {menu_config::c_cover, "the cover picture"},
    {menu_config::c_menu_background, "the menu background"},
    {menu_config::c_menu_overlays[0], "the menu overlay of section 0"},
    {menu_config::c_menu_overlays[1], "the menu overlay of section 1"},
    {menu_config::c_menu_overlays[2], "the menu overlay of section 2"},
    {menu_config::c_menu_overlays[3], "the menu overlay of section 3"},
    {menu_config::c_menu_overlays[4], "the menu overlay of section 4"},
    {menu_config::c_menu_overlays[5], "the menu overlay of section 5"},
    {menu_config::c_menu_overlays[6], "the menu overlay of section 6"},
    {menu_config::c_quit_question, "the quit question"},
    {menu_config::c_goodbye, "the goodbye picture"},
    {menu_config::c_outro_logo, "the closing logo"},
};

const char* const c_picture_extensions[10] = {".xb",  ".ans", ".bin", ".txt",
                                              ".asc", ".tbm", ".pcb", ".adf",
                                              ".idf", ".tnd"};

namespace {

using tool_cli::tool_error;

// Bumped whenever what a product is made from or how changes, so that a
// cache of an older tool is never taken for this one's.
const char c_cache_version[] = "tyissue-cache-1";
// The list of pictures with transparent cells, in the issue's folder and
// in the generator's output.
const char c_transparent_list[] = "transparent.txt";
const char c_issue_file[] = "issue.toml";
const char c_transparent_spec[] = "00:00";

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool is_file(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == ".")
    return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

std::string parent_of(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? "" : rel.substr(0, slash);
}

std::string strip_extension(const std::string& rel) {
  const size_t dot = rel.rfind('.');
  const size_t slash = rel.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return rel;
  return rel.substr(0, dot);
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string real_or_empty(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : std::string();
}

void make_dirs(const std::string& dir) {
  if (dir.empty() || is_dir(dir))
    return;
  make_dirs(parent_of(dir));
  if (mkdir(dir.c_str(), 0777) != 0 && !is_dir(dir))
    throw tool_error(dir,
                     std::string("cannot make the folder: ") + strerror(errno));
}

void remove_tree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0)
    return;
  if (S_ISDIR(st.st_mode)) {
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
          remove_tree(path + "/" + n);
      }
      closedir(d);
    }
    rmdir(path.c_str());
  } else {
    unlink(path.c_str());
  }
}

// Every regular file below root, as '/'-separated paths relative to it,
// sorted; folders whose real path is in skip, and hidden names, are left
// out.
void walk(const std::string& root, const std::string& rel,
          const std::set<std::string>& skip, std::vector<std::string>* out) {
  const std::string dir = rel.empty() ? root : root + "/" + rel;
  if (skip.count(real_or_empty(dir)))
    return;
  DIR* d = opendir(dir.c_str());
  if (!d)
    return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.')
      names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string r = rel.empty() ? n : rel + "/" + n;
    const std::string full = root + "/" + r;
    if (is_dir(full))
      walk(root, r, skip, out);
    else if (is_file(full))
      out->push_back(r);
  }
}

// Removes the pictures of screens the tour no longer takes (an article
// taken out, a section renamed), so that the folder shows this issue alone.
void remove_stale_previews(const std::string& dir,
                           const std::vector<std::string>& names) {
  const std::set<std::string> wanted(names.begin(), names.end());
  DIR* d = opendir(dir.c_str());
  if (!d)
    return;
  std::vector<std::string> stale;
  while (dirent* e = readdir(d)) {
    const std::string n = e->d_name;
    const size_t dot = n.rfind(".png");
    if (dot == std::string::npos || dot + 4 != n.size() ||
        n == "contact-sheet.png")
      continue;
    if (!wanted.count(n.substr(0, dot)))
      stale.push_back(n);
  }
  closedir(d);
  for (const std::string& n : stale)
    unlink((dir + "/" + n).c_str());
}

std::string text_of(const bytes_t& b) {
  return std::string(b.begin(), b.end());
}

// A content key: two independent hashes and the length of every part, so
// that parts cannot run into each other.
class key_maker {
public:
  key_maker& add(const std::string& s) {
    m_crc = (uint32_t)tyar_tool::crc32_of(
                reinterpret_cast<const unsigned char*>(s.data()), s.size()) ^
            (m_crc * 0x9E3779B1u);
    m_hash = m_hash * 1099511628211ull ^ std::hash<std::string>()(s);
    m_length = m_length * 31 + s.size();
    return *this;
  }
  key_maker& add(const bytes_t& b) { return add(text_of(b)); }
  std::string str() const {
    return tool_cli::format("%08x%016llx%08x", m_crc,
                            (unsigned long long)m_hash,
                            (unsigned)(m_length & 0xFFFFFFFFu));
  }

private:
  uint32_t m_crc = 0;
  uint64_t m_hash = 0xCBF29CE484222325ull;
  uint64_t m_length = 0;
};

// One thing the archive holds, and what it is made from.
struct product {
  enum kind_t { picture, article, config } m_kind = picture;
  std::string m_source; // the file, as the editor's messages name it
  std::string m_path;   // the file, as it is opened
  std::string m_theme;  // an article's theme, or ""
  bool m_transparent = false;
  std::string m_key;
  bytes_t m_bytes;
  bool m_ok = false;
  tycfg_tool::source m_parsed; // a configuration source, for its lines
};

// The images an article embeds, as paths relative to the issue's folder:
// they are the article's inputs, not pictures of their own.
std::set<std::string> embedded_pictures(const std::string& markdown,
                                        const std::string& folder) {
  std::set<std::string> out;
  cmark_node* doc =
      cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT);
  cmark_iter* it = cmark_iter_new(doc);
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it);
    if (ev != CMARK_EVENT_ENTER || cmark_node_get_type(n) != CMARK_NODE_IMAGE)
      continue;
    const char* url = cmark_node_get_url(n);
    if (!url || !*url || url[0] == '/')
      continue;
    // "a/./b" and "a/../b" are resolved as the typesetter reads them.
    std::vector<std::string> parts;
    std::stringstream whole(join(folder, url));
    for (std::string part; std::getline(whole, part, '/');) {
      if (part.empty() || part == ".")
        continue;
      if (part == "..") {
        if (!parts.empty())
          parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
    std::string rel;
    for (const std::string& p : parts)
      rel += (rel.empty() ? "" : "/") + p;
    out.insert(rel);
  }
  cmark_iter_free(it);
  cmark_node_free(doc);
  return out;
}

// "(or .ans, .bin, ...)": the sources a picture could have been drawn in
// besides the first.
std::string other_picture_extensions() {
  std::string s = "(or ";
  for (size_t i = 1; i < std::size(c_picture_extensions); i++)
    s += std::string(i > 1 ? ", " : "") + c_picture_extensions[i];
  return s + ")";
}

bool is_picture_source(const std::string& rel) {
  const std::string ext = "." + tool_picture::lower_extension(rel);
  for (const char* e : c_picture_extensions)
    if (ext == e)
      return true;
  return false;
}

std::set<std::string> read_list(const std::string& path) {
  std::set<std::string> out;
  if (!is_file(path))
    return out;
  std::istringstream in(text_of(tool_io::read_file(path)));
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
      line.pop_back();
    if (!line.empty() && line[0] != '#')
      out.insert(line);
  }
  return out;
}

class builder {
public:
  builder(const std::string& source_dir, const build_options& options,
          build_report* report)
      : m_src(source_dir), m_build(build_dir_of(source_dir, options)),
        m_archive(archive_of(source_dir, options)), m_options(options),
        m_r(*report) {
    m_r.m_archive = m_archive;
  }

  void run();

private:
  std::string shown(const std::string& rel) const { return join(m_src, rel); }
  void error(const std::string& where, const std::string& message) {
    m_r.m_errors.push_back(where + ": error: " + message);
  }
  void add_report(const tycfg_tool::report& r) {
    std::istringstream lines(r.format());
    for (std::string line; std::getline(lines, line);)
      (line.find(": warning: ") != std::string::npos ? m_r.m_warnings
                                                     : m_r.m_errors)
          .push_back(line);
  }

  void read_issue_file();
  void run_generator();
  void gather();
  void add_product(const std::string& name, product p);
  void make(product* p, const std::string& name);
  void make_picture(product* p);
  void make_article(product* p);
  void make_config(product* p);
  void check(const bytes_t& archive);
  bool section_listed_but_missing(const std::string& name);
  void previews(const std::string& archive_path);
  std::string cache_path(const std::string& key) const {
    return m_build + "/cache/obj/" + key;
  }

  const std::string m_src, m_build, m_archive;
  const build_options& m_options;
  build_report& m_r;
  std::vector<std::string> m_generator;        // the command, or empty
  std::vector<std::string> m_generator_inputs; // files it reads besides
  std::string m_generator_dir;                 // its folder, relative to m_src
  std::map<std::string, product> m_products;   // by archive name
  std::set<std::string> m_used_keys;
};

void builder::read_issue_file() {
  const std::string path = join(m_src, c_issue_file);
  if (!is_file(path))
    return;
  bytes_t bytes;
  std::string why;
  if (!tool_io::try_read_file(path, tool_toml::c_toml_size_max, &bytes, &why)) {
    error(path, why);
    return;
  }
  const std::string text = text_of(bytes);
  tool_toml::toml_fault fault;
  if (!tool_toml::try_check_toml_source(text, &fault)) {
    error(path + (fault.m_line ? ":" + std::to_string(fault.m_line) : ""),
          fault.m_message);
    return;
  }
  toml::table top;
  try {
    top = toml::parse(text, path);
  } catch (const toml::parse_error& e) {
    error(path + ":" + std::to_string(e.source().begin.line),
          tool_toml::parse_error_message(text, int(e.source().begin.line),
                                         int(e.source().begin.column),
                                         std::string(e.description())));
    return;
  }
  for (const auto& [key, value] : top) {
    const std::string k(key.str());
    const std::string at =
        path + ":" + std::to_string(value.source().begin.line);
    if (k != "generator" && k != "generator_inputs") {
      error(at, "unknown key '" + k +
                    "' (issue.toml knows 'generator' and 'generator_inputs')");
      continue;
    }
    const toml::array* a = value.as_array();
    bool ok = a && (!a->empty() || k == "generator_inputs");
    for (size_t i = 0; ok && i < a->size(); i++)
      ok = a->get(i)->is_string();
    if (!ok) {
      error(at, k == "generator"
                    ? "generator is a command as an array of strings, such as "
                      "[\"python3\", \"art/make_art.py\"]"
                    : "generator_inputs is an array of file names, relative "
                      "to the issue's folder");
      continue;
    }
    std::vector<std::string>& to =
        k == "generator" ? m_generator : m_generator_inputs;
    for (size_t i = 0; i < a->size(); i++)
      to.push_back(a->get(i)->value<std::string>().value_or(""));
  }
  // The generator's folder is the first argument naming a file of the
  // issue's folder: what it reads, and not the issue's sources.
  for (const std::string& arg : m_generator)
    if (is_file(join(m_src, arg))) {
      m_generator_dir = parent_of(arg);
      break;
    }
}

// Runs the issue's own art generator (the one process a build starts) when
// its folder changed since the last run, into BUILD/art.
void builder::run_generator() {
  if (m_generator.empty())
    return;
  key_maker k;
  k.add(c_cache_version);
  for (const std::string& a : m_generator)
    k.add(a);
  // What it reads: its own folder, the issue's TOML sources (the names and
  // colours of the sections, say) and the files issue.toml names.
  std::vector<std::string> inputs;
  if (!m_generator_dir.empty()) {
    std::vector<std::string> files;
    walk(join(m_src, m_generator_dir), "", {}, &files);
    for (const std::string& f : files)
      inputs.push_back(join(m_generator_dir, f));
  }
  std::vector<std::string> sources;
  walk(m_src, "",
       {real_or_empty(m_build), real_or_empty(build_dir_of(m_src, {}))},
       &sources);
  for (const std::string& f : sources)
    if (ends_with(f, ".toml"))
      inputs.push_back(f);
  inputs.insert(inputs.end(), m_generator_inputs.begin(),
                m_generator_inputs.end());
  for (const std::string& f : inputs) {
    bytes_t bytes;
    std::string why;
    if (!tool_io::try_read_file(join(m_src, f), tool_io::c_input_size_max,
                                &bytes, &why)) {
      error(join(m_src, c_issue_file),
            "the generator's input " + join(m_src, f) + ": " + why);
      return;
    }
    k.add(f).add(bytes);
  }
  const std::string key = k.str();
  const std::string out = m_build + "/art";
  const std::string stamp = m_build + "/cache/art.key";
  if (is_dir(out) && is_file(stamp) &&
      text_of(tool_io::read_file(stamp)) == key)
    return;
  const std::string part = out + ".part";
  remove_tree(part);
  make_dirs(part);
  const std::string part_abs = real_or_empty(part);
  int fds[2];
  if (pipe(fds) != 0)
    throw tool_error(std::string("cannot run the generator: ") +
                     strerror(errno));
  const pid_t child = fork();
  if (child == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    if (chdir(m_src.c_str()) != 0)
      _exit(127);
    std::vector<std::string> args = m_generator;
    args.push_back(part_abs);
    std::vector<char*> argv;
    for (std::string& a : args)
      argv.push_back(&a[0]);
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string said;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      break;
    said.append(buf, (size_t)n);
  }
  close(fds[0]);
  int status = 0;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::string command;
  for (const std::string& a : m_generator)
    command += (command.empty() ? "" : " ") + a;
  if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string why =
        child < 0 ? "could not start"
        : WIFEXITED(status)
            ? "exited with status " + std::to_string(WEXITSTATUS(status))
            : "was stopped by signal " + std::to_string(WTERMSIG(status));
    std::string tail =
        said.size() > 2000 ? said.substr(said.size() - 2000) : said;
    while (!tail.empty() && tail.back() == '\n')
      tail.pop_back();
    error(join(m_src, c_issue_file),
          "the generator '" + command + "' " + why +
              (tail.empty() ? "" : "; it said:\n" + tail));
    remove_tree(part);
    return;
  }
  remove_tree(out);
  if (rename(part.c_str(), out.c_str()) != 0)
    throw tool_error(out, std::string("cannot rename: ") + strerror(errno));
  make_dirs(m_build + "/cache");
  tool_io::write_file_atomic(stamp, bytes_t(key.begin(), key.end()));
}

void builder::add_product(const std::string& name, product p) {
  auto it = m_products.find(name);
  if (it != m_products.end()) {
    error(p.m_source, "gives '" + name + "', which " + it->second.m_source +
                          " gives already; remove one of them");
    return;
  }
  m_products.emplace(name, std::move(p));
}

// What the issue's folder and the generator's output hold, by the
// conventions README describes.
void builder::gather() {
  // The default build folder is never a source, whichever one is used.
  std::set<std::string> skip = {real_or_empty(m_build),
                                real_or_empty(build_dir_of(m_src, {}))};
  if (!m_generator_dir.empty())
    skip.insert(real_or_empty(join(m_src, m_generator_dir)));
  std::vector<std::string> files;
  walk(m_src, "", skip, &files);

  // Generated pictures first, so that a clash names the source file.
  if (!m_generator.empty() && is_dir(m_build + "/art")) {
    const std::string art = m_build + "/art";
    std::vector<std::string> made;
    walk(art, "", {}, &made);
    const std::set<std::string> transparent =
        read_list(art + "/" + c_transparent_list);
    for (const std::string& rel : made) {
      if (!is_picture_source(rel) || rel == c_transparent_list)
        continue;
      product p;
      p.m_source = art + "/" + rel;
      p.m_path = p.m_source;
      p.m_transparent = transparent.count(rel) != 0;
      add_product(strip_extension(rel) + ".tbm", std::move(p));
    }
  }

  std::set<std::string> sections;
  for (const std::string& rel : files)
    if (ends_with("/" + rel, "/section.toml") &&
        rel.find('/') != std::string::npos)
      sections.insert(parent_of(rel));
  if (!is_file(join(m_src, "menu.toml")))
    error(shown("menu.toml"),
          "is missing: the issue's list of sections (tyissue new makes a "
          "complete issue to start from)");
  for (const char* path : menu_config::c_section_paths) {
    const std::string folder = parent_of(path);
    if (!sections.count(folder))
      error(shown(folder + "/section.toml"),
            "is missing: the reader's menu opens section '" + folder +
                "', which needs this file");
  }

  std::set<std::string> embedded;
  const std::set<std::string> transparent =
      read_list(join(m_src, c_transparent_list));
  for (const std::string& rel : files) {
    const std::string folder = parent_of(rel);
    product p;
    p.m_source = shown(rel);
    p.m_path = join(m_src, rel);
    if (rel == "menu.toml") {
      p.m_kind = product::config;
      add_product(menu_config::c_menu_config_name, std::move(p));
    } else if (sections.count(folder) && ends_with(rel, "/section.toml")) {
      p.m_kind = product::config;
      add_product(folder + "/submenu.cfg", std::move(p));
    } else if (sections.count(folder) && ends_with(rel, ".md")) {
      p.m_kind = product::article;
      const std::string theme = join(m_src, folder + "/theme.toml");
      if (is_file(theme))
        p.m_theme = theme;
      const std::set<std::string> e =
          embedded_pictures(text_of(tool_io::read_file(p.m_path)), folder);
      embedded.insert(e.begin(), e.end());
      add_product(strip_extension(rel) + ".tbm", std::move(p));
    }
  }
  for (const std::string& rel : files) {
    if (!is_picture_source(rel) || rel == c_transparent_list ||
        embedded.count(rel))
      continue;
    product p;
    p.m_source = shown(rel);
    p.m_path = join(m_src, rel);
    p.m_transparent = transparent.count(rel) != 0;
    add_product(strip_extension(rel) + ".tbm", std::move(p));
  }
}

void builder::make_picture(product* p) {
  const bytes_t bytes = tool_io::read_file(p->m_path);
  p->m_key = key_maker()
                 .add(c_cache_version)
                 .add("picture")
                 .add(p->m_transparent ? "transparent" : "")
                 .add(bytes)
                 .str();
  if (is_file(cache_path(p->m_key))) {
    p->m_bytes = tool_io::read_file(cache_path(p->m_key));
    p->m_ok = true;
    return;
  }
  tool_picture::picture pic =
      tool_picture::import_picture(p->m_path, bytes, {});
  if (p->m_transparent)
    tool_picture::make_transparent(
        &pic, tool_picture::parse_transparent_spec(c_transparent_spec));
  p->m_bytes =
      tool_picture::encode_tbm(pic, tool_picture::tbm_layout::smallest);
  p->m_ok = true;
  m_r.m_made++;
  make_dirs(m_build + "/cache/obj");
  tool_io::write_file_atomic(cache_path(p->m_key), p->m_bytes);
}

void builder::make_article(product* p) {
  // The typesetter reads the article, its theme (and the font it names)
  // and the pictures it embeds, which lie in the article's folder: all of
  // that folder but the other articles is the article's key.
  key_maker k;
  k.add(c_cache_version).add("article").add(p->m_path);
  k.add(tool_io::read_file(p->m_path));
  const std::string folder = parent_of(p->m_path);
  std::vector<std::string> files;
  walk(folder.empty() ? "." : folder, "", {real_or_empty(m_build)}, &files);
  for (const std::string& f : files) {
    // The other articles and the section's list are not read.
    if (f.find('/') == std::string::npos &&
        (ends_with(f, ".md") || f == "section.toml"))
      continue;
    k.add(f).add(tool_io::read_file(join(folder, f)));
  }
  p->m_key = k.str();
  if (is_file(cache_path(p->m_key))) {
    p->m_bytes = tool_io::read_file(cache_path(p->m_key));
    p->m_ok = true;
    return;
  }
  std::vector<std::string> args = {"render", p->m_path, "-"};
  if (!p->m_theme.empty())
    args.insert(args.end(), {"--theme", p->m_theme});
  std::istringstream in;
  std::ostringstream out, err;
  const int status = tyset_main(args, in, out, err);
  std::istringstream said(err.str());
  for (std::string line; std::getline(said, line);) {
    if (line.compare(0, 7, "tyset: ") == 0)
      line = line.substr(7);
    const size_t w = line.find(": warning: ");
    if (w != std::string::npos)
      m_r.m_warnings.push_back(line);
    else {
      // "FILE:LINE:COLUMN: message" becomes "...: error: message".
      size_t colon = line.find(": ");
      if (colon != std::string::npos)
        line.insert(colon + 2, "error: ");
      m_r.m_errors.push_back(line);
    }
  }
  if (status != 0)
    return;
  const std::string bytes = out.str();
  p->m_bytes.assign(bytes.begin(), bytes.end());
  p->m_ok = true;
  m_r.m_made++;
  make_dirs(m_build + "/cache/obj");
  tool_io::write_file_atomic(cache_path(p->m_key), p->m_bytes);
}

void builder::make_config(product* p) {
  tycfg_tool::report r;
  r.m_file = p->m_source;
  const bytes_t text = tool_io::read_file(p->m_path);
  if (tycfg_tool::try_parse_toml(text_of(text), &p->m_parsed, &r))
    tycfg_tool::lint(p->m_parsed, &r);
  add_report(r);
  if (r.has_errors())
    return;
  p->m_bytes = tycfg_tool::encode(p->m_parsed);
  p->m_key = key_maker().add("config").add(p->m_bytes).str();
  p->m_ok = true;
}

void builder::make(product* p, const std::string& name) {
  try {
    if (p->m_kind == product::picture)
      make_picture(p);
    else if (p->m_kind == product::article)
      make_article(p);
    else
      make_config(p);
    if (p->m_ok)
      m_used_keys.insert(p->m_key);
  } catch (const tool_error& e) {
    error(e.file().empty() ? p->m_source : e.file(),
          std::string(e.what()) + " (making " + name + ")");
  }
}

// Where a field of a configuration source is, from its parsed source.
tycfg_tool::pos position_of(const tycfg_tool::source& s,
                            const std::string& field) {
  const size_t open = field.find('[');
  const size_t index =
      open == std::string::npos ? 0 : (size_t)atol(field.c_str() + open + 1);
  if (s.kind == tycfg_tool::kind_menu) {
    if (field.compare(0, 9, "sections[") == 0 && index < s.menu.sections.size())
      return s.menu.sections[index].at;
    return {};
  }
  const tycfg_tool::section_source& sec = s.section;
  if (field.compare(0, 9, "articles[") == 0 && index < sec.articles.size())
    return field.find(".picture") != std::string::npos
               ? sec.articles[index].picture_at
               : sec.articles[index].at;
  for (int i = 0; i < 4; i++)
    if (field == std::string("pictures.") + tycfg_tool::c_picture_keys[i])
      return sec.picture_at[i];
  for (int i = 0; i < 3; i++)
    if (field == std::string("placement.") + tycfg_tool::c_offset_keys[i])
      return sec.offset_at[i];
  if (field == "articles")
    return sec.articles_at;
  return {};
}

// A section file the menu lists that no section.toml makes, against the
// menu's line.
bool builder::section_listed_but_missing(const std::string& name) {
  const auto menu = m_products.find(menu_config::c_menu_config_name);
  if (menu == m_products.end() || !menu->second.m_ok)
    return false;
  const auto& sections = menu->second.m_parsed.menu.sections;
  for (size_t i = 0; i < sections.size(); i++)
    if (sections[i].path == name) {
      tycfg_tool::report moved;
      moved.m_file = menu->second.m_source;
      moved.error(sections[i].at, "sections[" + std::to_string(i) + "].path",
                  "'" + name + "' is made by no source: looked for " +
                      shown(parent_of(name) + "/section.toml"));
      add_report(moved);
      return true;
    }
  return false;
}

// The check's findings, moved from the archive's resources to the files
// the editor wrote.
void builder::check(const bytes_t& archive) {
  const std::string shown_archive = m_archive;
  const tycfg_tool::check_result result =
      tycfg_tool::check_archive(archive, shown_archive);
  m_r.m_notes = result.notes;
  for (const tycfg_tool::report& r : result.reports) {
    const std::string prefix = shown_archive + ":";
    if (r.m_file.compare(0, prefix.size(), prefix) != 0) {
      add_report(r);
      continue;
    }
    const std::string name = r.m_file.substr(prefix.size());
    const auto it = m_products.find(name);
    const fixed_picture* fixed = nullptr;
    for (const fixed_picture& f : c_fixed_pictures)
      if (name == f.m_name)
        fixed = &f;
    if (it == m_products.end()) {
      if (fixed) {
        const std::string stem = strip_extension(name);
        error(shown(stem + c_picture_extensions[0]),
              std::string("is missing: ") + fixed->m_what + " '" + name +
                  "', which the reader fetches by this name; draw it as " +
                  stem + c_picture_extensions[0] + " " +
                  other_picture_extensions() + " in " +
                  (m_src == "." ? std::string("the issue's folder") : m_src) +
                  (m_generator.empty()
                       ? ""
                       : ", or have the generator write " + stem + ".xb"));
      } else if (!section_listed_but_missing(name)) {
        add_report(r);
      }
      continue;
    }
    const product& p = it->second;
    tycfg_tool::report moved;
    moved.m_file = p.m_source;
    for (tool_cli::diagnostic d : r.m_items) {
      if (p.m_kind == product::config) {
        const tycfg_tool::pos at = position_of(p.m_parsed, d.m_field);
        d.m_line = at.m_line;
        d.m_column = at.m_column;
      }
      // A picture the section names that nothing makes: say which source
      // would have made it.
      const std::string missing = "' is not in the archive";
      const size_t m = d.m_message.find(missing);
      if (m != std::string::npos && d.m_message[0] == '\'') {
        const std::string wanted = d.m_message.substr(1, m - 1);
        const std::string stem = strip_extension(wanted);
        d.m_message = "'" + wanted + "' is made by no source: looked for " +
                      shown(stem + ".md") + " (an article) or a picture " +
                      shown(stem + c_picture_extensions[0]) + " " +
                      other_picture_extensions();
      }
      moved.m_items.push_back(d);
    }
    add_report(moved);
  }
}

bytes_t read_or_empty(const std::string& path) {
  bytes_t out;
  std::string why;
  if (is_file(path))
    tool_io::try_read_file(path, tool_io::c_input_size_max, &out, &why);
  return out;
}

// The previews of the reader's screens: the whole tour after a first
// build or a change to anything but articles, else only the changed
// articles again; each screen's cells are kept so that only pictures
// whose screens changed are written, and the contact sheet from all.
void builder::previews(const std::string& archive_path) {
  const bytes_t archive = tool_io::read_file(archive_path);
  const std::vector<typreview_tool::event> full =
      typreview_tool::default_tour(archive);
  std::vector<std::string> names;
  for (const auto& e : full)
    if (e.m_kind == typreview_tool::event::shot)
      names.push_back(e.m_name);
  const std::string dir = m_build + "/preview";
  const std::string cells_dir = m_build + "/cache/shots";
  remove_stale_previews(dir, names);
  std::set<std::string> article_pictures;
  for (const auto& s : typreview_tool::sections_of(archive))
    for (const auto& a : s.m_articles)
      article_pictures.insert(a.m_resource);
  bool partial = is_dir(dir) && !m_r.m_changed.empty();
  for (const std::string& n : names)
    partial = partial && is_file(cells_dir + "/" + n);
  for (const std::string& c : m_r.m_changed)
    partial = partial && article_pictures.count(c);
  // The contact sheet's pixels are kept too, so that only the tiles of the
  // screens that changed are drawn again (the same pixels as a whole
  // sheet drawn anew), and the sheet is compressed for speed.
  const auto aspect = tool_picture::pixel_aspect::dos;
  const std::string sheet_png = dir + "/contact-sheet.png";
  const std::string sheet_raw = m_build + "/cache/contact-sheet.rgb";
  tool_picture::rgb_image sheet =
      typreview_tool::empty_contact_sheet(names.size(), aspect);
  const bytes_t kept = partial ? read_or_empty(sheet_raw) : bytes_t();
  const bool sheet_kept = kept.size() == sheet.m_rgb.size();
  partial = partial && sheet_kept;
  if (sheet_kept)
    sheet.m_rgb = kept;
  std::vector<typreview_tool::event> tour;
  if (partial)
    tour = typreview_tool::articles_tour(
        archive,
        std::set<std::string>(m_r.m_changed.begin(), m_r.m_changed.end()));
  else if (m_r.m_changed.empty() && is_dir(dir))
    return; // the same archive: the same screens
  else
    tour = full;
  const std::vector<typreview_tool::shot> shots =
      typreview_tool::run_reader(archive_path, tour);
  make_dirs(dir);
  make_dirs(cells_dir);
  bool any = false;
  for (const auto& s : shots) {
    const bytes_t cells(reinterpret_cast<const uint8_t*>(s.m_cells.data()),
                        reinterpret_cast<const uint8_t*>(s.m_cells.data()) +
                            sizeof s.m_cells);
    const std::string png = dir + "/" + s.m_name + ".png";
    const bool same = read_or_empty(cells_dir + "/" + s.m_name) == cells;
    if (!same || !sheet_kept) {
      const size_t index =
          (size_t)(std::find(names.begin(), names.end(), s.m_name) -
                   names.begin());
      if (index < names.size())
        typreview_tool::put_on_contact_sheet(&sheet, index, s, aspect);
    }
    if (same && is_file(png))
      continue;
    tool_io::write_file_atomic(
        png,
        tool_picture::encode_png(typreview_tool::render_screen(s.m_cells)));
    tool_io::write_file_atomic(cells_dir + "/" + s.m_name, cells);
    m_r.m_previews_written++;
    any = true;
  }
  if (!any && sheet_kept && is_file(sheet_png))
    return;
  tool_io::write_file_atomic(sheet_raw, sheet.m_rgb);
  tool_io::write_file_atomic(sheet_png, tool_picture::encode_png(sheet, true));
  m_r.m_previews_written++;
}

void builder::run() {
  if (!is_dir(m_src)) {
    error(m_src, "is not a folder of issue sources");
    return;
  }
  // Without a sound issue.toml there is no knowing where the pictures
  // come from: every other error would follow from that one.
  read_issue_file();
  if (!m_r.m_errors.empty())
    return;
  run_generator();
  gather();
  for (auto& [name, p] : m_products) {
    make(&p, name);
    (p.m_kind == product::picture   ? m_r.m_pictures
     : p.m_kind == product::article ? m_r.m_articles
                                    : m_r.m_configs)++;
  }

  std::vector<tyar_tool::resource> resources;
  for (const auto& [name, p] : m_products)
    if (p.m_ok)
      resources.push_back({name, p.m_bytes});
  bytes_t archive;
  std::string why;
  if (!tyar_tool::try_build(resources, &archive, &why))
    error(m_archive, "the archive cannot be made: " + why);
  else
    check(archive);

  if (!m_r.m_errors.empty())
    return;

  // What changed since the last good build, by the key of every resource.
  const std::string manifest_path = m_build + "/cache/manifest";
  std::map<std::string, std::string> before;
  {
    std::istringstream in(text_of(read_or_empty(manifest_path)));
    for (std::string name, key; in >> key >> name;)
      before[name] = key;
  }
  std::string manifest;
  for (const auto& [name, p] : m_products) {
    const std::string key =
        key_maker().add(p.m_bytes).str(); // the bytes, whatever made them
    manifest += key + " " + name + "\n";
    auto b = before.find(name);
    if (b == before.end() || b->second != key || !is_file(m_archive))
      m_r.m_changed.push_back(name);
  }
  for (const auto& [name, key] : before)
    if (!m_products.count(name))
      m_r.m_changed.push_back(name);

  const std::string part = m_archive + ".part";
  make_dirs(parent_of(m_archive));
  tool_io::write_file_atomic(part, archive);
  if (m_options.m_previews) {
    try {
      previews(part);
    } catch (const tool_error& e) {
      unlink(part.c_str());
      error(m_archive, std::string("the reader did not get through the "
                                   "issue: ") +
                           e.what());
      return;
    }
  }
  if (rename(part.c_str(), m_archive.c_str()) != 0) {
    const std::string e = strerror(errno);
    unlink(part.c_str());
    error(m_archive, "cannot rename the new archive into place: " + e);
    return;
  }
  make_dirs(m_build + "/cache");
  tool_io::write_file_atomic(manifest_path,
                             bytes_t(manifest.begin(), manifest.end()));
  std::string notes;
  for (const std::string& n : m_r.m_notes)
    notes += n + "\n";
  tool_io::write_file_atomic(m_build + "/check.txt",
                             bytes_t(notes.begin(), notes.end()));
  // The cache keeps what this build used, and nothing older.
  std::vector<std::string> cached;
  walk(m_build + "/cache/obj", "", {}, &cached);
  for (const std::string& c : cached)
    if (!m_used_keys.count(c))
      unlink((m_build + "/cache/obj/" + c).c_str());
  m_r.m_ok = true;
}

} // namespace

std::string build_report::summary() const {
  if (m_ok)
    return tool_cli::format(
        "built %s: %zu pictures, %zu articles, %zu made, %zu changed, %zu "
        "previews written, in %llu ms",
        m_archive.c_str(), m_pictures, m_articles, m_made, m_changed.size(),
        m_previews_written, (unsigned long long)m_ms);
  return tool_cli::format("failed in %llu ms with %zu error%s: %s",
                          (unsigned long long)m_ms, m_errors.size(),
                          m_errors.size() == 1 ? "" : "s",
                          m_errors.empty() ? "" : m_errors[0].c_str());
}

std::string build_dir_of(const std::string& source_dir,
                         const build_options& options) {
  return options.m_build_dir.empty() ? join(source_dir, "build")
                                     : options.m_build_dir;
}

std::string archive_of(const std::string& source_dir,
                       const build_options& options) {
  return options.m_archive.empty()
             ? build_dir_of(source_dir, options) + "/tessel.tya"
             : options.m_archive;
}

build_report build_issue(const std::string& source_dir,
                         const build_options& options) {
  const auto start = std::chrono::steady_clock::now();
  build_report report;
  builder b(source_dir, options, &report);
  try {
    b.run();
  } catch (const tool_error& e) {
    report.m_errors.push_back((e.file().empty() ? source_dir : e.file()) +
                              ": error: " + e.what());
    report.m_ok = false;
  }
  if (!report.m_ok && is_file(report.m_archive))
    report.m_kept_previous = true;
  report.m_ms = (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
  return report;
}

} // namespace tyissue_tool
