// Archive validation and lookup on arbitrary bytes. The shared format
// checks must never read outside the block; where they report a fault the
// reader stops by assertion on purpose, so the reader's own functions run
// only where the checks say it goes on, and must agree with them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "resource_manager.h"
#include "tessel.h"

namespace {

// Stops the run on a broken promise, so that libFuzzer keeps the input.
void require(bool ok) {
  if (!ok)
    __builtin_trap();
}

// Names worth looking up: the stored names of the first entries (copied
// out only when the shared checks say they are sound) and one taken from
// the input's last bytes.
std::vector<std::string> names_to_try(const tyar::layout& a,
                                      const uint8_t* data, size_t size) {
  std::vector<std::string> names = {"menu.cfg"};
  for (uint16_t i = 0; i < a.toc_entry_count && i < 4; i++)
    if (tyar::check_entry_name(a, i) == tyar::fault_none)
      names.push_back(tyar::entry_name(a, i));
  size_t tail = size < 24 ? size : 24;
  names.push_back(
      std::string(reinterpret_cast<const char*>(data + size - tail), tail)
          .c_str());
  return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > tyar::archive_size_max)
    return 0;
  // An exact-size copy, so that any read past the end is caught; the magic
  // is always right so that the fuzzer gets past it.
  unsigned char* block = new (std::align_val_t(16)) unsigned char[size];
  memcpy(block, data, size);
  if (size >= sizeof(tyar::header_magic_v0))
    memcpy(block, tyar::header_magic_v0, sizeof(tyar::header_magic_v0));
  // A window longer than the bins only visits the same bins again; capping
  // it keeps each run short without losing a path.
  if (size >= sizeof(tyar::archive_header_t)) {
    tyar::archive_header_t h;
    memcpy(&h, block, sizeof h);
    uint32_t cap = 2u * h.hash_bin_count + 2;
    if (h.hash_neighbor_count > cap) {
      h.hash_neighbor_count = (uint16_t)cap;
      memcpy(block, &h, sizeof h);
    }
  }

  tyar::layout a;
  tyar::fault_t f = tyar::check_layout(block, (uint32_t)size, &a);
  if (f == tyar::fault_none) {
    struct outcome {
      std::string name;
      uint16_t index;
    };
    std::vector<outcome> sound;
    for (const std::string& name : names_to_try(a, block, size)) {
      uint16_t index;
      if (tyar::find(a, name.c_str(), &index) != tyar::fault_none)
        continue; // the reader stops here by assertion
      if (index != tyar::empty_bin) {
        const tyar::toc_entry_t& e = a.toc[index];
        require(index < a.toc_entry_count);
        require(name == tyar::entry_name(a, index));
        require((uint64_t)a.data_offset + e.file_offset + e.file_size < size);
      }
      sound.push_back({name, index});
    }

    // The reader's own path over a DOS block holding the same bytes.
    uint32_t seg = 0;
    uint32_t pages = ((uint32_t)size + 15) / 16;
    if (pages > 0 && _dos_allocmem(pages, &seg) == 0) {
      memcpy(sim::map_segment(seg), block, size);
      resource_manager::archive_seg = seg;
      resource_manager::archive_size = (uint32_t)size;
      require(resource_manager::validate_archive());
      const unsigned char* base =
          static_cast<const unsigned char*>(sim::map_segment(seg));
      for (const outcome& o : sound) {
        immutable out;
        segsize_t got =
            resource_manager::fetch_data(imstring(o.name.c_str()), &out);
        if (o.index == tyar::empty_bin) {
          require(got == SEGSIZE_INVALID && !out);
        } else {
          const tyar::toc_entry_t& e = a.toc[o.index];
          require(got == (segsize_t)e.file_size);
          require(out.data() == base + a.data_offset + e.file_offset);
        }
      }
      resource_manager::teardown();
    }
  }
  ::operator delete[](block, std::align_val_t(16));
  return 0;
}
