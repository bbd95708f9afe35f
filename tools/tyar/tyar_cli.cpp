#include "tyar_cli.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tool_cli.h"
#include "tool_file_io.h"
#include "tyar_archive.h"
#include "tyar_collect.h"

namespace tyar_tool {

namespace {

namespace fs = std::filesystem;
using tool_cli::file_error;
using tool_cli::format;
using tool_cli::usage_error;

const char c_usage[] =
    "usage: tyar create ARCHIVE PATH... [-C DIR] [-L] [-v]\n"
    "       tyar list ARCHIVE [-l|-v]\n"
    "       tyar extract ARCHIVE [NAME...] [-C DIR] [--no-check] [-v]\n"
    "       tyar verify ARCHIVE\n"
    "       tyar --help | --version\n"
    "\n"
    "create   packs files and folders (recursively); names are the paths\n"
    "         relative to DIR (default: the current folder), '/'-separated.\n"
    "         A symbolic link is skipped with a warning; -L follows links\n"
    "         that stay inside DIR.\n"
    "list     prints size, offset and name of each resource; -l or -v adds\n"
    "         the layout, hashes, bins and check values\n"
    "extract  writes all or the named resources below DIR (default: the\n"
    "         current folder; created when missing). A NAME that is a\n"
    "         folder in the archive extracts everything under it. A\n"
    "         resource whose check value does not match is reported and\n"
    "         not written (--no-check writes it anyway); a failure on one\n"
    "         resource does not stop the others.\n"
    "verify   checks layout, hash bins, reachability and check values\n"
    "-v       names each resource packed or extracted\n"
    "\n"
    "ARCHIVE '-' is standard input (list, extract, verify) or standard\n"
    "output (create). '--' ends the options. Exit status: 0 done, 1 a\n"
    "file was refused or failed, 2 a usage error.\n";

const std::vector<tool_cli::option_spec> c_options = {
    {"-C", "--directory", true},    {"-l", "--long", false},
    {"-v", "--verbose", false},     {"-L", "--follow-links", false},
    {nullptr, "--no-check", false},
};

struct options {
  std::string command;
  std::string archive;
  std::vector<std::string> operands;
  std::string dir;
  bool has_dir = false;
  bool long_list = false;
  bool verbose = false;
  bool follow_links = false;
  bool no_check = false;
};

options parse(const std::vector<std::string>& args) {
  tool_cli::command_line c = tool_cli::parse(args, c_options);
  if (c.m_operands.size() < 2)
    throw usage_error{c.m_operands.empty() ? "no command given"
                                           : "no ARCHIVE given"};
  options o;
  o.command = c.m_operands[0];
  o.archive = c.m_operands[1];
  o.operands.assign(c.m_operands.begin() + 2, c.m_operands.end());
  if (o.command == "create")
    c.allow_only({"--directory", "--verbose", "--follow-links"}, o.command);
  else if (o.command == "extract")
    c.allow_only({"--directory", "--verbose", "--no-check"}, o.command);
  else if (o.command == "list")
    c.allow_only({"--long", "--verbose"}, o.command);
  else if (o.command == "verify")
    c.allow_only({}, o.command);
  else
    throw usage_error{"unknown command " + o.command};
  if (const std::string* d = c.value("--directory")) {
    o.dir = *d;
    o.has_dir = true;
  }
  o.verbose = c.has("--verbose");
  o.long_list = c.has("--long") || (o.command == "list" && o.verbose);
  o.follow_links = c.has("--follow-links");
  o.no_check = c.has("--no-check");
  if ((o.command == "list" || o.command == "verify") && !o.operands.empty())
    throw usage_error{o.command + ": unexpected " + o.operands[0]};
  if (o.command == "create" && o.operands.empty())
    throw usage_error{"create: no PATH given"};
  return o;
}

// The name without the slashes a folder name may end in.
std::string without_trailing_slashes(std::string name) {
  while (name.size() > 1 && name.back() == '/')
    name.pop_back();
  return name;
}

class runner {
public:
  runner(const options& o, tool_cli::tool_context& context)
      : m_o(o), m_context(context), m_out(context.out()),
        m_archive(o.command == "create" ? tool_cli::shown_output(o.archive)
                                        : tool_cli::shown_input(o.archive)) {}

  int run() {
    if (m_o.command == "create")
      return create();
    if (m_o.command == "list")
      return list();
    if (m_o.command == "extract")
      return extract();
    return verify_archive();
  }

private:
  // Loads an archive that the reader would accept as far as handing out
  // resources goes.
  void load(bytes_t* bytes, tyar::layout* a) {
    *bytes = m_context.read_input(m_o.archive, tyar::archive_size_max);
    std::string error = check_loadable(*bytes, a);
    if (!error.empty())
      throw file_error{m_archive, "not a loadable archive: " + error};
  }

