/*
 * Turns a tyar command line into work on one archive: the table at the end gives each command its
 * operands and options, and job wraps an archive_job method so that a run gets a fresh object.
 * create and add meet in pack, which collects files, merges them with kept resources, builds the
 * archive in memory and writes it once. list and extract go through load, which throws unless
 * check_loadable accepts the bytes, and then read entries through the layout it fills. Trouble
 * that ends a command is thrown; trouble with one resource is reported to the context and the work
 * goes on.
 */
#include "tyar/tyar_cli.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/tool_cli.h"
#include "common/tool_file_io.h"
#include "common/tool_fs.h"
#include "common/tool_text.h"
#include "picture/sauce.h"
#include "picture/tbm_codec.h"
#include "tbm.h"
#include "tyar/tyar_archive.h"
#include "tyar/tyar_collect.h"

namespace tyar_tool {

namespace {

namespace fs = std::filesystem;
using tool_cli::format;
using tool_cli::tool_error;
using tool_cli::usage_error;

const char c_usage[] =
    "usage: tyar create ARCHIVE PATH... [-C DIR] [-L] [-v]\n"
    "       tyar add ARCHIVE PATH... [-C DIR] [-L] [-v]\n"
    "       tyar list ARCHIVE [-l|-v] [--credits]\n"
    "       tyar extract ARCHIVE [NAME...] [-C DIR] [-O] [--keep-first]\n"
    "                    [--no-check] [-v]\n"
    "       tyar verify ARCHIVE\n"
    "       tyar --help | --version\n"
    "\n"
    "create   packs files and folders (recursively); names are the paths\n"
    "         relative to DIR (default: the current folder), '/'-separated.\n"
    "         A symbolic link is skipped with a warning; -L follows links\n"
    "         that stay inside DIR.\n"
    "add      packs files and folders as create does into an archive that\n"
    "         exists (or a new one), replacing resources of the same names;\n"
    "         a link to an archive is written through. Adds to one archive\n"
    "         at once wait for each other (a lock on its folder).\n"
    "list     prints size, offset and name of each resource; -l or -v adds\n"
    "         the layout, hashes, bins and check values; --credits adds a\n"
    "         picture's SAUCE credits after its name. A resource whose check\n"
    "         value does not match is marked DAMAGED and the exit status is "
    "1;\n"
    "         an archive whose writer recorded none (all 0) says so.\n"
    "extract  writes all or the named resources below DIR (default: the\n"
    "         current folder; created when missing). A NAME that is a\n"
    "         folder in the archive extracts everything under it. A\n"
    "         resource whose check value does not match is reported and\n"
    "         not written (--no-check writes it anyway); a failure on one\n"
    "         resource does not stop the others. An archive holding a name\n"
    "         twice is refused unless --keep-first (the one the reader\n"
    "         finds); a name with control characters is not written.\n"
    "-O, --to-stdout  extract writes the resources to standard output, one\n"
    "         after the other, instead of files\n"
    "verify   checks layout, hash bins, reachability, the names as extract\n"
    "         checks them and the check values\n"
    "-v       names each resource packed or extracted\n"
    "Names are shown with control characters as \\x1b.\n"
    "\n"
    "ARCHIVE '-' is standard input (list, extract, verify) or standard\n"
    "output (create). '--' ends the options. Exit status: 0 done, 1 a\n"
    "file was refused or failed, 2 a usage error.\n";

// What a command line asks of tyar.
struct settings {
  std::string m_command;
  std::string m_archive;
  std::vector<std::string> m_operands; // after ARCHIVE
  std::string m_dir;
  // Kept apart from m_dir because an empty m_dir alone cannot tell a missing -C from one given an
  // empty value; pack and extract test this flag before they look at the folder.
  bool m_has_dir = false;
  bool m_long_list = false;
  bool m_verbose = false;
  bool m_follow_links = false;
  bool m_no_check = false;
  bool m_to_stdout = false;
  bool m_keep_first = false;
  bool m_credits = false;
};

// An entry's name as messages show it.
std::string shown(const std::string& name) {
  return tool_text::escaped_controls(name);
}

// Reads the first operand without a test, so it needs a command line with at least one; each
// command in c_tool asks for a minimum of one or two.
settings settings_of(const tool_cli::command_line& c) {
  settings o;
  o.m_command = c.m_command;
  o.m_archive = c.m_operands[0];
  o.m_operands.assign(c.m_operands.begin() + 1, c.m_operands.end());
  if (const std::string* d = c.value("--directory")) {
    o.m_dir = *d;
    o.m_has_dir = true;
  }
  o.m_verbose = c.has("--verbose");
  o.m_long_list = c.has("--long") || (o.m_command == "list" && o.m_verbose);
  o.m_follow_links = c.has("--follow-links");
  o.m_no_check = c.has("--no-check");
  o.m_to_stdout = c.has("--to-stdout");
  o.m_keep_first = c.has("--keep-first");
  o.m_credits = c.has("--credits");
  return o;
}

// The name without the slashes a folder name may end in.
std::string without_trailing_slashes(std::string name) {
  // A lone "/" is kept, so the result is empty only for an empty name; "docs//" becomes "docs".
  while (name.size() > 1 && name.back() == '/')
    name.pop_back();
  return name;
}

// The file a chain of symbolic links ends at, the path itself when it is
// not a link; "" when the chain does not end.
std::string through_links(std::string path) {
  // The count of 40 ends a cycle such as a -> b -> a, which would otherwise loop for ever. A path
  // that does not exist is not a link, so a link to a missing file gives that file's path, and add
  // can then create the archive there.
  for (int hops = 0; hops < 40; hops++) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)))
      return path;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec)
      return "";
    // A relative target counts from the folder of the link, not from the current one: /x/cur.tyar
    // pointing to v2/a.tyar gives /x/v2/a.tyar.
    path = to.is_absolute() ? to.string()
                            : (fs::path(path).parent_path() / to).string();
  }
  return "";
}

