/*
 * Reads an archive file whole into one DOS memory block, has the shared tyar code check it, and
 * then answers lookups by name with pointers into that block. setup comes first and fills the
 * module state through validate_archive; fetch_data packs that state into a tyar::layout for each
 * search, and fetch_tbm builds on it. archive_seg tells whether a block is held. teardown frees
 * the block, so data fetched earlier must not be used after it.
 */
#include "resource_manager.h"

#include <cstdio>

#include "memory.h"
#include "tessel.h"

namespace resource_manager {
unsigned int archive_seg = 0;
uint32_t archive_size = 0;
const tyar::toc_entry_t* archive_toc = nullptr;
uint16_t archive_toc_entry_count = 0;
uint32_t archive_toc_offset = 0;
uint32_t archive_toc_size = 0;
const tyar::hash_entry_fletcher16_t* archive_hash = nullptr;
uint16_t archive_hash_bin_count = 0;
uint16_t archive_hash_neighbor_count = 0;
uint32_t archive_data_offset = 0;
uint32_t archive_data_size = 0;
} // namespace resource_manager

namespace aux_resource_manager {

// The reader addresses its archive as one block at segment 0.
const unsigned char* archive_block() {
  return static_cast<const unsigned char*>(
      MK_FP(resource_manager::archive_seg, 0));
}

// The module state as the shared format code sees it.
tyar::layout loaded_layout() {
  using namespace resource_manager;
  tyar::layout a;
  a.block = archive_block();
  a.size = archive_size;
  a.toc = archive_toc;
  a.toc_entry_count = archive_toc_entry_count;
  a.toc_offset = archive_toc_offset;
  a.toc_size = archive_toc_size;
  a.hash = archive_hash;
  a.hash_bin_count = archive_hash_bin_count;
  a.hash_neighbor_count = archive_hash_neighbor_count;
  a.data_offset = archive_data_offset;
  a.data_size = archive_data_size;
  return a;
}

// The largest piece one 16-bit read can take.
const uint32_t c_read_max = 32768;
// The error code of a failure the DOS services do not report themselves.
const unsigned c_error_own = 0xFFFFFFFFu;

} // namespace aux_resource_manager

// A fault found by the shared checks stops the program like the check it
// stands for, with that check's text. It takes the result, not the call,
// so that the check runs once.
#define stop_on_fault(fault)                                                   \
  ((fault) == tyar::fault_none                                                 \
       ? (void)0                                                               \
       : tessel_assert_failed(tyar::fault_check_text(fault), __FILE__,         \
                              __LINE__, __func__))

