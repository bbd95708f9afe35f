/*
 * Builds archives in memory and checks existing ones. try_build sorts and validates the resources,
 * has place assign each name to a hash bin, computes all offsets and sizes, and only then fills
 * the buffer, with the check values last because they cover the rest. check_loadable stops at the
 * first fault in the layout or the entries, while verify collects problems and also tests the hash
 * bins, lookups and check values. Both go through tyar::check_layout first, and later steps rely
 * on the layout it fills in.
 */
#include "tyar/tyar_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "common/tool_cli.h"
#include "common/tool_text.h"

namespace tyar_tool {

namespace {

using tool_cli::format;

// Rounds v up to a multiple of a: align_up(13, 4) is 16, and 16 stays 16. The sum must not pass 32
// bits, so callers limit v first.
uint32_t align_up(uint32_t v, uint32_t a) { return (v + a - 1) / a * a; }

// Copies the raw bytes of value, so offset needs no alignment. The buffer must already reach past
// offset + sizeof value.
template <typename T> void put(bytes_t* out, uint32_t offset, const T& value) {
  memcpy(out->data() + offset, &value, sizeof value);
}

// Kuhn's augmenting paths over "entry may sit in bin": entries are matched
// in order, each trying the bins of its window in probe order.
class matcher {
public:
  // Keeps a reference to hashes, so the vector must outlive the matcher.
  matcher(const std::vector<uint16_t>& hashes, uint16_t bin_count,
          uint16_t window)
      : m_hashes(hashes), m_bin_count(bin_count), m_window(window),
        m_bins(bin_count, tyar::empty_bin), m_seen(bin_count, 0) {}

  // Places the entries one by one; an entry once placed may move to another bin later but never
  // loses its place. False means that no assignment exists for this window, and bins() is then
  // incomplete.
  bool run() {
    for (size_t e = 0; e < m_hashes.size(); e++) {
      // A new number makes all marks in m_seen stale without clearing the vector. It starts at 1,
      // so the initial 0 never counts as seen.
      m_round++;
      if (!augment((uint16_t)e))
        return false;
    }
    return true;
  }
  const std::vector<uint16_t>& bins() const { return m_bins; }

private:
  // Finds a bin for e, moving other entries if needed. Say entry 0 is in bin 4, entry 1 in bin 5,
  // and entry 2 may use only these two. If entry 0 may also use the free bin 3, it moves there and
  // entry 2 takes bin 4. A failed call changes no bin.
  bool augment(uint16_t e) {
    for (uint16_t i = 0; i < m_window; i++) {
      uint16_t bin = tyar::probe_bin(m_hashes[e], i, m_bin_count);
      if (m_bins[bin] == tyar::empty_bin) {
        m_bins[bin] = e;
        return true;
      }
    }
    // The first loop found no free bin, so every bin in this window holds an entry that can be
    // asked to move.
    for (uint16_t i = 0; i < m_window; i++) {
      uint16_t bin = tyar::probe_bin(m_hashes[e], i, m_bin_count);
      // Each bin is tried once per round. This ends cycles of entries that would displace each
      // other and limits the recursion depth to the number of bins.
      if (m_seen[bin] == m_round)
        continue;
      m_seen[bin] = m_round;
      // On success the occupant already has its new bin, so overwriting this one loses nothing.
      if (augment(m_bins[bin])) {
        m_bins[bin] = e;
        return true;
      }
    }
    return false;
  }

  const std::vector<uint16_t>& m_hashes;
  uint16_t m_bin_count;
  uint16_t m_window;
  // Entry index held by each bin, or empty_bin.
  std::vector<uint16_t> m_bins;
  // Round in which each bin was last tried for displacement.
  std::vector<unsigned> m_seen;
  unsigned m_round = 0;
};

} // namespace

// Accepts only names that stay below the folder they are joined to. A NUL is refused because the
// name is also handled as a C string, which would end there.
bool is_safe_name(const std::string& name) {
  if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos)
    return false;
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    // Without a further '/', end is npos and the part runs to the end of the name. "a//b" and "a/"
    // both produce an empty part and are refused.
    std::string part = name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..")
      return false;
    if (end == std::string::npos)
      return true;
    start = end + 1;
  }
}

