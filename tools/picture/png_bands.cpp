/*
 * Builds an RGB PNG from bands of rows that are compressed independently. deflate_band turns some
 * rows into a raw deflate piece with its own Adler-32, and join_png_bands wraps such pieces in one
 * zlib stream without compressing anything again. Between the two, a band can be stored as bytes
 * and read back.
 */
#include "picture/png_bands.h"

#include <zlib.h>

#include <cstring>

#include "common/tool_error.h"

namespace tool_picture {

namespace aux_png_bands {

// Most significant byte first, the order PNG uses for its integers and zlib for its closing
// checksum.
void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back((uint8_t)(v >> shift));
}

uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 |
         (uint32_t)p[3];
}

// The length field counts the data alone, while the CRC also covers the four type bytes, hence
// size + 4 from start.
void put_chunk(std::vector<uint8_t>* out, const char* type, const uint8_t* data,
               size_t size) {
  put32(out, (uint32_t)size);
  const size_t start = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), data, data + size);
  put32(out, (uint32_t)crc32(0, out->data() + start, (uInt)(size + 4)));
}

} // namespace aux_png_bands

using namespace aux_png_bands;

std::vector<uint8_t> png_band::bytes() const {
  std::vector<uint8_t> out;
  put32(&out, (uint32_t)m_width);
  put32(&out, (uint32_t)m_rows);
  put32(&out, m_adler);
  out.insert(out.end(), m_deflate.begin(), m_deflate.end());
  return out;
}

// Checks only the 12-byte header and that both dimensions are positive; the deflate data is taken
// as it comes. On false, out may already be partly overwritten.
bool png_band::try_from_bytes(const std::vector<uint8_t>& bytes,
                              png_band* out) {
  if (bytes.size() < 12)
    return false;
  out->m_width = (int)get32(&bytes[0]);
  out->m_rows = (int)get32(&bytes[4]);
  out->m_adler = get32(&bytes[8]);
  out->m_deflate.assign(bytes.begin() + 12, bytes.end());
  return out->m_width > 0 && out->m_rows > 0;
}

// The caller keeps first and first + rows inside the image, as no range is checked here. Opacity
// is not read.
png_band deflate_band(const rgb_image& image, int first, int rows) {
  png_band band;
  band.m_width = image.m_width;
  band.m_rows = rows;
  const size_t row_bytes = (size_t)image.m_width * 3;
  std::vector<uint8_t> raw;
  raw.reserve((row_bytes + 1) * (size_t)rows);
  for (int y = first; y < first + rows; y++) {
    raw.push_back(0); // no filter
    const uint8_t* row = &image.m_rgb[(size_t)y * row_bytes];
    raw.insert(raw.end(), row, row + row_bytes);
  }
  // Taken over the filter bytes too, because zlib's checksum covers the whole uncompressed stream.
  // 1 is the Adler-32 of no data.
  band.m_adler = (uint32_t)adler32(1, raw.data(), (uInt)raw.size());
  z_stream z;
  memset(&z, 0, sizeof z);
  // Raw deflate, no header: the bands are joined under one zlib header.
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw tool_cli::tool_error("cannot compress the PNG");
  // The extra bytes leave room for the flush marker, so output space remains after a complete
  // flush; the test of avail_out below relies on that.
  band.m_deflate.resize(deflateBound(&z, (uLong)raw.size()) + 16);
  z.next_in = raw.data();
  z.avail_in = (uInt)raw.size();
  z.next_out = band.m_deflate.data();
  z.avail_out = (uInt)band.m_deflate.size();
  // A full flush ends the band on a byte boundary, its blocks not final
  // and referring to nothing before them.
  const int status = deflate(&z, Z_FULL_FLUSH);
  const bool done = status == Z_OK && z.avail_in == 0 && z.avail_out > 0;
  // total_out is read before deflateEnd, and the stream is released before the throw so that a
  // failure does not leak it.
  band.m_deflate.resize(z.total_out);
  deflateEnd(&z);
  if (!done)
    throw tool_cli::tool_error("cannot compress the PNG");
  return band;
}

std::vector<uint8_t> join_png_bands(const std::vector<png_band>& bands) {
  static const uint8_t c_signature[8] = {0x89, 'P',  'N',  'G',
                                         '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> out(c_signature, c_signature + 8);
  uint32_t width = bands.empty() ? 0 : (uint32_t)bands[0].m_width;
  uint32_t height = 0;
  for (const png_band& b : bands) {
    if ((uint32_t)b.m_width != width)
      throw tool_cli::tool_error("the PNG's bands differ in width");
    height += (uint32_t)b.m_rows;
  }
  std::vector<uint8_t> header;
  put32(&header, width);
  put32(&header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
  put_chunk(&out, "IHDR", header.data(), header.size());
  // The zlib header (deflate, 32 KB window, fastest), then each band.
  const uint8_t zlib_header[2] = {0x78, 0x01};
  put_chunk(&out, "IDAT", zlib_header, 2);
  // Starts as the checksum of an empty stream and is extended band by band, in the order the data
  // is written.
  uint32_t adler = 1;
  for (const png_band& b : bands) {
    put_chunk(&out, "IDAT", b.m_deflate.data(), b.m_deflate.size());
    // Must equal the byte count deflate_band compressed, filter bytes included: 16 rows of 640
    // pixels give 16 * 1921 = 30736.
    const uLong raw = (uLong)b.m_rows * ((uLong)b.m_width * 3 + 1);
    adler = (uint32_t)adler32_combine(adler, b.m_adler, (z_off_t)raw);
  }
  // The final block, empty, and the check of all the rows.
  std::vector<uint8_t> end = {0x03, 0x00};
  put32(&end, adler);
  put_chunk(&out, "IDAT", end.data(), end.size());
  put_chunk(&out, "IEND", nullptr, 0);
  return out;
}

} // namespace tool_picture