  int create() {
    if (m_o.has_dir) {
      std::error_code ec;
      fs::file_status st = fs::status(m_o.dir, ec);
      if (!fs::exists(st))
        throw file_error{m_o.dir, "no such folder (given with -C)"};
      if (!fs::is_directory(st))
        throw file_error{m_o.dir, "not a folder (given with -C)"};
    }
    collect_options c;
    c.m_root = m_o.dir;
    c.m_follow_links = m_o.follow_links;
    if (!tool_cli::is_stream(m_o.archive))
      c.m_exclude = m_o.archive;
    std::vector<resource> resources;
    std::vector<collect_note> warnings;
    collect_note error;
    bool ok = try_collect(m_o.operands, c, &resources, &warnings, &error);
    for (const collect_note& w : warnings)
      m_context.warning(w.m_file, w.m_message);
    if (!ok)
      throw file_error{error.m_file, error.m_message};
    std::vector<std::string> names;
    for (const resource& r : resources)
      names.push_back(r.name);
    bytes_t archive;
    std::string message;
    if (!try_build(std::move(resources), &archive, &message))
      throw file_error{m_archive, message};
    m_context.write_output(m_o.archive, archive);
    if (m_o.verbose) {
      // Beside an archive on standard output, the names go to the error
      // stream, as tar does.
      std::ostream& s =
          tool_cli::is_stream(m_o.archive) ? m_context.err() : m_out;
      std::sort(names.begin(), names.end());
      for (const std::string& n : names)
        s << n << "\n";
    }
    return 0;
  }

  int list() {
    bytes_t bytes;
    tyar::layout a;
    load(&bytes, &a);
    if (m_o.long_list) {
      m_out << format("archive %s: %u bytes\n", m_archive.c_str(), a.size)
            << format("toc: %u entries at %u, %u bytes\n", a.toc_entry_count,
                      a.toc_offset, a.toc_size)
            << format("hash: %u bins, window %u\n", a.hash_bin_count,
                      a.hash_neighbor_count)
            << format("data: %u bytes at %u\n", a.data_size, a.data_offset)
            << format("%5s %6s %8s %4s %5s %3s %8s  %s\n", "index", "size",
                      "offset", "hash", "bin", "+", "crc32", "name");
    }
    std::vector<uint32_t> bin_of(a.toc_entry_count, tyar::empty_bin);
    for (uint32_t b = 0; b < a.hash_bin_count; b++)
      if (a.hash[b].toc_index < a.toc_entry_count)
        bin_of[a.hash[b].toc_index] = b;
    for (uint16_t i = 0; i < a.toc_entry_count; i++) {
      const tyar::toc_entry_t& e = a.toc[i];
      const char* name = tyar::entry_name(a, i);
      uint32_t offset = a.data_offset + e.file_offset;
      if (!m_o.long_list) {
        m_out << format("%8u %8u  %s\n", e.file_size, offset, name);
        continue;
      }
      uint16_t h = fletcher16_str(name);
      std::string bin = "-", dist = "-";
      if (bin_of[i] != tyar::empty_bin) {
        bin = std::to_string(bin_of[i]);
        dist = std::to_string((bin_of[i] - tyar::start_bin(h)) &
                              (a.hash_bin_count - 1u));
      }
      m_out << format("%5u %6u %8u %04X %5s %3s %08X  %s\n", i, e.file_size,
                      offset, h, bin.c_str(), dist.c_str(), e.file_check_value,
                      name);
    }
    return 0;
  }

  // Creates the folders of a name below root, refusing to pass through a
  // symbolic link (which could point outside root).
  static bool make_parents(const fs::path& root, const std::string& name,
                           std::string* error) {
    fs::path cur = root;
    fs::path rel(name);
    for (auto it = rel.begin(); it != rel.end(); ++it) {
      if (std::next(it) == rel.end())
        break;
      cur /= *it;
      std::error_code ec;
      fs::file_status st = fs::symlink_status(cur, ec);
      if (fs::is_symlink(st)) {
        *error =
            cur.string() + " is a symbolic link; not extracting through it";
        return false;
      }
      if (!fs::exists(st)) {
        if (!fs::create_directory(cur, ec)) {
          *error = cur.string() + ": " + ec.message();
          return false;
        }
      } else if (!fs::is_directory(st)) {
        *error = cur.string() + " exists and is not a folder";
        return false;
      }
    }
    return true;
  }