// Returns the reason as text, or "" for an acceptable name. A name that escaped_controls returns
// unchanged holds nothing that needs escaping.
std::string name_refusal(const std::string& name) {
  if (!is_safe_name(name))
    return "absolute, empty or '..' path";
  if (tool_text::escaped_controls(name) != name)
    return "it holds control characters";
  return "";
}

// One value that is not 0 is enough to treat the archive as carrying check values; with all of
// them 0, verify skips the comparisons instead of reporting each as a mismatch.
bool check_values_recorded(const tyar::layout& a) {
  const tyar::archive_header_t* h =
      reinterpret_cast<const tyar::archive_header_t*>(a.block);
  bool any = h->archive_check_value || h->header_check_value ||
             h->toc_check_value || h->hash_bins_check_value;
  for (uint16_t i = 0; i < a.toc_entry_count && !any; i++)
    any = a.toc[i].file_check_value != 0;
  return any;
}

uint32_t crc32_of(const unsigned char* p, size_t size) {
  // The inner call yields zlib's initial value. Empty input gives 0, also when p is null, as
  // data() of an empty vector may be.
  return (uint32_t)crc32(crc32(0L, Z_NULL, 0), p, (uInt)size);
}

// Returns the smallest window in which all entries fit and stores the matching bins. With 8 bins
// and a needed window of 3, the bisection tries 4 (fits), 2 (does not) and 3 (fits), then stops
// with lo = hi = 3.
uint16_t place(const std::vector<uint16_t>& hashes, uint16_t bin_count,
               std::vector<uint16_t>* out_bins) {
  // Feasibility grows with the window, so the smallest is found by
  // bisection; a window of bin_count always works when the entries fit.
  uint16_t lo = 1, hi = bin_count;
  while (lo < hi) {
    uint16_t mid = (uint16_t)(lo + (hi - lo) / 2);
    if (matcher(hashes, bin_count, mid).run())
      hi = mid;
    else
      lo = (uint16_t)(mid + 1);
  }
  // The last window tried in the loop need not be the chosen one, so the matching is made again
  // for lo. It succeeds, since lo is then a window known to fit.
  matcher m(hashes, bin_count, lo);
  m.run();
  *out_bins = m.bins();
  return lo;
}

