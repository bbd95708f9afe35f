#include "tracker_module.h"

#include <cstring>

#include "tyar.h"

namespace tracker_module {

namespace aux_tracker_module {

// Little- and big-endian fields; every caller has checked the bounds.
uint32_t le16(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be16(const uint8_t* p) { return (uint32_t)p[0] << 8 | p[1]; }

// Whether [offset, offset + length) lies inside a file of size bytes, in
// 64 bits so that no sum wraps.
bool within(uint64_t offset, uint64_t length, size_t size) {
  return offset <= size && length <= size - offset;
}

// The most of each table a module may declare: far above what trackers
// write, far below what would make the walks below slow.
const uint32_t c_orders_max = 256;
const uint32_t c_patterns_max = 256;
const uint32_t c_instruments_max = 256;
const uint32_t c_samples_max = 256;
const uint32_t c_channels_max = 64;

// ProTracker and its kin: 31 samples, 128 orders and a signature at 1080
// that gives the channel count.
const size_t c_mod_header = 1084;
const size_t c_mod_signature_at = 1080;

uint32_t mod_channels(const uint8_t* s) {
  static const struct {
    const char* m_tag;
    uint32_t m_channels;
  } c_tags[] = {{"M.K.", 4}, {"M!K!", 4}, {"M&K!", 4}, {"FLT4", 4},
                {"4CHN", 4}, {"6CHN", 6}, {"8CHN", 8}, {"FLT8", 8},
                {"CD81", 8}, {"OKTA", 8}};
  for (const auto& t : c_tags)
    if (memcmp(s, t.m_tag, 4) == 0)
      return t.m_channels;
  const auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
  // "10CH" to "32CH", "10CN" to "32CN".
  if (digit(s[0]) && digit(s[1]) && s[2] == 'C' && (s[3] == 'H' || s[3] == 'N'))
    return (s[0] - '0') * 10 + (s[1] - '0');
  return 0;
}

const char* check_mod(const uint8_t* d, size_t size) {
  const uint32_t channels = mod_channels(d + c_mod_signature_at);
  if (channels == 0 || channels > c_channels_max)
    return "its channel count is not one a player knows";
  const uint32_t song_length = d[950];
  if (song_length == 0 || song_length > 128)
    return "its song length is not 1 to 128 positions";
  uint32_t patterns = 0;
  for (size_t i = 0; i < 128; i++) {
    if (d[952 + i] >= 128)
      return "its order list names a pattern past 127";
    if (d[952 + i] + 1u > patterns)
      patterns = d[952 + i] + 1u;
  }
  const uint64_t pattern_bytes = (uint64_t)patterns * 64 * channels * 4;
  if (!within(c_mod_header, pattern_bytes, size))
    return "the file ends inside its patterns (cut short)";
  uint64_t samples = 0;
  for (size_t i = 0; i < 31; i++)
    samples += be16(d + 20 + i * 30 + 22) * 2u;
  // Modules in the wild often lose a few bytes of their last sample; a
  // player pads them with silence. Samples that start outside the file
  // are another matter.
  if (samples > 0 && c_mod_header + pattern_bytes >= size)
    return "the file ends before its samples (cut short)";
  return nullptr;
}

// Scream Tracker 3: a 96-byte header, then the orders and the paragraph
// pointers (16-byte units) of the instruments and patterns.
const char* check_s3m(const uint8_t* d, size_t size) {
  const uint32_t orders = le16(d + 32), instruments = le16(d + 34),
                 patterns = le16(d + 36);
  if (orders > c_orders_max || instruments > c_instruments_max ||
      patterns > c_patterns_max)
    return "its header declares more orders, instruments or patterns "
           "than a module holds";
  const uint64_t tables = 96 + orders + 2ull * instruments + 2ull * patterns;
  if (!within(0, tables, size))
    return "the file ends inside its header's tables (cut short)";
  const uint8_t* pointers = d + 96 + orders;
  for (uint32_t i = 0; i < instruments; i++)
    if (!within(le16(pointers + 2 * i) * 16ull, 80, size))
      return "an instrument lies outside the file";
  pointers += 2 * instruments;
  for (uint32_t i = 0; i < patterns; i++) {
    const uint64_t at = le16(pointers + 2 * i) * 16ull;
    if (at == 0)
      continue; // an empty pattern
    if (!within(at, 2, size) || !within(at, le16(d + at), size))
      return "a pattern lies outside the file";
  }
  return nullptr;
}

// FastTracker 2: a header of its own length from offset 60, then each
// pattern (its header, then packed data) and each instrument (its header,
// the headers of its samples, then their data), one after the other.
const char* check_xm(const uint8_t* d, size_t size) {
  if (size < 80)
    return "the file ends inside its header (cut short)";
  const uint32_t channels = le16(d + 68), patterns = le16(d + 70),
                 instruments = le16(d + 72);
  if (channels == 0 || channels > c_channels_max || patterns > c_patterns_max ||
      instruments > c_instruments_max)
    return "its header declares more channels, patterns or instruments "
           "than a module holds";
  uint64_t at = 60ull + le32(d + 60);
  for (uint32_t i = 0; i < patterns; i++) {
    if (!within(at, 9, size))
      return "the file ends inside its patterns (cut short)";
    const uint64_t header = le32(d + at), packed = le16(d + at + 7);
    if (header < 9 || !within(at, header + packed, size))
      return "a pattern lies outside the file";
    at += header + packed;
  }
  for (uint32_t i = 0; i < instruments; i++) {
    if (!within(at, 29, size))
      return "the file ends inside its instruments (cut short)";
    const uint64_t header = le32(d + at);
    const uint32_t samples = le16(d + at + 27);
    if (header < 29 || samples > c_samples_max || !within(at, header, size))
      return "an instrument lies outside the file";
    if (samples == 0) {
      at += header;
      continue;
    }
    if (header < 33)
      return "an instrument's header is too short for its samples";
    const uint64_t sample_header = le32(d + at + 29);
    at += header;
    uint64_t data = 0;
    for (uint32_t s = 0; s < samples; s++) {
      const uint64_t h = at + s * sample_header;
      if (sample_header < 4 || !within(h, 4, size))
        return "a sample's header lies outside the file";
      data += le32(d + h);
    }
    at += samples * sample_header;
    if (!within(at, data, size))
      return "the file ends inside its samples (cut short)";
    at += data;
  }
  return nullptr;
}

// Impulse Tracker: a 192-byte header, the orders, then the file offsets of
// the instruments, samples and patterns.
const char* check_it(const uint8_t* d, size_t size) {
  const uint32_t orders = le16(d + 32), instruments = le16(d + 34),
                 samples = le16(d + 36), patterns = le16(d + 38);
  if (orders > c_orders_max || instruments > c_instruments_max ||
      samples > c_samples_max || patterns > c_patterns_max)
    return "its header declares more orders, instruments, samples or "
           "patterns than a module holds";
  const uint64_t tables =
      192ull + orders + 4ull * (instruments + samples + patterns);
  if (!within(0, tables, size))
    return "the file ends inside its header's tables (cut short)";
  const uint8_t* offsets = d + 192 + orders;
  for (uint32_t i = 0; i < instruments; i++)
    if (!within(le32(offsets + 4 * i), 4, size) ||
        memcmp(d + le32(offsets + 4 * i), "IMPI", 4) != 0)
      return "an instrument lies outside the file";
  offsets += 4 * instruments;
  for (uint32_t i = 0; i < samples; i++)
    if (!within(le32(offsets + 4 * i), 80, size) ||
        memcmp(d + le32(offsets + 4 * i), "IMPS", 4) != 0)
      return "a sample lies outside the file";
  offsets += 4 * samples;
  for (uint32_t i = 0; i < patterns; i++) {
    const uint64_t at = le32(offsets + 4 * i);
    if (at == 0)
      continue; // an empty pattern
    if (!within(at, 8, size) || !within(at + 8, le16(d + at), size))
      return "a pattern lies outside the file";
  }
  return nullptr;
}

} // namespace aux_tracker_module

const char* format_name(format_t format) {
  switch (format) {
  case format_mod:
    return "MOD";
  case format_s3m:
    return "S3M";
  case format_xm:
    return "XM";
  case format_it:
    return "IT";
  case format_none:
    break;
  }
  return "none";
}

check_result check(const uint8_t* data, size_t size) {
  using namespace aux_tracker_module;
  check_result r;
  if (size >= 17 + 21 && memcmp(data, "Extended Module: ", 17) == 0) {
    r.m_format = format_xm;
    r.m_problem = check_xm(data, size);
  } else if (size >= 4 && memcmp(data, "IMPM", 4) == 0) {
    r.m_format = format_it;
    r.m_problem = size < 192 ? "the file ends inside its header (cut short)"
                             : check_it(data, size);
  } else if (size >= 96 && memcmp(data + 44, "SCRM", 4) == 0) {
    r.m_format = format_s3m;
    r.m_problem = check_s3m(data, size);
  } else if (size >= c_mod_header &&
             mod_channels(data + c_mod_signature_at) != 0) {
    r.m_format = format_mod;
    r.m_problem = check_mod(data, size);
  } else {
    r.m_problem = "not a tracker module the reader plays (MOD, S3M, XM or IT)";
  }
  return r;
}

void title(const uint8_t* data, size_t size, char* out, size_t out_size) {
  if (out_size == 0)
    return;
  size_t at = 0, length = 0;
  switch (check(data, size).m_format) {
  case format_mod:
    at = 0, length = 20;
    break;
  case format_s3m:
    at = 0, length = 28;
    break;
  case format_xm:
    at = 17, length = 20;
    break;
  case format_it:
    at = 4, length = 26;
    break;
  case format_none:
    break;
  }
  size_t n = 0;
  for (size_t i = at; i < at + length && i < size && n + 1 < out_size; i++) {
    if (data[i] == 0)
      break;
    out[n++] = data[i] >= 0x20 && data[i] < 0x7F ? (char)data[i] : '?';
  }
  while (n > 0 && out[n - 1] == ' ')
    n--;
  out[n] = 0;
}

bool try_find_music(const uint8_t* archive, size_t size, size_t* out_offset,
                    size_t* out_length) {
  tyar::layout a;
  uint16_t index = tyar::empty_bin;
  if (size > tyar::archive_size_max ||
      tyar::check_layout(archive, (uint32_t)size, &a) != tyar::fault_none ||
      tyar::find(a, c_music_resource, &index) != tyar::fault_none ||
      index == tyar::empty_bin)
    return false;
  *out_offset = a.data_offset + a.toc[index].file_offset;
  *out_length = a.toc[index].file_size;
  return true;
}

} // namespace tracker_module
