// Writing and checking TYAR archives on the host, on top of the reader's
// own format definitions (tyar.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/tool_fs.h"
#include "memory.h"
#include "tyar.h"

namespace tyar_tool {

using tool_fs::bytes_t;

// The reader's paragraph memory budget: a larger archive cannot load.
const uint32_t reader_memory_budget = sim::dos_memory_budget;
// Resources start on a paragraph so that cells are aligned and a resource
// of any size can be read through one 16-bit range.
const uint32_t resource_alignment = 16;

struct resource {
  std::string name; // byte-exact, as the reader looks it up
  bytes_t bytes;
};

// A name a file may carry: non-empty, relative, '/'-separated, with no
// empty, "." or ".." component, so it can never lead outside a folder.
bool is_safe_name(const std::string& name);

// Why extract would not write a file of this name (it leads outside the
// folder, or holds control characters a terminal would act on), or "".
std::string name_refusal(const std::string& name);

// Whether the archive's writer recorded check values. The reader ignores
// them, so a writer may leave them all 0; then none can be compared.
bool check_values_recorded(const tyar::layout& a);

// Builds the archive holding the resources (in any order). On a refusal
// (something the reader could not load) returns false with the reason.
bool try_build(std::vector<resource> resources, bytes_t* out_archive,
               std::string* out_error);

// The smallest window that places every hash in distinct bins, each within
// `window` bins of its start bin; fills out_bins (toc_index per bin, empty
// bins empty_bin) for that window. Deterministic.
uint16_t place(const std::vector<uint16_t>& hashes, uint16_t bin_count,
               std::vector<uint16_t>* out_bins);

// CRC-32 of a byte range (zlib).
uint32_t crc32_of(const unsigned char* p, size_t size);

// Checks what the reader checks before handing out anything: the layout
// and every entry's name and resource fields. Returns "" when all hold.
std::string check_loadable(const bytes_t& archive, tyar::layout* out);

// Everything verify checks: size limits, layout, entries, the bins (every
// entry in exactly one bin, reachable by its name through the reader's
// lookup), the names as extract checks them and the check values, when
// recorded. One line per problem; empty when sound.
std::vector<std::string> verify(const bytes_t& archive);

} // namespace tyar_tool
