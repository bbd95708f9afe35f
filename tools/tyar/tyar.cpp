// tyar: makes, lists, extracts and verifies the reader's TYAR archives.
//
//   tyar create ARCHIVE PATH... [-C DIR]
//   tyar list ARCHIVE [-l]
//   tyar extract ARCHIVE [NAME...] [-C DIR]
//   tyar verify ARCHIVE
//
// Exit status 0 on success, 1 when something is refused or fails, 2 on a
// usage error. Every file is written under a temporary name and renamed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tool_file_io.h"
#include "tyar_archive.h"

namespace fs = std::filesystem;
using tyar_tool::bytes_t;

namespace {

// Goes to stdout with status 0 for -h and to stderr after the message of a usage error.
const char c_usage[] =
    "usage: tyar create ARCHIVE PATH... [-C DIR]\n"
    "       tyar list ARCHIVE [-l]\n"
    "       tyar extract ARCHIVE [NAME...] [-C DIR]\n"
    "       tyar verify ARCHIVE\n"
    "\n"
    "create   packs files and folders (recursively); names are the paths\n"
    "         relative to DIR (default: the current folder), '/'-separated\n"
    "list     prints size, offset and name of each resource; -l adds the\n"
    "         layout, hashes, bins and check values\n"
    "extract  writes all or the named resources below DIR (default: .)\n"
    "verify   checks layout, hash bins, reachability and check values\n";

// What main parses from the command line and hands to one do_ function. The operands are paths to
// pack for create and resource names for extract; list and verify refuse them.
struct options {
  std::string command;
  std::string archive;
  std::vector<std::string> operands;
  std::string dir;
  // Kept apart from dir so that main can refuse a -C given to list or verify, whatever folder it
  // names.
  bool has_dir = false;
  bool long_list = false;
};

// Returns the exit status 1, so a command can report and leave in one return statement. load
// ignores that value and returns false instead.
int fail(const std::string& what, const std::string& message) {
  fprintf(stderr, "tyar: %s: %s\n", what.c_str(), message.c_str());
  return 1;
}

int usage_error(const std::string& message) {
  fprintf(stderr, "tyar: %s\n%s", message.c_str(), c_usage);
  return 2;
}

// Loads an archive that the reader would accept as far as handing out
// resources goes.
bool load(const std::string& path, bytes_t* bytes, tyar::layout* a) {
  std::string error;
  if (!tool_io::try_read_file(path, tyar::archive_size_max, bytes, &error)) {
    fail(path, error);
    return false;
  }
  // The layout is built over the buffer in bytes, so the caller keeps both together for as long as
  // it reads entries.
  error = tyar_tool::check_loadable(*bytes, a);
  if (!error.empty()) {
    fail(path, "not a loadable archive: " + error);
    return false;
  }
  return true;
}

// The name a path (relative to the -C root) gets in the archive, or ""
// when it would lie outside the root.
std::string name_of(const fs::path& rel) {
  std::string name;
  // Normalizing first resolves inner '..' parts: "a/../b" gives "b", while "../b" keeps its
  // leading '..' and is refused below. A trailing slash leaves an empty last part, which is
  // skipped, so "art/" and "art" get the same name.
  for (const fs::path& part : rel.lexically_normal()) {
    std::string s = part.string();
    if (s.empty() || s == ".")
      continue;
    if (s == ".." || part.has_root_directory())
      return "";
    name += (name.empty() ? "" : "/") + s;
  }
  return name;
}

// Collects all files in memory, builds the archive there and writes it last, so an unreadable or
// refused input leaves an existing archive as it was.
int do_create(const options& o) {
  if (o.operands.empty())
    return usage_error("create: no PATH given");
  fs::path root = o.has_dir ? fs::path(o.dir) : fs::path(".");
  std::error_code ec;
  std::vector<tyar_tool::resource> resources;
  // Reads one file into resources under its archive name. False means the error is already
  // reported and the command must stop.
  auto add = [&](const fs::path& full, const std::string& name) -> bool {
    // Matters when the archive lies inside a folder being packed. If the archive does not exist
    // yet, equivalent gives false and puts the error in ec, and the file is packed as usual.
    // Skipping counts as success, so the rest is still packed.
    if (fs::equivalent(full, o.archive, ec)) {
      fprintf(stderr, "tyar: %s: is the archive itself, not packed\n",
              full.c_str());
      return true;
    }
    tyar_tool::resource r;
    r.name = name;
    std::string error;
    if (!tool_io::try_read_file(full.string(), tyar::resource_size_max,
                                &r.bytes, &error)) {
      fail(full.string(), error);
      return false;
    }
    resources.push_back(std::move(r));
    return true;
  };
  for (const std::string& operand : o.operands) {
    fs::path rel(operand);
    std::string base = name_of(rel);
    // The root itself also has an empty name, so it must be told apart from a path that name_of
    // refused.
    bool is_root =
        rel.lexically_normal() == "." || rel.lexically_normal() == "./";
    if (rel.is_absolute() || (base.empty() && !is_root))
      return fail(operand, "lies outside the -C folder; give paths relative "
                           "to it");
    fs::path full = root / rel;
    // status follows symbolic links, so an operand that links to a file or folder is packed like
    // its target.
    fs::file_status st = fs::status(full, ec);
    if (fs::is_regular_file(st)) {
      if (!add(full, base))
        return 1;
    } else if (fs::is_directory(st)) {
      fs::recursive_directory_iterator it(full, ec), end;
      for (; !ec && it != end; it.increment(ec)) {
        fs::file_status s = it->status(ec);
        // Real folders are only walked, not stored, so an empty folder leaves no trace in the
        // archive. The iterator does not descend into links to folders, and such a link is not
        // skipped here: it fails the regular file test below instead of being left out silently.
        if (fs::is_directory(s) && !it->is_symlink(ec))
          continue;
        // For the operand "art", the file art/a/b.txt has the sub "a/b.txt" and the name
        // "art/a/b.txt". For the operand "." the base is empty and the sub is the whole name.
        std::string sub = it->path().lexically_relative(full).generic_string();
        std::string name = base.empty() ? sub : base + "/" + sub;
        if (!fs::is_regular_file(s))
          return fail(it->path().string(), "not a regular file");
        if (!add(it->path(), name))
          return 1;
      }
      // A failed increment ends the loop with ec set, so without this test a partly read folder
      // would pass as complete.
      if (ec)
        return fail(full.string(), ec.message());
    } else {
      return fail(full.string(), ec ? ec.message() : "not a file or folder");
    }
  }
  bytes_t archive;
  std::string error;
  if (!tyar_tool::try_build(std::move(resources), &archive, &error))
    return fail(o.archive, error);
  if (!tool_io::try_write_file_atomic(o.archive, archive, &error))
    return fail(o.archive, error);
  return 0;
}

// Prints one line per resource in table order. With -l it also inverts the hash table, to show
// which bin leads to each entry.
int do_list(const options& o) {
  if (!o.operands.empty())
    return usage_error("list: unexpected " + o.operands[0]);
  bytes_t bytes;
  tyar::layout a;
  if (!load(o.archive, &bytes, &a))
    return 1;
  if (o.long_list) {
    printf("archive %s: %u bytes\n", o.archive.c_str(), a.size);
    printf("toc: %u entries at %u, %u bytes\n", a.toc_entry_count, a.toc_offset,
           a.toc_size);
    printf("hash: %u bins, window %u\n", a.hash_bin_count,
           a.hash_neighbor_count);
    printf("data: %u bytes at %u\n", a.data_size, a.data_offset);
    printf("%5s %6s %8s %4s %5s %3s %8s  %s\n", "index", "size", "offset",
           "hash", "bin", "+", "crc32", "name");
  }
  // Maps entry to bin, the reverse of the hash table. Entries that no bin refers to keep empty_bin
  // and are shown as "-". Indexes outside the table, including those of unused bins, must not be
  // used as subscripts here.
  std::vector<uint32_t> bin_of(a.toc_entry_count, tyar::empty_bin);
  for (uint32_t b = 0; b < a.hash_bin_count; b++)
    if (a.hash[b].toc_index < a.toc_entry_count)
      bin_of[a.hash[b].toc_index] = b;
  for (uint16_t i = 0; i < a.toc_entry_count; i++) {
    const tyar::toc_entry_t& e = a.toc[i];
    const char* name = tyar::entry_name(a, i);
    // file_offset counts from the start of the data area; the sum is the position in the archive
    // file.
    uint32_t offset = a.data_offset + e.file_offset;
    if (!o.long_list) {
      printf("%8u %8u  %s\n", e.file_size, offset, name);
      continue;
    }
    uint16_t h = fletcher16_str(name);
    std::string bin = "-", dist = "-";
    if (bin_of[i] != tyar::empty_bin) {
      bin = std::to_string(bin_of[i]);
      // Distance from the name's start bin, wrapped round the end of the table. With 8 bins, start
      // 6 and bin 1, it is (1 - 6) & 7 = 3. The mask needs a bin count that is a power of two, as
      // try_build makes it.
      dist = std::to_string((bin_of[i] - tyar::start_bin(h)) &
                            (a.hash_bin_count - 1u));
    }
    printf("%5u %6u %8u %04X %5s %3s %08X  %s\n", i, e.file_size, offset, h,
           bin.c_str(), dist.c_str(), e.file_check_value, name);
  }
  return 0;
}

// Creates the folders of a name below root, refusing to pass through a
// symbolic link (which could point outside root).
bool make_parents(const fs::path& root, const std::string& name,
                  std::string* error) {
  fs::path cur = root;
  fs::path rel(name);
  for (auto it = rel.begin(); it != rel.end(); ++it) {
    // The last part is the file itself, which do_extract writes.
    if (std::next(it) == rel.end())
      break;
    cur /= *it;
    std::error_code ec;
    // symlink_status looks at the link itself; status would follow it and report the folder behind
    // it.
    fs::file_status st = fs::symlink_status(cur, ec);
    if (fs::is_symlink(st)) {
      *error = cur.string() + " is a symbolic link; not extracting through it";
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

// Works in passes: resolve the names to entry indexes, check every picked name, then write. An
// unknown or refused name therefore stops the command before the first file is written, while a
// write error in the last pass leaves the files already extracted.
int do_extract(const options& o) {
  bytes_t bytes;
  tyar::layout a;
  if (!load(o.archive, &bytes, &a))
    return 1;
  std::vector<uint16_t> picked;
  if (o.operands.empty()) {
    for (uint16_t i = 0; i < a.toc_entry_count; i++)
      picked.push_back(i);
  }
  for (const std::string& name : o.operands) {
    uint16_t index;
    tyar::fault_t f = tyar::find(a, name.c_str(), &index);
    if (f != tyar::fault_none)
      return fail(o.archive,
                  "looking up '" + name + "': " + tyar::fault_message(f));
    // A name that is not there is no fault for find: it returns fault_none and sets the index to
    // empty_bin.
    if (index == tyar::empty_bin)
      return fail(o.archive, "'" + name + "' is not in the archive");
    picked.push_back(index);
  }
  // Refuse before writing anything.
  for (uint16_t i : picked) {
    std::string name = tyar::entry_name(a, i);
    if (!tyar_tool::is_safe_name(name))
      return fail(o.archive, "refusing to extract '" + name +
                                 "': absolute, empty or '..' path");
  }
  fs::path root = o.has_dir ? fs::path(o.dir) : fs::path(".");
  std::error_code ec;
  // The root must exist already; make_parents creates only the folders below it.
  if (!fs::is_directory(root, ec))
    return fail(root.string(), "not a folder");
  for (uint16_t i : picked) {
    std::string name = tyar::entry_name(a, i);
    std::string error;
    if (!make_parents(root, name, &error))
      return fail(o.archive, "extracting '" + name + "': " + error);
    fs::path target = root / name;
    if (fs::is_directory(fs::symlink_status(target, ec)))
      return fail(target.string(), "exists and is a folder");
    // load has run check_entry_file on each entry, so this range has been checked against the
    // layout.
    const unsigned char* data = a.block + a.data_offset + a.toc[i].file_offset;
    bytes_t content(data, data + a.toc[i].file_size);
    if (!tool_io::try_write_file_atomic(target.string(), content, &error))
      return fail(target.string(), error);
  }
  return 0;
}

// Reads the file directly instead of through load, which would stop at the first fault, so that
// every problem verify collects is printed.
int do_verify(const options& o) {
  if (!o.operands.empty())
    return usage_error("verify: unexpected " + o.operands[0]);
  bytes_t bytes;
  std::string error;
  // Read a little more than the reader could, to report the size.
  if (!tool_io::try_read_file(o.archive, 64u << 20, &bytes, &error))
    return fail(o.archive, error);
  std::vector<std::string> problems = tyar_tool::verify(bytes);
  for (const std::string& p : problems)
    fprintf(stderr, "tyar: %s: %s\n", o.archive.c_str(), p.c_str());
  if (!problems.empty())
    return 1;
  // Reached only when verify found no problem, so the layout check has accepted this header.
  const tyar::archive_header_t* h =
      reinterpret_cast<const tyar::archive_header_t*>(bytes.data());
  printf("%s: ok, %u resources, %zu bytes\n", o.archive.c_str(),
         h->toc_entry_count, bytes.size());
  return 0;
}

} // namespace

// Options and plain arguments may be mixed in any order; the first two plain arguments are the
// command and the archive. Options that don't suit the command are refused before any file is
// touched.
int main(int argc, char** argv) {
  options o;
  std::vector<std::string> args;
  bool options_end = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // A lone "-" and an empty argument count as plain arguments. After "--" everything does, which
    // allows names that begin with '-'.
    if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
      args.push_back(arg);
    } else if (arg == "--") {
      options_end = true;
    } else if (arg == "-h" || arg == "--help") {
      fputs(c_usage, stdout);
      return 0;
    } else if (arg == "-C") {
      if (i + 1 >= argc)
        return usage_error("-C needs a folder");
      // Takes the next argument as it is, even if it begins with '-'. A repeated -C replaces the
      // earlier one.
      o.dir = argv[++i];
      o.has_dir = true;
    } else if (arg == "-l") {
      o.long_list = true;
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  if (args.size() < 2)
    return usage_error(args.empty() ? "no command given" : "no ARCHIVE given");
  o.command = args[0];
  o.archive = args[1];
  o.operands.assign(args.begin() + 2, args.end());
  if (o.long_list && o.command != "list")
    return usage_error("-l belongs to list");
  if (o.has_dir && o.command != "create" && o.command != "extract")
    return usage_error("-C belongs to create and extract");
  int status;
  if (o.command == "create")
    status = do_create(o);
  else if (o.command == "list")
    status = do_list(o);
  else if (o.command == "extract")
    status = do_extract(o);
  else if (o.command == "verify")
    status = do_verify(o);
  else
    return usage_error("unknown command " + o.command);
  // `list > /dev/full` must not look like success.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    // fflush reports what is still buffered, and ferror remembers a write that failed earlier.
    // Either one replaces the status of the command.
    fprintf(stderr, "tyar: cannot write to standard output\n");
    return 1;
  }
  return status;
}
