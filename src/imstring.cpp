/*
 * Keeps reference-counted strings in one fixed pool, divided into page-aligned blocks with a
 * header in front of each text. copy() and format() obtain a block from the pool, handles add and
 * drop references, and the last drop gives the block back, merged with any free neighbour. Free
 * blocks form a doubly linked list in address order from s_first_free, and no two of them are
 * adjacent. Texts outside the pool are only pointed to, never counted. setup() must come before
 * the first pooled string, and teardown() after the last is gone.
 */
#include "imstring.h"

#include <cstdarg>
#include <cstdio>

#include "memory.h"

namespace aux_imstring {

alignas(16) unsigned char s_dynamic_pool[s_dynamic_pool_size];
// Holds the unset marker until setup, so a string made too early stops.
dynamic_header_ptr_t s_first_free;

namespace {
// Handed out for every empty text, so the empty string never takes a block.
const char s_empty_text[] = "";
} // namespace

// This address test alone decides whether a handle counts references, so the pool's end must be
// excluded.
bool is_dynamic(const volatile char* p) {
  uintptr_t a = (uintptr_t)p, b = (uintptr_t)s_dynamic_pool;
  return (b <= a) && (a < b + s_dynamic_pool_size);
}

segsize_t round_to_page(segsize_t x) {
  // Rounds up by masking, which needs a page size that is a power of two. With 16-byte pages, 16
  // stays 16 and 17 becomes 32.
  return (segsize_t)(((uint32_t)x + s_page_size - 1) &
                     ~(uint32_t)(s_page_size - 1));
}

pool_ptr_t as_pool(dynamic_header_ptr_t header) {
  tessel_assert(header);
  return pool_ptr_t(header);
}

dynamic_header_ptr_t as_header(pool_ptr_t pool_ptr) {
  tessel_assert(pool_ptr);
  tessel_assert((pool_ptr - s_dynamic_pool) % s_page_size == 0);
  return dynamic_header_ptr_t(pool_ptr);
}

dynamic_header_ptr_t header_from_str(const volatile char* str) {
  tessel_assert(is_dynamic(str));
  // str must be the first character of the text, since the header is found by a fixed step back
  // from it.
  return as_header(pool_ptr_t((const volatile unsigned char*)str) -
                   s_str_offset);
}

dynamic_header_ptr_t next_consecutive(dynamic_header_ptr_t header) {
  // A used block stores its exact text size, so the sum is rounded up to reach the next header.
  // For the last block the result is the pool's end, which must not be read as a header.
  return as_header(as_pool(header) +
                   round_to_page((segsize_t)(header->size + s_str_offset)));
}

dynamic_header_ptr_t next_free(dynamic_header_ptr_t header) {
  return header->next_free;
}

dynamic_header_ptr_t prev_free(dynamic_header_ptr_t header) {
  return header->prev_free;
}

void set_next_free(dynamic_header_ptr_t header, dynamic_header_ptr_t next) {
  header->next_free = next;
}

void set_prev_free(dynamic_header_ptr_t header, dynamic_header_ptr_t prev) {
  header->prev_free = prev;
}

segsize_t offset_from_header(dynamic_header_ptr_t header) {
  return header ? header.offset : SEGSIZE_INVALID;
}

namespace raw_walk {

// A block's position as its bare byte offset, SEGSIZE_INVALID for null:
// the walk runs around every pool operation, so it reads headers and links
// directly instead of checking each step. Offsets are held in 32 bits, so a
// corrupt size steps past the pool's end instead of wrapping around.
struct position {
  uint32_t offset;
  bool operator!() const { return offset == SEGSIZE_INVALID; }
  bool operator==(position o) const { return offset == o.offset; }
  bool operator!=(position o) const { return offset != o.offset; }
  bool operator<(position o) const { return offset < o.offset; }
};

constexpr position pool_end{s_dynamic_pool_size};

// Every position the walk reads is page-aligned and below pool_end, so
// the whole header lies inside the pool.
const dynamic_header& at(position p) {
  return *reinterpret_cast<const dynamic_header*>(s_dynamic_pool + p.offset);
}

position next_consecutive(position header) {
  const uint32_t length =
      ((uint32_t)at(header).size + s_str_offset + s_page_size - 1) &
      ~(uint32_t)(s_page_size - 1);
  return {header.offset + length};
}

position next_free(position header) { return {at(header).next_free.offset}; }

position prev_free(position header) { return {at(header).prev_free.offset}; }

// The same checks, with the same texts, as on checked pointers.
bool check_integrity() {
  // Walks all blocks by address and follows the free list alongside. Each free block met must be
  // the one the last link named and must link back to the one before it, which proves that the
  // list is complete and in address order.
  position expected_prev_free{SEGSIZE_INVALID};
  position expected_next_free{s_first_free.offset};
  position header{0};
  while (header < pool_end) {
    if (at(header).ref_count == 0) {
      tessel_assert(header == expected_next_free);
      tessel_assert(prev_free(header) == expected_prev_free);
      expected_prev_free = header;
      expected_next_free = next_free(header);
      // Two adjacent free blocks would mean that a merge was missed.
      tessel_assert(expected_next_free != next_consecutive(header));
    }
    header = next_consecutive(header);
  }
  // The block lengths must add up to exactly the pool size, and the list must end with the walk.
  tessel_assert(header == pool_end);
  tessel_assert(!expected_next_free);
  return true;
}

} // namespace raw_walk

bool check_integrity() { return raw_walk::check_integrity(); }

void log_live() {
  for (dynamic_header_ptr_t header = as_header(s_dynamic_pool);
       header < pool_end; header = next_consecutive(header)) {
    if (header->ref_count == 0)
      continue;
    fprintf(stderr, "IMSTRING: live string [%u] (x%u): \"%s\"\n",
            (unsigned)offset_from_header(header), (unsigned)header->ref_count,
            (const char*)(as_pool(header) + s_str_offset).ptr());
  }
}

// Counts whole blocks, with header and padding, so a one-character string adds at least a full
// page.
segsize_t pool_use() {
  uint32_t used = 0;
  for (dynamic_header_ptr_t header = as_header(s_dynamic_pool);
       header < pool_end; header = next_consecutive(header))
    if (header->ref_count != 0)
      used += offset_from_header(next_consecutive(header)) -
              offset_from_header(header);
  return (segsize_t)used;
}

dynamic_header_ptr_t alloc_dynamic(segsize_t raw_size) {
  tessel_assert(check_integrity());
  // raw_size includes the terminator; a single string must stay below a sixteenth of the pool.
  tessel_assert(raw_size < s_dynamic_pool_size / 16);

  // First fit: the lowest-addressed free block that is large enough.
  dynamic_header_ptr_t prev_header = nullptr;
  dynamic_header_ptr_t header = s_first_free;
  for (;;) {
    tessel_assert(!header || (header->ref_count == 0));
    if (!header)
      fatal_error("imstring out of memory");
    if (header->size >= raw_size)
      break;
    prev_header = header;
    header = next_free(header);
  }

  dynamic_header_ptr_t next_header = next_free(header);
  segsize_t alloc_pages = round_to_page((segsize_t)(raw_size + s_str_offset));
  segsize_t avail_pages = (segsize_t)(header->size + s_str_offset);
  tessel_assert(alloc_pages <= avail_pages);
  // A free block's size always fills its pages, unlike that of a used block.
  tessel_assert(avail_pages == round_to_page(avail_pages));

  header->ref_count = 1;
  // Must be set before the split, because next_consecutive() uses the new size to find where the
  // remainder starts.
  header->size = raw_size;

  if (alloc_pages < avail_pages) {
    // The remainder takes the block's place in the list, which therefore
    // stays in address order without a search.
    dynamic_header_ptr_t split_header = next_consecutive(header);
    tessel_assert(split_header);
    tessel_assert(!next_header || (split_header < next_header));
    split_header->ref_count = 0;
    // Taking 16-byte pages and an 8-byte text offset as an example, a 5-byte text in a free block
    // of size 56 uses 16 of 64 bytes and leaves a block of size 40.
    split_header->size = (segsize_t)(avail_pages - alloc_pages - s_str_offset);
    set_prev_free(split_header, prev_header);
    if (prev_header)
      set_next_free(prev_header, split_header);
    else
      s_first_free = split_header;
    set_next_free(split_header, next_header);
    if (next_header)
      set_prev_free(next_header, split_header);
  } else {
    tessel_assert(alloc_pages == avail_pages);
    if (prev_header)
      set_next_free(prev_header, next_header);
    else
      s_first_free = next_header;
    if (next_header)
      set_prev_free(next_header, prev_header);
  }

  tessel_assert(check_integrity());
  return header;
}

namespace {

// The free blocks just before and after header, which is not free yet.
// Two searches take turns and the first to succeed decides: along the free
// list from its head, and across the used blocks that follow header. The
// cost is thus the shorter of the two runs.
void find_free_neighbours(dynamic_header_ptr_t header,
                          dynamic_header_ptr_t* out_prev,
                          dynamic_header_ptr_t* out_next) {
  // Below the list head there is no free block before header, so both answers are known at once.
  // The caller has already dealt with an empty list.
  if (header < s_first_free) {
    *out_prev = nullptr;
    *out_next = s_first_free;
    return;
  }
  tessel_assert(s_first_free < header);
  dynamic_header_ptr_t prev = s_first_free;
  dynamic_header_ptr_t following = next_consecutive(header);
  for (;;) {
    dynamic_header_ptr_t prev_next = next_free(prev);
    tessel_assert(prev_next != header);
    // A null link compares above every position, so it ends the search.
    if (header < prev_next) {
      *out_prev = prev;
      *out_next = prev_next;
      return;
    }
    prev = prev_next;

    // The first free block after header still links back to the free block before header, as
    // header is not in the list yet, so it supplies both answers. With 40 free blocks before and
    // two used blocks after, this ends the search on the third turn. Once the pool's end is
    // reached, only the list search goes on.
    if (following < pool_end) {
      if (following->ref_count == 0) {
        *out_prev = prev_free(following);
        *out_next = following;
        return;
      }
      following = next_consecutive(following);
    }
  }
}

} // namespace

void free_dynamic(dynamic_header_ptr_t header) {
  tessel_assert(header);
  tessel_assert(header->ref_count == 0);
  // Widens the exact text size to fill the block's pages, the form every free block has. With
  // 16-byte pages and an 8-byte text offset, 5 becomes 8.
  header->size =
      (segsize_t)(round_to_page((segsize_t)(s_str_offset + header->size)) -
                  s_str_offset);

  if (!s_first_free) {
    s_first_free = header;
    set_prev_free(header, nullptr);
    set_next_free(header, nullptr);
    return;
  }

  dynamic_header_ptr_t prev, next_header;
  find_free_neighbours(header, &prev, &next_header);

  if (prev && next_consecutive(prev) == header) {
    tessel_assert(header->size ==
                  (round_to_page(s_str_offset + header->size) - s_str_offset));
    // The absorbed header becomes free space too, hence the extra s_str_offset: sizes 24 and 8
    // with an offset of 8 give 40. Going on with prev lets the step below join all three blocks
    // when the next one is free as well.
    prev->size = (segsize_t)(prev->size + header->size + s_str_offset);
    header = prev;
  } else if (prev) {
    set_next_free(prev, header);
    set_prev_free(header, prev);
  } else {
    s_first_free = header;
    set_prev_free(header, nullptr);
  }

  if (next_header && next_consecutive(header) == next_header) {
    tessel_assert(
        next_header->size ==
        (round_to_page(s_str_offset + next_header->size) - s_str_offset));
    header->size = (segsize_t)(header->size + next_header->size + s_str_offset);
    // The absorbed block leaves the list, so the link must skip to its successor.
    next_header = next_free(next_header);
  }
  set_next_free(header, next_header);
  if (next_header)
    set_prev_free(next_header, header);

  tessel_assert(check_integrity());
}

} // namespace aux_imstring