// An exclusive lock on the folder holding an archive while it is read,
// added to and renamed over. The lock is on the folder because the rename
// replaces the archive's file (a lock on it would guard a file no longer
// there) and a new archive has no file yet.
class folder_lock {
public:
  explicit folder_lock(const std::string& archive)
      : m_lock(folder_of(archive), "the archive's folder") {}

private:
  static std::string folder_of(const std::string& archive) {
    const std::string dir = fs::path(archive).parent_path().string();
    return dir.empty() ? "." : dir;
  }
  tool_fs::folder_lock m_lock;
};

// One command's work on its archive.
class archive_job {
public:
  archive_job(const tool_cli::command_line& line,
              tool_cli::tool_context& context)
      : m_o(settings_of(line)), m_context(context), m_out(context.out()),
        m_archive(line.m_command == "create" || line.m_command == "add"
                      ? tool_cli::shown_output(line.m_operands[0])
                      : tool_cli::shown_input(line.m_operands[0])) {}

  // Loads an archive that the reader would accept as far as handing out
  // resources goes.
  void load(bytes_t* bytes, tyar::layout* a) {
    *bytes = m_context.read_input(m_o.m_archive, tyar::archive_size_max);
    // The layout is read through pointers such as a.block, so callers must keep the bytes alive
    // and unchanged for as long as they use it. Check values are left to list and extract, which
    // compare them entry by entry, so that one damaged resource does not block the rest.
    std::string error = check_loadable(*bytes, a);
    if (!error.empty())
      throw tool_error{m_archive, "not a loadable archive: " + error};
  }

  int create() { return pack({}, m_o.m_archive); }

  // The resources of the archive that exists, then the files given in
  // their place; written through a link to its target, so that the link
  // stays one. Adds to one archive at once take turns.
  int add() {
    if (tool_cli::is_stream(m_o.m_archive))
      throw usage_error{"add reads and rewrites its archive: give a file, "
                        "not '-'"};
    const std::string path = through_links(m_o.m_archive);
    if (path.empty())
      throw tool_error{m_archive, "a symbolic link that leads nowhere "
                                  "(too many levels of links)"};
    // Locks the folder of the resolved path, so adds through different links to one archive meet
    // at the same lock. It is taken before the test for existence and held until pack has written:
    // otherwise two adds could read the same old archive, and the later write would lose what the
    // earlier one added.
    folder_lock lock(path);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
      return pack({}, path);
    bytes_t bytes = m_context.read_input(path, tyar::archive_size_max);
    // Asks for the full verify and not only for what load checks, because pack would carry damaged
    // contents over into the new archive.
    std::vector<std::string> problems = verify(bytes);
    if (!problems.empty())
      throw tool_error{m_archive,
                       "not adding to a damaged archive: " + problems[0]};
    tyar::layout a;
    check_loadable(bytes, &a);
    std::vector<resource> old;
    for (uint16_t i = 0; i < a.toc_entry_count; i++) {
      const tyar::toc_entry_t& e = a.toc[i];
      // Entry offsets count from the start of the data area, so the data offset is added to reach
      // the bytes; the range is then copied, which leaves `old` independent of the buffer read
      // above.
      const unsigned char* data = a.block + a.data_offset + e.file_offset;
      old.push_back(
          {tyar::entry_name(a, i), bytes_t(data, data + e.file_size)});
    }
    return pack(std::move(old), path);
  }