  // The entries a NAME picks: the one of that name, or else every entry
  // below it when it names a folder.
  std::vector<uint16_t> entries_named(const tyar::layout& a,
                                      const std::string& given) {
    std::string name = without_trailing_slashes(given);
    uint16_t index;
    tyar::fault_t f = tyar::find(a, name.c_str(), &index);
    if (f != tyar::fault_none)
      throw file_error{m_archive,
                       "looking up '" + name + "': " + tyar::fault_message(f)};
    if (index != tyar::empty_bin && given == name)
      return {index};
    std::vector<uint16_t> found;
    std::string prefix = name + "/";
    for (uint16_t i = 0; i < a.toc_entry_count; i++)
      if (std::string(tyar::entry_name(a, i))
              .compare(0, prefix.size(), prefix) == 0)
        found.push_back(i);
    if (found.empty() && index != tyar::empty_bin)
      found.push_back(index); // "name/" for a file: take the file
    return found;
  }

  int extract() {
    bytes_t bytes;
    tyar::layout a;
    load(&bytes, &a);
    std::vector<bool> picked(a.toc_entry_count, m_o.operands.empty());
    for (const std::string& name : m_o.operands) {
      std::vector<uint16_t> found = entries_named(a, name);
      if (found.empty())
        m_context.error(m_archive, "'" + name + "' is not in the archive");
      for (uint16_t i : found)
        picked[i] = true;
    }
    // An archive holding a name that leads out of the folder is hostile:
    // nothing of it is written.
    for (uint16_t i = 0; i < a.toc_entry_count; i++) {
      std::string name = tyar::entry_name(a, i);
      if (picked[i] && !is_safe_name(name))
        throw file_error{m_archive, "refusing to extract '" + name +
                                        "': absolute, empty or '..' path"};
    }
    fs::path root = m_o.has_dir ? fs::path(m_o.dir) : fs::path(".");
    std::error_code ec;
    if (m_o.has_dir && !fs::exists(fs::symlink_status(root, ec)) &&
        !fs::create_directories(root, ec))
      throw file_error{m_o.dir, "cannot create the folder: " + ec.message()};
    if (!fs::is_directory(root, ec))
      throw file_error{root.string(), "not a folder"};
    for (uint16_t i = 0; i < a.toc_entry_count; i++)
      if (picked[i])
        extract_entry(a, i, root);
    return 0;
  }

  // Writes one entry below root, or reports why not.
  void extract_entry(const tyar::layout& a, uint16_t i, const fs::path& root) {
    std::string name = tyar::entry_name(a, i);
    const tyar::toc_entry_t& e = a.toc[i];
    const unsigned char* data = a.block + a.data_offset + e.file_offset;
    uint32_t crc = crc32_of(data, e.file_size);
    if (crc != e.file_check_value && !m_o.no_check) {
      m_context.error(m_archive,
                      format("'%s' is damaged (check value %08X, contents "
                             "give %08X); not extracted (--no-check "
                             "extracts it anyway)",
                             name.c_str(), e.file_check_value, crc));
      return;
    }
    std::string error;
    if (!make_parents(root, name, &error)) {
      m_context.error(m_archive, "extracting '" + name + "': " + error);
      return;
    }
    fs::path target = root / name;
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(target, ec))) {
      m_context.error(target.string(), "exists and is a folder");
      return;
    }
    if (!tool_io::try_write_file_atomic(
            target.string(), bytes_t(data, data + e.file_size), &error)) {
      m_context.error(target.string(), error);
      return;
    }
    if (crc != e.file_check_value)
      m_context.warning(target.string(), "written although damaged");
    if (m_o.verbose)
      m_out << name << "\n";
  }

  int verify_archive() {
    // Read a little more than the reader could, to report the size.
    bytes_t bytes = m_context.read_input(m_o.archive);
    std::vector<std::string> problems = verify(bytes);
    for (const std::string& p : problems)
      m_context.error(m_archive, p);
    if (!problems.empty())
      return 1;
    const tyar::archive_header_t* h =
        reinterpret_cast<const tyar::archive_header_t*>(bytes.data());
    m_out << format("%s: ok, %u resources, %zu bytes\n", m_archive.c_str(),
                    h->toc_entry_count, bytes.size());
    return 0;
  }

  const options& m_o;
  tool_cli::tool_context& m_context;
  std::ostream& m_out;
  std::string m_archive; // as messages name it
};

} // namespace

int tyar_main(const std::vector<std::string>& args, std::istream& in,
              std::ostream& out, std::ostream& err) {
  return tool_cli::run_tool("tyar", c_usage, args, in, out, err,
                            [](tool_cli::tool_context& context,
                               const std::vector<std::string>& given) {
                              options o = parse(given);
                              return runner(o, context).run();
                            });
}

} // namespace tyar_tool
