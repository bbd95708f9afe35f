/*
 * Converts text between code page 437 bytes and UTF-8, with Unicode numbers as the step between
 * them. Outgoing bytes go through cp437_to_unicode and append_utf8; incoming text is cut into
 * characters by decode_utf8, looked up by unicode_to_cp437 and, on request, replaced by
 * typographic_fallback. The reverse lookup is built from the same glyph arrays as the forward one,
 * so an edit there changes both directions. A length of 0 from decode_utf8 signals malformed
 * input, and the loops must deal with it before they advance.
 */
#include "common/tool_text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

namespace tool_text {

namespace {

const uint16_t c_low[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Indexed by the byte less 0x80: byte 0x82 takes entry 2, U+00E9.
const uint16_t c_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Look-alikes that text editors produce for the same glyphs.
const std::pair<uint32_t, uint8_t> c_aliases[] = {
    {0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}, {0x2205, 0xED},
    {0x2208, 0xEE}, {0x03F5, 0xEE}, {0x2211, 0xE4}, {0x220E, 0xFE},
    {0x25AA, 0xFE}, {0x2713, 0xFB}, {0x2302, 0x7F}};

// What word processors and web pages put in prose, and what typing on a
// plain keyboard gives for it.
const std::pair<uint32_t, const char*> c_fallbacks[] = {
    {0x00A9, "(c)"}, {0x00AE, "(R)"}, {0x00B4, "'"},  {0x00D7, "x"},
    {0x02BC, "'"},   {0x2002, " "},   {0x2003, " "},  {0x2004, " "},
    {0x2005, " "},   {0x2006, " "},   {0x2007, " "},  {0x2008, " "},
    {0x2009, " "},   {0x200A, " "},   {0x2010, "-"},  {0x2011, "-"},
    {0x2012, "-"},   {0x2013, "-"},   {0x2014, "-"},  {0x2015, "-"},
    {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},  {0x201B, "'"},
    {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""}, {0x201F, "\""},
    {0x2024, "."},   {0x2026, "..."}, {0x202F, " "},  {0x2032, "'"},
    {0x2033, "\""},  {0x2039, "<"},   {0x203A, ">"},  {0x2043, "-"},
    {0x2122, "TM"},  {0x2212, "-"}};

} // namespace

const char* typographic_fallback(uint32_t u) {
  const auto* end = std::end(c_fallbacks);
  // The binary search needs c_fallbacks in ascending order of character number, so a new row must
  // go in its sorted place.
  const auto* at =
      std::lower_bound(std::begin(c_fallbacks), end, u,
                       [](const std::pair<uint32_t, const char*>& f,
                          uint32_t v) { return f.first < v; });
  // The search stops at the first row not below u, which may be a neighbour: U+2016 lands on the
  // row of U+2018, hence the test for equality.
  return at != end && at->first == u ? at->second : nullptr;
}

uint32_t cp437_to_unicode(uint8_t c) {
  if (c < 0x20)
    return c_low[c];
  if (c == 0x7F)
    return 0x2302;
  if (c < 0x80)
    return c;
  return c_high[c - 0x80];
}

// ASCII comes back unchanged, control codes included, so a line feed gives 10 and NUL gives 0; a
// caller that minds must test for them.
int unicode_to_cp437(uint32_t u) {
  if (u < 0x80)
    return int(u);
  // Every character code page 437 draws lies below U+2800: one table,
  // made once, instead of a search through the glyphs for each character.
  const uint32_t c_table_size = 0x2800;
  static const std::vector<int16_t> s_table = [] {
    // add indexes without a bounds check, so each character in the glyph arrays and in c_aliases
    // must stay below c_table_size.
    std::vector<int16_t> t(c_table_size, -1);
    auto add = [&](uint32_t code, int glyph) {
      if (t[code] < 0) // the first glyph listed for a character wins
        t[code] = int16_t(glyph);
    };
    // Glyph 0 is left out: its entry is a space, already answered above as 0x20.
    for (int c = 1; c < 0x20; ++c)
      add(c_low[c], c);
    for (int c = 0; c < 0x80; ++c)
      add(c_high[c], 0x80 + c);
    // Aliases come last so that they cannot displace a glyph's own character. Several may share a
    // glyph: U+2208 and U+03F5 both give 0xEE.
    for (const auto& a : c_aliases)
      add(a.first, a.second);
    return t;
  }();
  return u < c_table_size ? s_table[u] : -1;
}

// The lead byte gives the length and the top bits, and each further byte adds six: E2 98 83 starts
// as 2, becomes 0x98, then 0x2603, and 3 is returned. *out is written only on success.
size_t decode_utf8(const uint8_t* p, size_t n, uint32_t* out) {
  if (n == 0)
    return 0;
  uint8_t b = p[0];
  if (b < 0x80) {
    *out = b;
    return 1;
  }
  size_t len;
  uint32_t u, lowest;
  if ((b & 0xE0) == 0xC0) {
    len = 2, u = b & 0x1F, lowest = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3, u = b & 0x0F, lowest = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4, u = b & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  // Tested before the loop so that a sequence cut off by the end of the buffer is not read past
  // it.
  if (n < len)
    return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((p[i] & 0xC0) != 0x80)
      return 0;
    u = (u << 6) | (p[i] & 0x3F);
  }
  // lowest rejects overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
  if (u < lowest || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
    return 0;
  *out = u;
  return len;
}

bool is_utf8(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n;) {
    uint32_t u;
    size_t len = decode_utf8(p + i, n - i, &u);
    // Without this exit a length of 0 would leave i in place and the loop would not end. Empty
    // input is well-formed.
    if (len == 0)
      return false;
    i += len;
  }
  return true;
}

bool looks_like_utf8(const uint8_t* p, size_t n) {
  return is_utf8(p, n) &&
         std::any_of(p, p + n, [](uint8_t b) { return b >= 0x80; });
}

void append_utf8(uint32_t u, std::string* out) {
  if (u < 0x80) {
    *out += char(u);
  } else if (u < 0x800) {
    *out += char(0xC0 | (u >> 6));
    *out += char(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    *out += char(0xE0 | (u >> 12));
    *out += char(0x80 | ((u >> 6) & 0x3F));
    *out += char(0x80 | (u & 0x3F));
  } else {
    *out += char(0xF0 | (u >> 18));
    *out += char(0x80 | ((u >> 12) & 0x3F));
    *out += char(0x80 | ((u >> 6) & 0x3F));
    *out += char(0x80 | (u & 0x3F));
  }
}

// Each byte is taken as a glyph, line breaks too: 0x0A comes out as U+25D9, not as a new line.
std::string cp437_text_to_utf8(const std::string& s) {
  std::string out;
  for (unsigned char c : s)
    append_utf8(cp437_to_unicode(c), &out);
  return out;
}

// out must not be the same string as utf8, since it is cleared before the input is read. After a
// failure it holds the part converted so far.
bool try_utf8_to_cp437(const std::string& utf8, std::string* out,
                       std::string* why, bool nearest_forms) {
  out->clear();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8.data());
  size_t n = utf8.size();
  while (n > 0) {
    uint32_t u = 0;
    size_t len = decode_utf8(p, n, &u);
    if (len == 0) {
      *why = "is not UTF-8";
      return false;
    }
    // unicode_to_cp437 gives 0 for NUL, so it is turned into a failure here; other control codes
    // pass through as their own byte.
    int glyph = u == 0 ? -1 : unicode_to_cp437(u);
    // A character's own glyph comes first; only one without a glyph is replaced, and the output
    // may then grow, as U+2026 becomes three dots.
    const char* nearest =
        glyph <= 0 && nearest_forms ? typographic_fallback(u) : nullptr;
    if (nearest) {
      *out += nearest;
      p += len;
      n -= len;
      continue;
    }
    if (glyph <= 0) {
      char buf[64];
      snprintf(buf, sizeof buf, "holds U+%04X, which code page 437 cannot show",
               (unsigned)u);
      *why = buf;
      return false;
    }
    *out += (char)glyph;
    p += len;
    n -= len;
  }
  return true;
}

std::string escaped_controls(const std::string& s) {
  std::string out;
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
  size_t n = s.size();
  for (size_t i = 0; i < n;) {
    uint32_t u = 0;
    size_t len = decode_utf8(p + i, n - i, &u);
    // The length is tested first because u says nothing about a sequence that failed to decode.
    bool control = len == 0 || u < 0x20 || (u >= 0x7F && u < 0xA0);
    if (!control) {
      out.append(s, i, len);
      i += len;
      continue;
    }
    // A malformed sequence costs one byte, and decoding resumes at the next. A control character
    // has all its bytes escaped: U+009B, stored as C2 9B, shows as \xc2\x9b.
    for (size_t k = 0; k < (len == 0 ? 1 : len); ++k) {
      char hex[5];
      snprintf(hex, sizeof hex, "\\x%02x", p[i + k]);
      out += hex;
    }
    i += len == 0 ? 1 : len;
  }
  return out;
}

std::string describe_character(uint32_t u) {
  char hex[16];
  snprintf(hex, sizeof hex, "U+%04X", unsigned(u));
  std::string s = hex;
  if (u >= 0x20 && u != 0x7F && !(u >= 0x80 && u < 0xA0)) {
    s += " (";
    // Shown as UTF-8 so that the editor sees which character it is.
    append_utf8(u, &s);
    s += ")";
  }
  return s;
}

} // namespace tool_text