using namespace aux_imstring;

// Keeps the pointer without copying, so the text must outlive every handle made from it. A pool
// text is refused because this handle would drop a reference it never took.
imstring::imstring(const volatile char* s) : m_str(s) {
  tessel_assert(!aux_imstring::is_dynamic(m_str));
}

imstring::imstring(const imstring& o) : m_str(o.m_str) {
  if (is_dynamic(m_str))
    ref_dynamic(m_str);
}

imstring::~imstring() {
  if (is_dynamic(m_str))
    unref_dynamic(m_str);
  m_str = nullptr;
}

imstring& imstring::operator=(const imstring& o) {
  // Referencing before releasing keeps a self-assignment harmless.
  if (is_dynamic(o.m_str))
    ref_dynamic(o.m_str);
  if (is_dynamic(m_str))
    unref_dynamic(m_str);
  m_str = o.m_str;
  return *this;
}

bool imstring::empty() const {
  tessel_assert(m_str);
  return m_str[0] == 0;
}

segsize_t imstring::length() const {
  tessel_assert(m_str);
  return (segsize_t)_fstrlen(m_str);
}

imstring imstring::copy(const volatile char* str, segsize_t len) {
  // A null text gives a default-constructed string, and then len may only be 0 or SEGSIZE_INVALID.
  if (!str) {
    tessel_assert((len == 0) || (len == SEGSIZE_INVALID));
    return imstring();
  }
  tessel_assert(_fstrlen(str) < SEGSIZE_MAX);
  // len only confirms the length; it cannot select a part of str.
  tessel_assert((len == SEGSIZE_INVALID) || (len == _fstrlen(str)));
  if (!str[0])
    return imstring(s_empty_text);
  segsize_t raw_size = (segsize_t)(_fstrlen(str) + 1);
  volatile char* text = alloc_dynamic(raw_size);
  _fmemcpy(text, str, raw_size);
  // The block already has a count of 1, which this handle takes over.
  return imstring(noref(), text);
}

