/*
 * Walks the files and folders given and turns each regular file into a resource whose name is its
 * path below the root. try_collect runs one collector over the paths; add derives the name, then
 * visit and visit_folder call each other down the tree. Links that may not be followed and the
 * archive itself are skipped with a warning and the walk goes on, while a path outside the root or
 * a file that cannot be read ends the whole collection with an error.
 */
#include "tyar/tyar_collect.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/tool_file_io.h"

namespace tyar_tool {

namespace {

namespace fs = std::filesystem;

// The name a path relative to the root gets in the archive, or false when
// it would lie outside the root.
bool try_name_of(const fs::path& rel, std::string* name) {
  name->clear();
  if (rel.has_root_directory() || rel.has_root_name())
    return false;
  // Normalizing resolves ".." in the text first: "a/../b" gives "b", while "a/../../b" keeps a
  // leading ".." and is refused. "." gives an empty name, which stands for the root itself.
  for (const fs::path& part : rel.lexically_normal()) {
    std::string s = part.string();
    if (s.empty() || s == ".")
      continue;
    if (s == "..")
      return false;
    *name += (name->empty() ? "" : "/") + s;
  }
  return true;
}

// A path as the user would type it: "tree" and "a" make "tree/a".
std::string join(const std::string& a, const std::string& b) {
  if (a.empty() || a == ".")
    return b;
  if (b == ".")
    return a;
  return a + (a.back() == '/' ? "" : "/") + b;
}

// Compares whole path components, so /data/ab does not lie within /data/a; a path lies within
// itself.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i)
    if (i == inner.end() || *i != *o)
      return false;
  return true;
}

class collector {
public:
  collector(const collect_options& options, std::vector<resource>* out,
            std::vector<collect_note>* warnings, collect_note* error)
      : m_options(options), m_out(out), m_warnings(warnings), m_error(error),
        m_root(options.m_root.empty() ? "." : options.m_root) {}

  bool add(const std::string& operand) {
    std::string name;
    if (!try_name_of(fs::path(operand), &name))
      return fail(operand, std::string("lies outside the ") +
                               (m_options.m_root.empty() ? "current" : "-C") +
                               " folder; give paths relative to it");
    return visit(m_root / operand, join(m_options.m_root, operand), name);
  }

private:
  bool fail(const std::string& file, const std::string& message) {
    *m_error = {file, message};
    return false;
  }
  void warn(const std::string& file, const std::string& message) {
    m_warnings->push_back({file, message});
  }

  // The root, resolved once, for telling where a link leads.
  const fs::path& canonical_root() {
    if (m_canonical_root.empty()) {
      std::error_code ec;
      m_canonical_root = fs::canonical(m_root, ec);
    }
    return m_canonical_root;
  }

  // Returns false only through an error that ends the walk; a skipped item gives true.
  bool visit(const fs::path& full, const std::string& shown,
             const std::string& name) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(full, ec);
    if (ec)
      return fail(shown, ec.message());
    if (fs::is_symlink(st)) {
      if (!m_options.m_follow_links) {
        warn(shown, "is a symbolic link, not followed (-L follows links "
                    "that stay inside the folder)");
        return true;
      }
      fs::path target = fs::canonical(full, ec);
      if (ec) {
        warn(shown, "is a symbolic link to nothing, skipped");
        return true;
      }
      if (!lies_within(target, canonical_root())) {
        warn(shown, "is a symbolic link to a place outside the folder, "
                    "not followed");
        return true;
      }
      // From here on the type is that of the link's target, while the name stays that of the link.
      st = fs::status(full, ec);
    }
    if (fs::is_directory(st))
      return visit_folder(full, shown, name);
    if (!fs::is_regular_file(st))
      return fail(shown, "not a regular file");
    // equivalent compares the files, not the spelling of their paths; when the archive does not
    // exist yet it gives false and the file is packed.
    if (!m_options.m_exclude.empty() &&
        fs::equivalent(full, m_options.m_exclude, ec)) {
      warn(shown, "is the archive itself, not packed");
      return true;
    }
    resource r;
    r.name = name;
    std::string error;
    if (!tool_io::try_read_file(full.string(), tyar::resource_size_max,
                                &r.bytes, &error))
      return fail(shown, error);
    m_out->push_back(std::move(r));
    return true;
  }

  bool visit_folder(const fs::path& full, const std::string& shown,
                    const std::string& name) {
    std::error_code ec;
    fs::path canonical = fs::canonical(full, ec);
    if (ec)
      return fail(shown, ec.message());
    // A followed link back up the tree would be walked for ever.
    if (std::find(m_open.begin(), m_open.end(), canonical) != m_open.end()) {
      warn(shown, "leads back into a folder being packed, not followed");
      return true;
    }
    std::vector<std::string> children;
    for (fs::directory_iterator it(full, ec), end; !ec && it != end;
         it.increment(ec))
      children.push_back(it->path().filename().string());
    if (ec)
      return fail(shown, ec.message());
    // Directory order is unspecified, so sorting makes the order of resources and warnings
    // repeatable.
    std::sort(children.begin(), children.end());
    // Holds only the chain of folders from the operand down to this one, so two links to the same
    // folder are both packed and only a loop is cut. After an error the entry stays, as the walk
    // ends there.
    m_open.push_back(canonical);
    // Below the root itself the name is still empty; adding a slash then would give "/a" instead
    // of "a".
    for (const std::string& child : children)
      if (!visit(full / child, join(shown, child),
                 name.empty() ? child : name + "/" + child))
        return false;
    m_open.pop_back();
    return true;
  }

  const collect_options& m_options;
  std::vector<resource>* m_out;
  std::vector<collect_note>* m_warnings;
  collect_note* m_error;
  fs::path m_root;
  fs::path m_canonical_root;
  std::vector<fs::path> m_open; // folders being walked, resolved
};

} // namespace

bool try_collect(const std::vector<std::string>& paths,
                 const collect_options& options, std::vector<resource>* out,
                 std::vector<collect_note>* warnings, collect_note* error) {
  collector c(options, out, warnings, error);
  for (const std::string& p : paths)
    if (!c.add(p))
      return false;
  return true;
}

} // namespace tyar_tool