  // Packs the files given, and of `kept` those not given, into `archive`.
  int pack(std::vector<resource> kept, const std::string& archive) {
    if (m_o.m_has_dir) {
      std::error_code ec;
      fs::file_status st = fs::status(m_o.m_dir, ec);
      if (!fs::exists(st))
        throw tool_error{m_o.m_dir, "no such folder (given with -C)"};
      if (!fs::is_directory(st))
        throw tool_error{m_o.m_dir, "not a folder (given with -C)"};
    }
    collect_options c;
    c.m_root = m_o.m_dir;
    c.m_follow_links = m_o.m_follow_links;
    // Keeps an archive that lies inside a folder being packed from being packed into itself, as
    // when "tyar create all.tyar ." is run a second time.
    if (!tool_cli::is_stream(archive))
      c.m_exclude = archive;
    std::vector<resource> resources;
    std::vector<collect_note> warnings;
    collect_note error;
    bool ok = try_collect(m_o.m_operands, c, &resources, &warnings, &error);
    for (const collect_note& w : warnings)
      m_context.warning(w.m_file, w.m_message);
    if (!ok)
      throw tool_error{error.m_file, error.m_message};
    // Taken before the kept resources join in, so it serves both as the list of replaced names
    // and, with -v, as the list of what was packed this time.
    std::vector<std::string> names;
    for (const resource& r : resources)
      names.push_back(r.name);
    // With a and b in the archive and b and c given, b and c come from the files and only a is
    // kept.
    for (resource& r : kept)
      if (std::find(names.begin(), names.end(), r.name) == names.end())
        resources.push_back(std::move(r));
    bytes_t bytes;
    std::string message;
    if (!try_build(std::move(resources), &bytes, &message))
      throw tool_error{m_archive, message};
    // Reached only when the whole archive has been built in memory, so a refusal above leaves an
    // existing archive as it was.
    m_context.write_output(archive, bytes);
    if (m_o.m_verbose) {
      // Beside an archive on standard output, the names go to the error
      // stream, as tar does.
      std::ostream& s =
          tool_cli::is_stream(m_o.m_archive) ? m_context.err() : m_out;
      std::sort(names.begin(), names.end());
      for (const std::string& n : names)
        s << shown(n) << "\n";
    }
    return 0;
  }