// All refusals come before out_archive is touched, so on failure it keeps its old contents and
// only out_error is set.
bool try_build(std::vector<resource> resources, bytes_t* out_archive,
               std::string* out_error) {
  // Sorting makes the result independent of the order in which the resources were given, and
  // brings equal names together, so comparing neighbours finds every duplicate.
  std::sort(
      resources.begin(), resources.end(),
      [](const resource& a, const resource& b) { return a.name < b.name; });
  uint64_t names_size = 0;
  for (size_t i = 0; i < resources.size(); i++) {
    const resource& r = resources[i];
    if (!is_safe_name(r.name)) {
      *out_error = format("'%s': not a relative '/'-separated name without "
                          "'.' or '..' parts",
                          tool_text::escaped_controls(r.name).c_str());
      return false;
    }
    if (i > 0 && resources[i - 1].name == r.name) {
      *out_error = format("'%s': duplicate name",
                          tool_text::escaped_controls(r.name).c_str());
      return false;
    }
    if (r.bytes.size() > tyar::resource_size_max) {
      *out_error = format("'%s': %zu bytes, larger than the %u bytes a "
                          "resource can have",
                          tool_text::escaped_controls(r.name).c_str(),
                          r.bytes.size(), (unsigned)tyar::resource_size_max);
      return false;
    }
    // Each name is stored with its closing NUL.
    names_size += r.name.size() + 1;
  }
  uint64_t entry_count = resources.size();
  // One entry more than there are resources, for the closing entry, followed by the names.
  uint64_t toc_size =
      (entry_count + 1) * sizeof(tyar::toc_entry_t) + names_size;
  // The closing entry's 16-bit name offset marks the end of the TOC region.
  if (toc_size > 0xFFFF) {
    *out_error = format("table of contents and names of %llu bytes, beyond "
                        "the 65535 bytes (64 KB) names can be addressed in",
                        (unsigned long long)toc_size);
    return false;
  }

  // Twice as many bins as entries keeps the windows short.
  uint32_t bin_count = 1;
  // The result is a power of two: 5 entries need at least 10 bins and get 16. No entries give 1
  // bin, which stays empty. The limit on toc_size above keeps the counts small enough for their
  // 16-bit fields.
  while (bin_count < 2 * entry_count)
    bin_count *= 2;
  std::vector<uint16_t> hashes;
  for (const resource& r : resources)
    hashes.push_back(fletcher16_str(r.name.c_str()));
  std::vector<uint16_t> bins;
  uint16_t window = place(hashes, (uint16_t)bin_count, &bins);

  uint32_t toc_offset = sizeof(tyar::archive_header_t);
  uint32_t hash_offset = align_up(toc_offset + (uint32_t)toc_size, 4);
  uint32_t hash_size = bin_count * sizeof(tyar::hash_entry_fletcher16_t);
  uint32_t data_offset = align_up(hash_offset + hash_size, resource_alignment);
  std::vector<uint32_t> file_offsets;
  uint64_t used = 0;
  for (const resource& r : resources) {
    used = align_up((uint32_t)used, resource_alignment);
    file_offsets.push_back((uint32_t)used);
    used += r.bytes.size();
    // Stopping here keeps used within 32 bits for the casts. file_offsets is then too short, but
    // the total is certain to exceed archive_size_max and is refused below.
    if (used > tyar::archive_size_max)
      break;
  }
  // A resource must end strictly before the end of the data area.
  uint64_t data_size = align_up((uint32_t)used + 1, resource_alignment);
  uint64_t total = data_offset + data_size;
  if (total > tyar::archive_size_max) {
    *out_error =
        format("archive would be %llu bytes, above 1 MB (%u bytes), "
               "which the reader can never load",
               (unsigned long long)total, (unsigned)tyar::archive_size_max);
    return false;
  }
  if (total > reader_memory_budget) {
    *out_error = format("archive would be %llu bytes, above the reader's "
                        "memory budget of %u bytes (384 KB)",
                        (unsigned long long)total, reader_memory_budget);
    return false;
  }

  bytes_t& a = *out_archive;
  // Starting from zeros gives the padding and the unused fields a fixed value, so equal input
  // produces equal bytes.
  a.assign((size_t)total, 0);
  // Name offsets count from the start of the table of contents, and the first name follows the
  // closing entry. If P is this first offset, the names "a" and "bc" lie at P and P + 2, and the
  // closing entry gets P + 5, which equals toc_size.
  uint32_t name_offset =
      (uint32_t)(entry_count + 1) * sizeof(tyar::toc_entry_t);
  for (size_t i = 0; i <= resources.size(); i++) {
    tyar::toc_entry_t e = {};
    e.name_offset = (uint16_t)name_offset;
    if (i < resources.size()) {
      const resource& r = resources[i];
      e.name_size = (uint16_t)r.name.size();
      e.file_offset = file_offsets[i];
      e.file_size = (uint32_t)r.bytes.size();
      e.file_check_value = crc32_of(r.bytes.data(), r.bytes.size());
      memcpy(a.data() + toc_offset + name_offset, r.name.c_str(),
             r.name.size() + 1);
      // An empty vector may have a null data(), which memcpy must not be given even for 0 bytes.
      if (!r.bytes.empty())
        memcpy(a.data() + data_offset + e.file_offset, r.bytes.data(),
               r.bytes.size());
      name_offset += e.name_size + 1;
    } else {
      e.file_offset = (uint32_t)used; // the closing entry marks the ends
    }
    put(&a, toc_offset + (uint32_t)i * sizeof e, e);
  }
  for (uint32_t b = 0; b < bin_count; b++) {
    tyar::hash_entry_fletcher16_t h = {};
    h.toc_index = bins[b];
    // empty_bin is no index into hashes, so unused bins get the hash 0.
    h.name_hash = bins[b] == tyar::empty_bin ? 0 : hashes[bins[b]];
    put(&a, hash_offset + b * (uint32_t)sizeof h, h);
  }

  tyar::archive_header_t h = {};
  memcpy(h.header_magic, tyar::header_magic_v0, sizeof h.header_magic);
  h.data_offset = data_offset;
  h.data_size = (uint32_t)data_size;
  h.toc_entry_count = (uint16_t)entry_count;
  h.toc_offset = toc_offset;
  h.toc_size = (uint32_t)toc_size;
  // The table and the bins must be complete before their check values are taken, and both values
  // must be in the header before the header's own is computed.
  h.toc_check_value = crc32_of(a.data() + toc_offset, (size_t)toc_size);
  h.hash_bin_count = (uint16_t)bin_count;
  h.hash_neighbor_count = window;
  h.hash_bins_offset = hash_offset;
  h.hash_bins_size = hash_size;
  h.hash_bins_check_value = crc32_of(a.data() + hash_offset, hash_size);
  // Each check value covers its bytes with the check values themselves 0.
  h.header_check_value =
      crc32_of(reinterpret_cast<const unsigned char*>(&h), sizeof h);
  // The header goes in with archive_check_value still 0, the whole archive is summed, and the
  // header is written again with the result. verify repeats this by clearing the same field in a
  // copy.
  put(&a, 0, h);
  h.archive_check_value = crc32_of(a.data(), a.size());
  put(&a, 0, h);
  return true;
}