// Each stage runs only while error is 0, and phase names the stage for the message, so failures of
// open, seek, allocation and read all meet in one exit at the bottom that gives back what was
// taken.
void resource_manager::setup(const imstring& archive_name) {
  const char* path = archive_name.null()
                         ? "data.tya"
                         : const_cast<const char*>(archive_name.c_str());
  const char* phase = "opening archive";
  int handle = -1;
  // Clearing the segment forgets a block loaded earlier, so teardown has to come before a second
  // setup.
  archive_seg = 0;
  unsigned error = _dos_open(path, 0, &handle);
  if (!error) {
    phase = "getting archive file size";
    // Seeking to the end yields the size; the seek back to 0 makes the reads start at the first
    // byte.
    uint32_t position = 0;
    error = _dos_lseek(handle, 0, 2, &position);
    if (!error) {
      archive_size = position;
      error = _dos_lseek(handle, 0, 0, &position);
    }
  }
  if (!error) {
    // DOS counts memory in 16-byte paragraphs, so the size is rounded up: 33 bytes need (33 + 15)
    // / 16 = 3.
    phase = "allocating archive data";
    if (archive_size > tyar::archive_size_max) {
      error = aux_resource_manager::c_error_own;
    } else {
      // An empty file still gets a block, so that validation reports it.
      uint32_t pages = max<uint32_t>((archive_size + 15) / 16, 1);
      uint32_t segment = 0;
      error = _dos_allocmem(pages, &segment);
      fprintf(stderr, "RESOURCE_MANAGER: allocated %u pages into %04X\n", pages,
              segment);
      if (!error)
        archive_seg = segment;
    }
  }
  if (!error) {
    phase = "reading archive";
    unsigned char* block = static_cast<unsigned char*>(MK_FP(archive_seg, 0));
    uint32_t offset = 0;
    // A short read is fine, as offset moves by what actually arrived. With full reads, 70000 bytes
    // take three rounds: 32768, 32768 and 4464.
    while (!error && offset < archive_size) {
      unsigned count =
          min(archive_size - offset, aux_resource_manager::c_read_max);
      fprintf(stderr, "RESOURCE_MANAGER: reading %u bytes into %p\n", count,
              (void*)(block + offset));
      unsigned actual = 0;
      error = _dos_read(handle, block + offset, count, &actual);
      // A read that succeeds without progress would loop forever.
      if (!error && actual == 0)
        error = aux_resource_manager::c_error_own;
      offset += actual;
    }
  }
  if (!error) {
    // With the whole file in memory, a failed close costs nothing and is only reported.
    unsigned close_error = _dos_close(handle);
    handle = -1;
    if (close_error)
      fprintf(stderr,
              "RESOURCE_MANAGER: ignoring error %u during close, archive "
              "'%s'\n",
              close_error, path);
    if (!validate_archive()) {
      _dos_freemem(archive_seg);
      archive_seg = 0;
      fatal_error("archive '%s' not valid\n", path);
    }
    return;
  }
  if (handle != -1)
    _dos_close(handle);
  if (archive_seg) {
    _dos_freemem(archive_seg);
    archive_seg = 0;
  }
  fatal_error("error during %s (%u), archive '%s'\n", phase, error, path);
}

bool resource_manager::validate_archive() {
  tessel_assert(archive_seg);
  tyar::layout a;
  const tyar::fault_t fault = tyar::check_layout(
      aux_resource_manager::archive_block(), archive_size, &a);
  stop_on_fault(fault);
  // Copied only after the check found no fault, so these fields never describe a rejected archive.
  archive_toc_entry_count = a.toc_entry_count;
  archive_toc_offset = a.toc_offset;
  archive_toc_size = a.toc_size;
  archive_toc = a.toc;
  archive_hash_bin_count = a.hash_bin_count;
  archive_hash_neighbor_count = a.hash_neighbor_count;
  archive_hash = a.hash;
  archive_data_offset = a.data_offset;
  archive_data_size = a.data_size;
  return true;
}

segsize_t resource_manager::fetch_data(const imstring& name,
                                       immutable* out_data) {
  tessel_assert(archive_seg);
  tessel_assert(!name.null());
  uint16_t index;
  const tyar::fault_t fault =
      tyar::find(aux_resource_manager::loaded_layout(),
                 const_cast<const char*>(name.c_str()), &index);
  stop_on_fault(fault);
  if (index == tyar::empty_bin)
    return SEGSIZE_INVALID;
  // file_offset counts from the start of the data region, not of the block: with a region at 512
  // and an offset of 100, the resource starts at byte 612.
  const tyar::toc_entry_t* entry = archive_toc + index;
  out_data->assign(immutable::prealloc, aux_resource_manager::archive_block() +
                                            archive_data_offset +
                                            entry->file_offset);
  return (segsize_t)entry->file_size;
}

tbm resource_manager::fetch_tbm(const imstring& name) {
  immutable data;
  // A miss is not caught here: the unset data and SEGSIZE_INVALID go on to tbm, and callers test
  // valid() on the result.
  segsize_t size = fetch_data(name, &data);
  return tbm(data, size);
}

void resource_manager::teardown() {
  // Makes a second call harmless, because the first one leaves archive_seg at 0.
  if (!archive_seg)
    return;
  _dos_freemem(archive_seg);
  archive_seg = 0;
  archive_size = 0;
  archive_hash = nullptr;
  archive_toc = nullptr;
}

void resource_manager::teardown_exiting() { teardown(); }