  int list() {
    bytes_t bytes;
    tyar::layout a;
    load(&bytes, &a);
    if (m_o.m_long_list) {
      m_out << format("archive %s: %u bytes\n", m_archive.c_str(), a.size)
            << format("toc: %u entries at %u, %u bytes\n", a.toc_entry_count,
                      a.toc_offset, a.toc_size)
            << format("hash: %u bins, neighbour count %u\n", a.hash_bin_count,
                      a.hash_neighbor_count)
            << format("data: %u bytes at %u\n", a.data_size, a.data_offset)
            << format("%5s %6s %8s %4s %5s %3s %8s  %s\n", "index", "size",
                      "offset", "hash", "bin", "+", "crc32", "name");
    }
    bool damaged = false;
    const bool recorded = check_values_recorded(a);
    // Inverts the hash table, which maps bins to entries, to show the bin of each entry. Bins
    // whose index is not below the entry count are passed over, which also keeps the write in
    // range; an entry that no bin points to keeps empty_bin and is shown with "-".
    std::vector<uint32_t> bin_of(a.toc_entry_count, tyar::empty_bin);
    for (uint32_t b = 0; b < a.hash_bin_count; b++)
      if (a.hash[b].toc_index < a.toc_entry_count)
        bin_of[a.hash[b].toc_index] = b;
    for (uint16_t i = 0; i < a.toc_entry_count; i++) {
      const tyar::toc_entry_t& e = a.toc[i];
      const char* name = tyar::entry_name(a, i);
      uint32_t offset = a.data_offset + e.file_offset;
      const unsigned char* data = a.block + offset;
      std::string tail = m_o.m_credits ? credits_of(data, e.file_size) : "";
      // With no recorded values a comparison would mark nearly every resource as damaged, so this
      // case is told apart first.
      if (!recorded) {
        tail += "  check value not recorded";
      } else if (crc32_of(data, e.file_size) != e.file_check_value) {
        tail += "  DAMAGED";
        damaged = true;
      }
      if (!m_o.m_long_list) {
        m_out << format("%8u %8u  %s%s\n", e.file_size, offset,
                        shown(name).c_str(), tail.c_str());
        continue;
      }
      uint16_t h = fletcher16_str(name);
      std::string bin = "-", dist = "-";
      if (bin_of[i] != tyar::empty_bin) {
        bin = std::to_string(bin_of[i]);
        // How many bins past its start bin the entry sits, wrapping at the table's end; the mask
        // does this for a bin count that is a power of two. With 8 bins, start bin 7 and bin 1, (1
        // - 7) & 7 gives 2.
        dist = std::to_string((bin_of[i] - tyar::start_bin(h)) &
                              (a.hash_bin_count - 1u));
      }
      m_out << format("%5u %6u %8u %04X %5s %3s %08X  %s%s\n", i, e.file_size,
                      offset, h, bin.c_str(), dist.c_str(), e.file_check_value,
                      shown(name).c_str(), tail.c_str());
    }
    if (damaged)
      m_context.error(m_archive, "holds damaged resources (marked DAMAGED)");
    return 0;
  }

  // "  TITLE by AUTHOR / GROUP" of a picture with a SAUCE record, or "".
  static std::string credits_of(const unsigned char* data, uint32_t size) {
    // A tbm picture is skipped over first, so only what follows it is searched for the record;
    // other data is searched from its first byte. The size test comes before memcmp, so very short
    // data is not compared at all.
    size_t from = 0;
    if (size >= tbm_data_offset && memcmp(data, &tbm_magic, 4) == 0)
      from = tool_picture::tbm_chunk_size(data, size);
    tool_picture::sauce_record s =
        tool_picture::split_sauce(data + from, size - from).m_sauce;
    if (!s.has_credits())
      return "";
    return "  " +
           shown(tool_text::cp437_text_to_utf8(tool_picture::credit_line(s)));
  }