// Returns "" when the archive can be used, otherwise the first fault. The hash bins, check values
// and safety of the names are not judged here. The size is tested first because the layout check
// takes it as 32 bits.
std::string check_loadable(const bytes_t& archive, tyar::layout* out) {
  if (archive.size() > tyar::archive_size_max)
    return format("%zu bytes, above the %u bytes the reader can load",
                  archive.size(), (unsigned)tyar::archive_size_max);
  tyar::fault_t f =
      tyar::check_layout(archive.data(), (uint32_t)archive.size(), out);
  if (f != tyar::fault_none)
    return tyar::fault_message(f);
  for (uint16_t i = 0; i < out->toc_entry_count; i++) {
    f = tyar::check_entry_name(*out, i);
    if (f == tyar::fault_none)
      f = tyar::check_entry_file(*out, i);
    if (f != tyar::fault_none)
      return format("entry %u: %s", i, tyar::fault_message(f));
  }
  return "";
}

// Returns all problems found, or an empty list for a good archive. It ends early only if the size
// or the layout is wrong, since the entries could not be read reliably then.
std::vector<std::string> verify(const bytes_t& archive) {
  std::vector<std::string> problems;
  auto problem = [&](const std::string& s) { problems.push_back(s); };
  if (archive.size() > tyar::archive_size_max) {
    problem(format("%zu bytes, above the %u bytes the reader can load",
                   archive.size(), (unsigned)tyar::archive_size_max));
    return problems;
  }
  if (align_up((uint32_t)archive.size(), 16) > reader_memory_budget)
    problem(format("%zu bytes, above the reader's memory budget of %u bytes",
                   archive.size(), reader_memory_budget));
  tyar::layout a;
  tyar::fault_t f =
      tyar::check_layout(archive.data(), (uint32_t)archive.size(), &a);
  if (f != tyar::fault_none) {
    problem(tyar::fault_message(f));
    return problems;
  }

  // An entry that fails one of these is left out of the later steps that would read its name or
  // its data.
  std::vector<bool> name_ok(a.toc_entry_count), file_ok(a.toc_entry_count);
  for (uint16_t i = 0; i < a.toc_entry_count; i++) {
    f = tyar::check_entry_name(a, i);
    name_ok[i] = f == tyar::fault_none;
    if (!name_ok[i]) {
      problem(format("entry %u: %s", i, tyar::fault_message(f)));
    } else if (strlen(tyar::entry_name(a, i)) != a.toc[i].name_size) {
      problem(
          format("entry %u: name '%s' is shorter than its size %u", i,
                 tool_text::escaped_controls(tyar::entry_name(a, i)).c_str(),
                 a.toc[i].name_size));
      // Hashing and lookup stop at the first NUL, so for such an entry they would work on a
      // different name than the one recorded.
      name_ok[i] = false;
    } else {
      // A refused name is reported but stays in name_ok, so its hash and lookup are still tested.
      const std::string name = tyar::entry_name(a, i);
      const std::string why = name_refusal(name);
      if (!why.empty())
        problem(format("entry %u: extract refuses the name '%s': %s", i,
                       tool_text::escaped_controls(name).c_str(), why.c_str()));
    }
    f = tyar::check_entry_file(a, i);
    file_ok[i] = f == tyar::fault_none;
    if (!file_ok[i])
      problem(format("entry %u: %s", i, tyar::fault_message(f)));
  }

  const bool recorded = check_values_recorded(a);
  // Number of bins that refer to each entry. 0 means the entry is missing from the hash table, and
  // 2 or more that it is listed twice.
  std::vector<unsigned> bins_of(a.toc_entry_count);
  for (uint32_t b = 0; b < a.hash_bin_count; b++) {
    const tyar::hash_entry_fletcher16_t& bin = a.hash[b];
    if (bin.toc_index == tyar::empty_bin)
      continue;
    if (bin.toc_index >= a.toc_entry_count) {
      problem(format("hash bin %u: refers to entry %u of %u", b, bin.toc_index,
                     a.toc_entry_count));
      continue;
    }
    bins_of[bin.toc_index]++;
    if (name_ok[bin.toc_index]) {
      uint16_t want = fletcher16_str(tyar::entry_name(a, bin.toc_index));
      if (bin.name_hash != want)
        problem(format("hash bin %u: hash %04X, but entry %u's name hashes to "
                       "%04X",
                       b, bin.name_hash, bin.toc_index, want));
    }
  }
  for (uint16_t i = 0; i < a.toc_entry_count; i++) {
    if (bins_of[i] != 1)
      problem(
          format("entry %u: in %u hash bins, not exactly one", i, bins_of[i]));
    if (!name_ok[i] || !file_ok[i])
      continue;
    const char* name = tyar::entry_name(a, i);
    const std::string shown = tool_text::escaped_controls(name);
    uint16_t found;
    // Runs the lookup by name, so it covers the start bin, the window and the stored hash
    // together. With duplicate names one entry is found for both, and the other shows up here as a
    // mismatch.
    f = tyar::find(a, name, &found);
    if (f != tyar::fault_none)
      problem(format("entry %u: looking up '%s' meets: %s", i, shown.c_str(),
                     tyar::fault_message(f)));
    else if (found == tyar::empty_bin)
      problem(format("entry %u: '%s' is not reachable through the hash bins "
                     "(window %u)",
                     i, shown.c_str(), a.hash_neighbor_count));
    else if (found != i)
      problem(format("entry %u: looking up '%s' finds entry %u (duplicate "
                     "name)",
                     i, shown.c_str(), found));
    if (!recorded)
      continue;
    const unsigned char* data = a.block + a.data_offset + a.toc[i].file_offset;
    uint32_t crc = crc32_of(data, a.toc[i].file_size);
    if (crc != a.toc[i].file_check_value)
      problem(format("entry %u: '%s' check value %08X, contents give %08X", i,
                     shown.c_str(), a.toc[i].file_check_value, crc));
  }

  if (!recorded)
    return problems;
  tyar::archive_header_t h;
  memcpy(&h, archive.data(), sizeof h);
  // Reads the region without a range test of its own, relying on the layout check passed above.
  auto check_region = [&](const char* what, uint32_t stored, uint32_t offset,
                          uint32_t size) {
    uint32_t crc = crc32_of(archive.data() + offset, size);
    if (crc != stored)
      problem(
          format("%s check value %08X, contents give %08X", what, stored, crc));
  };
  check_region("table of contents", h.toc_check_value, h.toc_offset,
               h.toc_size);
  check_region("hash bins", h.hash_bins_check_value, h.hash_bins_offset,
               h.hash_bins_size);
  // The header's value was computed while both of these fields were 0, so they are cleared in a
  // copy before comparing.
  tyar::archive_header_t zeroed = h;
  zeroed.archive_check_value = 0;
  zeroed.header_check_value = 0;
  uint32_t crc =
      crc32_of(reinterpret_cast<const unsigned char*>(&zeroed), sizeof zeroed);
  if (crc != h.header_check_value)
    problem(format("header check value %08X, contents give %08X",
                   h.header_check_value, crc));
  // Only archive_check_value is cleared here; the header's own value was already in place when the
  // whole archive was summed.
  bytes_t copy = archive;
  memset(copy.data() + offsetof(tyar::archive_header_t, archive_check_value), 0,
         sizeof h.archive_check_value);
  crc = crc32_of(copy.data(), copy.size());
  if (crc != h.archive_check_value)
    problem(format("archive check value %08X, contents give %08X",
                   h.archive_check_value, crc));
  return problems;
}

} // namespace tyar_tool