imstring imstring::format(const char* fmt, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  // Output beyond 1023 characters is cut off, and the buffer is still terminated.
  vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return copy(buffer, SEGSIZE_INVALID);
}

volatile char* imstring::alloc_dynamic(segsize_t raw_size) {
  volatile char* str =
      (volatile char*)(as_pool(aux_imstring::alloc_dynamic(raw_size)) +
                       s_str_offset)
          .ptr();
  tessel_assert(aux_imstring::is_dynamic(str));
  return str;
}

void imstring::ref_dynamic(const volatile char* str) {
  tessel_assert(aux_imstring::check_integrity());
  dynamic_header_ptr_t header = header_from_str(str);
  // A count of 0 means the block is already free and cannot be revived.
  tessel_assert(header->ref_count > 0);
  tessel_assert(header->ref_count < 10000);
  ++header->ref_count;
}

void imstring::unref_dynamic(const volatile char* str) {
  tessel_assert(aux_imstring::check_integrity());
  dynamic_header_ptr_t header = header_from_str(str);
  tessel_assert(header->ref_count > 0);
  tessel_assert(header->ref_count < 10000);
  if (--header->ref_count == 0)
    free_dynamic(header);
}

void imstring::setup() {
  // The whole pool starts as one free block, the same state teardown() expects to find again.
  dynamic_header_ptr_t header = as_header(s_dynamic_pool);
  header->ref_count = 0;
  header->size = s_dynamic_pool_size - s_str_offset;
  set_prev_free(header, nullptr);
  set_next_free(header, nullptr);
  s_first_free = header;
}

void imstring::teardown() {
  // Lists the strings still alive before the checks below stop on them. With none left, merging
  // has restored a single free block that spans the pool.
  log_live();
  tessel_assert(aux_imstring::s_first_free ==
                aux_imstring::as_header(aux_imstring::s_dynamic_pool));
  tessel_assert(aux_imstring::s_first_free->ref_count == 0);
  tessel_assert(aux_imstring::s_first_free->size ==
                aux_imstring::s_dynamic_pool_size - aux_imstring::s_str_offset);
  // Strings made after teardown stop at a check, as before setup.
  s_first_free = dynamic_header_ptr_t();
}

void imstring::teardown_exiting() { teardown(); }

bool operator<(const imstring& a, const imstring& b) {
  // A null string has no place in the order, so it must not be used as a key in a sorted
  // container.
  tessel_assert(!a.null() && !b.null());
  return _fstrcmp(a.c_str(), b.c_str()) < 0;
}
