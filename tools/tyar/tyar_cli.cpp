#include "tyar_cli.h"

#include <filesystem>
#include <system_error>

#include "tool_cli.h"
#include "tyar_archive.h"
#include "tyar_collect.h"

namespace tyar_tool {

namespace {

namespace fs = std::filesystem;
using tool_cli::file_error;
using tool_cli::format;
using tool_cli::usage_error;

const char c_usage[] =
    "usage: tyar create ARCHIVE PATH... [-C DIR]\n"
    "       tyar list ARCHIVE [-l]\n"
    "       tyar extract ARCHIVE [NAME...] [-C DIR]\n"
    "       tyar verify ARCHIVE\n"
    "       tyar --help | --version\n"
    "\n"
    "create   packs files and folders (recursively); names are the paths\n"
    "         relative to DIR (default: the current folder), '/'-separated\n"
    "list     prints size, offset and name of each resource; -l adds the\n"
    "         layout, hashes, bins and check values\n"
    "extract  writes all or the named resources below DIR (default: .)\n"
    "verify   checks layout, hash bins, reachability and check values\n"
    "ARCHIVE '-' is standard input (list, extract, verify) or output\n"
    "(create). '--' ends the options.\n";

const std::vector<tool_cli::option_spec> c_options = {
    {"-C", "--directory", true},
    {"-l", "--long", false},
};

struct options {
  std::string command;
  std::string archive;
  std::vector<std::string> operands;
  std::string dir;
  bool has_dir = false;
  bool long_list = false;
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
  if (o.command == "create" || o.command == "extract")
    c.allow_only({"--directory"}, o.command);
  else if (o.command == "list")
    c.allow_only({"--long"}, o.command);
  else if (o.command == "verify")
    c.allow_only({}, o.command);
  else
    throw usage_error{"unknown command " + o.command};
  if (const std::string* d = c.value("--directory")) {
    o.dir = *d;
    o.has_dir = true;
  }
  o.long_list = c.has("--long");
  if ((o.command == "list" || o.command == "verify") && !o.operands.empty())
    throw usage_error{o.command + ": unexpected " + o.operands[0]};
  if (o.command == "create" && o.operands.empty())
    throw usage_error{"create: no PATH given"};
  return o;
}

class runner {
public:
  runner(const options& o, tool_cli::tool_context& context)
      : m_o(o), m_context(context), m_out(context.out()) {}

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
      throw file_error{m_o.archive, "not a loadable archive: " + error};
  }

  int create() {
    collect_options c;
    c.m_root = m_o.dir;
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
    bytes_t archive;
    std::string message;
    if (!try_build(std::move(resources), &archive, &message))
      throw file_error{m_o.archive, message};
    m_context.write_output(m_o.archive, archive);
    return 0;
  }

  int list() {
    bytes_t bytes;
    tyar::layout a;
    load(&bytes, &a);
    if (m_o.long_list) {
      m_out << format("archive %s: %u bytes\n", m_o.archive.c_str(), a.size)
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

  int extract() {
    bytes_t bytes;
    tyar::layout a;
    load(&bytes, &a);
    std::vector<uint16_t> picked;
    if (m_o.operands.empty()) {
      for (uint16_t i = 0; i < a.toc_entry_count; i++)
        picked.push_back(i);
    }
    for (const std::string& name : m_o.operands) {
      uint16_t index;
      tyar::fault_t f = tyar::find(a, name.c_str(), &index);
      if (f != tyar::fault_none)
        throw file_error{m_o.archive, "looking up '" + name +
                                          "': " + tyar::fault_message(f)};
      if (index == tyar::empty_bin)
        throw file_error{m_o.archive, "'" + name + "' is not in the archive"};
      picked.push_back(index);
    }
    // Refuse before writing anything.
    for (uint16_t i : picked) {
      std::string name = tyar::entry_name(a, i);
      if (!is_safe_name(name))
        throw file_error{m_o.archive, "refusing to extract '" + name +
                                          "': absolute, empty or '..' path"};
    }
    fs::path root = m_o.has_dir ? fs::path(m_o.dir) : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(root, ec))
      throw file_error{root.string(), "not a folder"};
    for (uint16_t i : picked) {
      std::string name = tyar::entry_name(a, i);
      std::string error;
      if (!make_parents(root, name, &error))
        throw file_error{m_o.archive, "extracting '" + name + "': " + error};
      fs::path target = root / name;
      if (fs::is_directory(fs::symlink_status(target, ec)))
        throw file_error{target.string(), "exists and is a folder"};
      const unsigned char* data =
          a.block + a.data_offset + a.toc[i].file_offset;
      m_context.write_output(target.string(),
                             bytes_t(data, data + a.toc[i].file_size));
    }
    return 0;
  }

  int verify_archive() {
    // Read a little more than the reader could, to report the size.
    bytes_t bytes = m_context.read_input(m_o.archive);
    std::vector<std::string> problems = verify(bytes);
    for (const std::string& p : problems)
      m_context.error(m_o.archive, p);
    if (!problems.empty())
      return 1;
    const tyar::archive_header_t* h =
        reinterpret_cast<const tyar::archive_header_t*>(bytes.data());
    m_out << format("%s: ok, %u resources, %zu bytes\n", m_o.archive.c_str(),
                    h->toc_entry_count, bytes.size());
    return 0;
  }

  const options& m_o;
  tool_cli::tool_context& m_context;
  std::ostream& m_out;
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