  // Creates the folders of a name below root, refusing to pass through a
  // symbolic link (which could point outside root).
  static bool make_parents(const fs::path& root, const std::string& name,
                           std::string* error) {
    // Starts at root without testing it, so the folder given with -C may itself be a link; each
    // level below is tested. For "a/b/c.txt" this makes root/a and root/a/b and stops before the
    // file name.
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
      throw tool_error{m_archive, "looking up '" + shown(name) +
                                      "': " + tyar::fault_message(f)};
    // Only a NAME typed without a trailing slash takes the entry of that very name at once;
    // "docs/" asks for the folder first.
    if (index != tyar::empty_bin && given == name)
      return {index};
    std::vector<uint16_t> found;
    // The slash in the prefix keeps "docs" from picking "docs2/a".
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
    // Without NAMEs everything starts out picked; with them nothing does, and the loop below marks
    // what they ask for. Overlapping NAMEs mark an entry again without extracting it twice.
    std::vector<bool> picked(a.toc_entry_count, m_o.m_operands.empty());
    for (const std::string& name : m_o.m_operands) {
      std::vector<uint16_t> found = entries_named(a, name);
      if (found.empty())
        m_context.error(m_archive,
                        "'" + shown(name) + "' is not in the archive");
      for (uint16_t i : found)
        picked[i] = true;
    }
    // A name held twice: the reader serves the one its lookup finds, so
    // extracting both would let the other overwrite it.
    std::map<std::string, int> seen;
    // Counts over the whole archive, not only the picked entries, so a double name refuses the
    // command even if other resources were asked for.
    for (uint16_t i = 0; i < a.toc_entry_count; i++)
      seen[tyar::entry_name(a, i)]++;
    std::string twice;
    for (const auto& [name, count] : seen)
      if (count > 1)
        twice += (twice.empty() ? "'" : ", '") + shown(name) + "'";
    if (!twice.empty() && !m_o.m_keep_first)
      throw tool_error{m_archive, "holds these names more than once: " + twice +
                                      " (--keep-first extracts the one the "
                                      "reader finds)"};
    // Has an effect only under --keep-first, since double names have thrown by now otherwise. With
    // one name at entries 2 and 5 and find giving 2, entry 5 is dropped; if find fails, both are.
    for (uint16_t i = 0; i < a.toc_entry_count; i++) {
      const char* name = tyar::entry_name(a, i);
      uint16_t served = i;
      if (picked[i] && seen[name] > 1 &&
          (tyar::find(a, name, &served) != tyar::fault_none || served != i))
        picked[i] = false;
    }
    // Leaves before the name and folder tests below, because no file name is made from an entry
    // here.
    if (m_o.m_to_stdout)
      return extract_to_stdout(a, picked);
    // An archive holding a name that leads out of the folder is hostile:
    // nothing of it is written.
    for (uint16_t i = 0; i < a.toc_entry_count; i++) {
      // Tested in a pass of its own, so that the refusal comes before the folder is created or a
      // first file is written.
      std::string name = tyar::entry_name(a, i);
      if (picked[i] && !is_safe_name(name))
        throw tool_error{m_archive, "refusing to extract '" + shown(name) +
                                        "': absolute, empty or '..' path"};
    }
    fs::path root = m_o.m_has_dir ? fs::path(m_o.m_dir) : fs::path(".");
    std::error_code ec;
    // symlink_status counts a link to nothing as existing, so no folder is made through it; the
    // is_directory test below follows the link and refuses it.
    if (m_o.m_has_dir && !fs::exists(fs::symlink_status(root, ec)) &&
        !fs::create_directories(root, ec))
      throw tool_error{m_o.m_dir, "cannot create the folder: " + ec.message()};
    if (!fs::is_directory(root, ec))
      throw tool_error{root.string(), "not a folder"};
    for (uint16_t i = 0; i < a.toc_entry_count; i++)
      if (picked[i])
        extract_entry(a, i, root);
    return 0;
  }

  // The picked entries one after the other on standard output.
  int extract_to_stdout(const tyar::layout& a,
                        const std::vector<bool>& picked) {
    bytes_t all;
    for (uint16_t i = 0; i < a.toc_entry_count; i++) {
      if (!picked[i] || !check_entry(a, i))
        continue;
      const tyar::toc_entry_t& e = a.toc[i];
      const unsigned char* data = a.block + a.data_offset + e.file_offset;
      all.insert(all.end(), data, data + e.file_size);
      if (m_o.m_verbose)
        m_context.err() << shown(tyar::entry_name(a, i)) << "\n";
    }
    m_context.write_output("-", all);
    return 0;
  }

  // Whether entry i may be written: its check value matches, or
  // --no-check says to write it all the same.
  bool check_entry(const tyar::layout& a, uint16_t i) {
    // Reports a mismatch itself, so callers just pass over the entry on false. When the archive
    // has no recorded values there is nothing to compare, and the entry goes through.
    const tyar::toc_entry_t& e = a.toc[i];
    const unsigned char* data = a.block + a.data_offset + e.file_offset;
    uint32_t crc = crc32_of(data, e.file_size);
    if (crc != e.file_check_value && !m_o.m_no_check &&
        check_values_recorded(a)) {
      m_context.error(m_archive,
                      format("'%s' is damaged (check value %08X, contents "
                             "give %08X); not extracted (--no-check "
                             "extracts it anyway)",
                             shown(tyar::entry_name(a, i)).c_str(),
                             e.file_check_value, crc));
      return false;
    }
    return true;
  }

