#include "tyissue/issue_build.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <sstream>

#include "common/tool_cli.h"
#include "menu_config.h"
#include "tyar/tyar_archive.h"
#include "tycfg/cfg_check.h"
#include "tyissue/issue_cache.h"
#include "tyissue/issue_previews.h"
#include "tyissue/issue_products.h"
#include "tyissue/issue_report.h"

namespace tyissue_tool {

namespace {

using tool_cli::tool_error;
using tool_fs::is_file;
using tool_fs::make_dirs;
using tool_fs::parent_of;
using tool_fs::strip_extension;
using tool_fs::text_of;

issue_paths paths_of(const std::string& source_dir,
                     const build_options& options) {
  issue_paths at;
  at.m_src = source_dir;
  at.m_build = build_dir_of(source_dir, options);
  at.m_archive = archive_of(source_dir, options);
  at.m_default_build = build_dir_of(source_dir, {});
  return at;
}

// Where a field of a configuration source is, from its parsed source.
tycfg_tool::pos position_of(const tycfg_tool::source& s,
                            const std::string& field) {
  // The index is read from the field's name: in "sections[2].path" the bracket is at 8 and atol
  // reads "2].path" as 2. An index past the end, or a field that matches nothing, gives a default
  // position.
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

// The products by archive name, and where the build reads and writes.
struct build_state {
  const issue_paths& at;
  const std::map<std::string, product>& products;
  const issue_file& issue;
  // Names whose source was refused already (a FIFO), so that "made by no
  // source" does not follow.
  std::set<std::string> m_refused;
};

// A section file the menu lists that no section.toml makes, against the
// menu's line.
bool section_listed_but_missing(const build_state& s, const std::string& name,
                                build_messages* m) {
  const auto menu = s.products.find(menu_config::c_menu_config_name);
  if (menu == s.products.end() || !menu->second.m_ok)
    return false;
  const auto& sections = menu->second.m_parsed.menu.sections;
  for (size_t i = 0; i < sections.size(); i++)
    if (sections[i].path == name) {
      tycfg_tool::report moved;
      moved.m_file = menu->second.m_source;
      moved.error(sections[i].at, "sections[" + std::to_string(i) + "].path",
                  "'" + name + "' is made by no source: looked for " +
                      s.at.shown(parent_of(name) + "/section.toml"));
      m->add(moved);
      return true;
    }
  return false;
}

// A fixed picture the issue does not draw.
void fixed_picture_missing(const build_state& s,
                           const menu_config::fixed_picture& fixed,
                           build_messages* m) {
  const std::string name = fixed.name;
  const std::string stem = strip_extension(name);
  const std::string& src = s.at.m_src;
  m->error(s.at.shown(stem + first_picture_extension()),
           std::string("is missing: ") + fixed.role + " '" + name +
               "', which the reader fetches by this name; draw it as " + stem +
               first_picture_extension() + " " + other_picture_extensions() +
               " in " + (src == "." ? std::string("the issue's folder") : src) +
               (s.issue.m_generator.empty()
                    ? ""
                    : ", or have the generator write " + stem + ".xb"));
}

// The check's findings, moved from the archive's resources to the files
// the editor wrote.
void check(const build_state& s, const bytes_t& archive, build_report* m) {
  const tycfg_tool::check_result result =
      tycfg_tool::check_archive(archive, s.at.m_archive);
  m->m_notes = editor_notes(result);
  // A resource whose source failed was reported with its cause; what the
  // check finds missing for it follows from that one.
  const auto failed = [&](const std::string& name) {
    const auto it = s.products.find(name);
    return it != s.products.end() && !it->second.m_ok;
  };
  for (size_t i = 0; i < result.reports.size(); i++) {
    const tycfg_tool::report& r = result.reports[i];
    const std::string& name = result.resources[i];
    if (name.empty()) {
      m->add(r);
      continue;
    }
    if (failed(name))
      continue;
    const auto it = s.products.find(name);
    if (it == s.products.end()) {
      const menu_config::fixed_picture* fixed = nullptr;
      for (const menu_config::fixed_picture& f : menu_config::c_fixed_pictures)
        if (name == f.name)
          fixed = &f;
      if (fixed)
        fixed_picture_missing(s, *fixed, m);
      else if (!section_listed_but_missing(s, name, m))
        m->add(r);
      continue;
    }
    const product& p = it->second;
    tycfg_tool::report moved;
    moved.m_file = p.m_source;
    for (size_t k = 0; k < r.m_items.size(); k++) {
      tool_cli::diagnostic d = r.m_items[k];
      bool follows = false;
      if (p.m_kind == product::config) {
        const tycfg_tool::pos at = position_of(p.m_parsed, d.m_field);
        d.m_line = at.m_line;
        d.m_column = at.m_column;
      }
      // A picture the section names that nothing makes: say which source
      // would have made it.
      bool refused = false;
      for (const auto& missing : result.missing)
        refused |= missing.m_report == i && missing.m_item == k &&
                   s.m_refused.count(missing.m_name);
      if (refused)
        continue;
      for (const auto& missing : result.missing)
        if (missing.m_report == i && missing.m_item == k) {
          follows = failed(missing.m_name);
          const std::string stem = strip_extension(missing.m_name);
          d.m_message =
              "'" + missing.m_name + "' is made by no source: looked for " +
              s.at.shown(stem + ".md") + " (an article) or a picture " +
              s.at.shown(stem + first_picture_extension()) + " " +
              other_picture_extensions();
        }
      if (!follows)
        moved.m_items.push_back(d);
    }
    m->add(moved);
  }
}

// A manifest line's name: a name may hold any byte but NUL, a line break
// or a backslash included.
std::string manifest_name(const std::string& name) {
  std::string out;
  for (char c : name)
    out += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

std::string name_of_manifest(const std::string& shown) {
  std::string out;
  for (size_t i = 0; i < shown.size(); i++)
    if (shown[i] == '\\' && i + 1 < shown.size())
      out += shown[++i] == 'n' ? '\n' : shown[i];
    else
      out += shown[i];
  return out;
}

// The resources whose bytes differ from the last good build's, by the
// manifest of the last one ("KEY NAME" lines); returns this build's
// manifest.
std::string changed_since_last(const issue_paths& at,
                               const std::map<std::string, product>& products,
                               std::vector<std::string>* changed) {
  std::map<std::string, std::string> before;
  {
    std::istringstream in(
        text_of(tool_fs::read_or_empty(at.m_build + "/cache/manifest")));
    for (std::string line; std::getline(in, line);) {
      const size_t space = line.find(' ');
      if (space != std::string::npos)
        before[name_of_manifest(line.substr(space + 1))] =
            line.substr(0, space);
    }
  }
  std::string manifest;
  for (const auto& [name, p] : products) {
    const std::string key =
        key_maker().add(p.m_bytes).str(); // the bytes, whatever made them
    manifest += key + " " + manifest_name(name) + "\n";
    auto b = before.find(name);
    if (b == before.end() || b->second != key || !is_file(at.m_archive))
      changed->push_back(name);
  }
  for (const auto& [name, key] : before)
    if (!products.count(name))
      changed->push_back(name);
  return manifest;
}

// The names the issue uses: the pictures the reader fetches by name, and
// those the sections name (their list pictures and their articles).
std::set<std::string> names_used(const std::map<std::string, product>& made) {
  std::set<std::string> out;
  for (const menu_config::fixed_picture& f : menu_config::c_fixed_pictures)
    out.insert(f.name);
  for (const auto& [name, p] : made) {
    if (p.m_kind != product::config ||
        p.m_parsed.kind != tycfg_tool::kind_section)
      continue;
    for (const std::string& picture : p.m_parsed.section.pictures)
      if (!picture.empty())
        out.insert(picture);
    for (const auto& a : p.m_parsed.section.articles)
      if (!a.picture.empty())
        out.insert(a.picture);
  }
  return out;
}

void tell(const build_options& o, const std::string& stage, size_t done = 0,
          size_t total = 0) {
  if (o.m_progress)
    o.m_progress(stage, done, total);
}

void run_build(const issue_paths& at, const build_options& options,
               build_report* r) {
  r->m_archive = at.m_archive;
  if (!tool_fs::is_dir(at.m_src)) {
    r->error(at.m_src, "is not a folder of issue sources");
    return;
  }
  // A folder that is no issue is refused before anything is read from it.
  if (!is_file(tool_fs::join(at.m_src, "menu.toml"))) {
    r->error(
        at.m_src,
        "not an issue folder: no menu.toml; make one with tyissue new DIR");
    return;
  }
  const std::string unsafe = unsafe_outputs(at.m_src, options);
  if (!unsafe.empty()) {
    r->error(at.m_src, unsafe);
    return;
  }
  tell(options, c_stage_sources);
  // Without a sound issue.toml there is no knowing where the pictures
  // come from: every other error would follow from that one.
  const issue_file issue = read_issue_file(at.m_src, r);
  if (!r->m_errors.empty())
    return;
  // Builds of one issue at once take turns rather than write each other's
  // files.
  make_dirs(at.m_build);
  const tool_fs::folder_lock lock(at.m_build, "the build folder");
  // A folder that takes no file (a read-only mount) is one error, with
  // its reason, not one for every product.
  {
    std::string probe = at.m_build + "/.probe.XXXXXX";
    const int fd = mkstemp(&probe[0]);
    if (fd < 0) {
      r->error(at.m_build, std::string("cannot write in the build folder: ") +
                               strerror(errno));
      return;
    }
    close(fd);
    unlink(probe.c_str());
  }
  const issue_tree tree = list_issue(at, issue, r);
  if (!issue.m_generator.empty())
    tell(options, "running the generator");
  run_generator(at, issue, tree, {options.m_run_generator, options.m_stop_fd},
                r);
  // Told to stop: the rest of the build is not waited for.
  pollfd stop = {options.m_stop_fd, POLLIN, 0};
  if (options.m_stop_fd >= 0 && poll(&stop, 1, 0) > 0 && !r->m_errors.empty())
    return;
  issue_sources sources = gather_sources(at, issue, tree, r);
  add_music(at, issue, &sources, r);
  std::map<std::string, product>& products = sources.m_products;

  // The configuration first, for the names the issue uses; then the
  // articles, since the pictures they embed are theirs, not the archive's.
  product_cache cache(at.m_build);
  {
    // A section's entries take their titles from the articles' front
    // matter, which the articles not yet chosen already hold.
    std::map<std::string, product> articles;
    for (const auto& [name, candidates] : sources.m_candidates)
      if (candidates.size() == 1 && candidates[0].m_kind == product::article)
        articles.emplace(name, candidates[0]);
    for (auto& [name, p] : products)
      make_product(name, &p, at, &cache, r, &r->m_made, &articles);
  }
  add_used(&sources, names_used(products), r);
  size_t done = 0, total = 0;
  for (const auto& [name, p] : products)
    total += p.m_kind != product::config;
  for (const product::kind_t kind : {product::article, product::picture})
    for (auto& [name, p] : products)
      if (p.m_kind == kind) {
        tell(options, kind == product::article ? "articles" : "pictures",
             ++done, total);
        make_product(name, &p, at, &cache, r, &r->m_made);
      }
  add_named_pictures(at, &products);
  for (const auto& [name, p] : products)
    (p.m_kind == product::picture   ? r->m_pictures
     : p.m_kind == product::article ? r->m_articles
                                    : r->m_configs)++;
  r->m_unused = unused_files(tree, sources, at);

  tell(options, "checking the archive");
  std::vector<tyar_tool::resource> resources;
  for (const auto& [name, p] : products)
    if (p.m_ok)
      resources.push_back({name, p.m_bytes});
  bytes_t archive;
  std::string why;
  build_state state{at, products, issue, {}};
  for (const auto& [name, refused] : sources.m_special)
    state.m_refused.insert(name);
  if (!tyar_tool::try_build(resources, &archive, &why)) {
    if (!music_over_budget(resources, products, r))
      r->error(at.m_archive, "the archive cannot be made: " + why);
  } else
    check(state, archive, r);
  if (!r->m_errors.empty())
    return;

  const std::string manifest = changed_since_last(at, products, &r->m_changed);
  make_dirs(parent_of(at.m_archive));
  // A name of its own, so that no other writer's temporary file is taken
  // for this one's.
  std::string part = at.m_archive + ".XXXXXX";
  const int part_fd = mkstemp(&part[0]);
  if (part_fd < 0) {
    r->error(at.m_archive,
             std::string("cannot write the new archive: ") + strerror(errno));
    return;
  }
  close(part_fd);
  try {
    tool_io::write_file_atomic(part, archive);
  } catch (const tool_error&) {
    unlink(part.c_str());
    throw;
  }
  if (options.m_previews) {
    tell(options, "previews");
    try {
      r->m_previews_written = write_previews(at.m_build, part, r->m_changed);
    } catch (const tool_error& e) {
      unlink(part.c_str());
      r->error(at.m_archive, std::string("the reader did not get through the "
                                         "issue: ") +
                                 e.what());
      return;
    }
  }
  if (rename(part.c_str(), at.m_archive.c_str()) != 0) {
    const std::string e = strerror(errno);
    unlink(part.c_str());
    r->error(at.m_archive, "cannot rename the new archive into place: " + e);
    return;
  }
  make_dirs(at.m_build + "/cache");
  tool_io::write_file_atomic(at.m_build + "/cache/manifest",
                             bytes_t(manifest.begin(), manifest.end()));
  std::string notes;
  for (const std::string& n : r->m_notes)
    notes += n + "\n";
  tool_io::write_file_atomic(at.m_build + "/check.txt",
                             bytes_t(notes.begin(), notes.end()));
  // The cache keeps what this build used, and nothing older.
  prune(cache);
  r->m_ok = true;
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
                          (unsigned long long)m_ms, m_error_count,
                          m_error_count == 1 ? "" : "s",
                          m_errors.empty() ? "" : m_errors[0].c_str());
}

std::string build_dir_of(const std::string& source_dir,
                         const build_options& options) {
  return options.m_build_dir.empty() ? tool_fs::join(source_dir, "build")
                                     : options.m_build_dir;
}

std::string archive_of(const std::string& source_dir,
                       const build_options& options) {
  return options.m_archive.empty() ? build_dir_of(source_dir, options) + "/" +
                                         menu_config::c_issue_archive_name
                                   : options.m_archive;
}

std::string progress_text(const std::string& stage, size_t done, size_t total) {
  return "tyissue: " + stage +
         (total ? " " + std::to_string(done) + " of " + std::to_string(total)
                : std::string());
}

std::string unsafe_outputs(const std::string& source_dir,
                           const build_options& options) {
  const std::string src = tool_fs::real_or_empty(source_dir);
  if (src.empty())
    return "";
  const std::string build_dir = build_dir_of(source_dir, options);
  const std::string build = tool_fs::real_or_planned(build_dir);
  if (tool_fs::is_within(src, build))
    return "the build folder " + build_dir +
           " is or holds the issue's folder " + source_dir +
           ", whose sources a build would write over; choose another "
           "--build-dir";
  const std::string default_build =
      tool_fs::real_or_planned(build_dir_of(source_dir, {}));
  build_messages ignored;
  const issue_file issue = read_issue_file(source_dir, &ignored);
  // A build folder inside the issue's may not be one of its source
  // folders: a section's, or the generator's.
  if (tool_fs::is_within(build, src) && build != default_build) {
    const std::string generator = issue.m_generator_dir.empty()
                                      ? ""
                                      : tool_fs::real_or_empty(tool_fs::join(
                                            source_dir, issue.m_generator_dir));
    if (tool_fs::is_within(build, generator))
      return "the build folder " + build_dir +
             " lies in the generator's folder " +
             tool_fs::join(source_dir, issue.m_generator_dir) +
             ", among its sources; choose another --build-dir";
    for (const std::string& f : tool_fs::files_below(build_dir))
      if (tool_fs::ends_with(f, ".md") || tool_fs::ends_with(f, ".toml"))
        if (f.compare(0, 4, "art/") != 0 && f.compare(0, 6, "cache/") != 0)
          return "the build folder " + build_dir +
                 " holds sources of the issue " + source_dir + " (" +
                 tool_fs::join(build_dir, f) + "); choose another --build-dir";
  }
  const std::string archive_path = archive_of(source_dir, options);
  const std::string archive = tool_fs::real_or_planned(archive_path);
  if (tool_fs::is_within(archive, src) && !tool_fs::is_within(archive, build) &&
      !tool_fs::is_within(archive, default_build))
    return "the archive " + archive_path + " would lie among the sources in " +
           source_dir +
           "; write it into the build folder or outside the issue's folder";
  // A generator's input may lie outside the issue: it is a source too.
  for (const std::string& input : issue.m_generator_inputs)
    if (tool_fs::real_or_empty(tool_fs::join(source_dir, input)) == archive)
      return "the archive " + archive_path + " is the generator's input " +
             tool_fs::join(source_dir, input) + " (issue.toml of " +
             source_dir + ")";
  return "";
}

build_report build_issue(const std::string& source_dir,
                         const build_options& options) {
  const auto start = std::chrono::steady_clock::now();
  build_report report;
  try {
    run_build(paths_of(source_dir, options), options, &report);
  } catch (const tool_error& e) {
    report.error(e.file().empty() ? source_dir : e.file(), e.what());
    report.m_ok = false;
  }
  report.m_error_count = order_messages(&report.m_errors);
  order_messages(&report.m_warnings);
  if (!report.m_ok && tool_fs::is_file(report.m_archive))
    report.m_kept_previous = true;
  report.m_ms = (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
  return report;
}

} // namespace tyissue_tool