  // Writes one entry below root, or reports why not.
  void extract_entry(const tyar::layout& a, uint16_t i, const fs::path& root) {
    std::string name = tyar::entry_name(a, i);
    const tyar::toc_entry_t& e = a.toc[i];
    const unsigned char* data = a.block + a.data_offset + e.file_offset;
    // Computed here as well as in check_entry, because the warning at the end has to know whether
    // --no-check let a damaged resource through.
    uint32_t crc = crc32_of(data, e.file_size);
    // Takes any difference made by escaping as the sign of a control character. It comes before
    // the check value, so such an entry gets one message only.
    if (shown(name) != name) {
      m_context.error(m_archive, "refusing '" + shown(name) +
                                     "' as a file name: it holds control "
                                     "characters");
      return;
    }
    if (!check_entry(a, i))
      return;
    std::string error;
    if (!make_parents(root, name, &error)) {
      m_context.error(m_archive, "extracting '" + shown(name) + "': " + error);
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
    if (crc != e.file_check_value && check_values_recorded(a))
      m_context.warning(target.string(), "written although damaged");
    if (m_o.m_verbose)
      m_out << shown(name) << "\n";
  }

  int verify_archive() {
    // Read a little more than the reader could, to report the size.
    bytes_t bytes = m_context.read_input(m_o.m_archive);
    std::vector<std::string> problems = verify(bytes);
    for (const std::string& p : problems)
      m_context.error(m_archive, p);
    if (!problems.empty())
      return 1;
    // The header may be read in place only now: verify has found the layout sound, so the bytes
    // are long enough to hold one.
    const tyar::archive_header_t* h =
        reinterpret_cast<const tyar::archive_header_t*>(bytes.data());
    tyar::layout a;
    check_loadable(bytes, &a);
    m_out << format("%s: ok, %u resources, %zu bytes%s\n", m_archive.c_str(),
                    h->toc_entry_count, bytes.size(),
                    check_values_recorded(a) ? ""
                                             : " (check values not recorded)");
    return 0;
  }

private:
  const settings m_o;
  tool_cli::tool_context& m_context;
  std::ostream& m_out;
  std::string m_archive; // as messages name it
};

// Runs one of archive_job's commands.
tool_cli::command_body_t job(int (archive_job::*command)()) {
  // Captures the method pointer by value and builds the job inside the call, so the entries of
  // c_tool stay usable after job has returned and no state passes from one run to the next.
  return [command](tool_cli::tool_context& context,
                   const tool_cli::command_line& line) {
    archive_job j(line, context);
    return (j.*command)();
  };
}

// In each command the two numbers bound the operands, ARCHIVE included: create needs 2, the
// archive and one path. The long option names are the keys settings_of asks for, so a renamed
// option has to change in both places.
const tool_cli::tool_spec c_tool = {
    "tyar",
    c_usage,
    {
        {"-C", "--directory", true},
        {"-l", "--long", false},
        {"-v", "--verbose", false},
        {"-L", "--follow-links", false},
        {nullptr, "--no-check", false},
        {"-O", "--to-stdout", false},
        {nullptr, "--keep-first", false},
        {nullptr, "--credits", false},
    },
    {
        {"create",
         "ARCHIVE PATH...",
         2,
         tool_cli::c_any,
         {"--directory", "--verbose", "--follow-links"},
         job(&archive_job::create),
         "packs files and folders into an archive"},
        {"add",
         "ARCHIVE PATH...",
         2,
         tool_cli::c_any,
         {"--directory", "--verbose", "--follow-links"},
         job(&archive_job::add),
         "adds or replaces resources of an archive"},
        {"list",
         "ARCHIVE",
         1,
         1,
         {"--long", "--verbose", "--credits"},
         job(&archive_job::list),
         "lists an archive's resources"},
        {"extract",
         "ARCHIVE [NAME...]",
         1,
         tool_cli::c_any,
         {"--directory", "--verbose", "--no-check", "--to-stdout",
          "--keep-first"},
         job(&archive_job::extract),
         "writes resources out as files"},
        {"verify",
         "ARCHIVE",
         1,
         1,
         {},
         job(&archive_job::verify_archive),
         "checks an archive whole"},
    }};

} // namespace

} // namespace tyar_tool

int tyar_main(const std::vector<std::string>& args, std::istream& in,
              std::ostream& out, std::ostream& err) {
  return tool_cli::run_commands(tyar_tool::c_tool, args, in, out, err);
}
