/*
 * Names products by their content and stores each as a file under that name, so a later build can
 * take it back. Both try_take and keep note the key in m_used, and prune deletes the entries not
 * noted there, so it has to run after the last of those calls.
 */
#include "tyissue/issue_cache.h"

#include <unistd.h>

#include <cctype>
#include <functional>

#include "common/tool_cli.h"
#include "tyar/tyar_archive.h"

namespace tyissue_tool {

const char c_cache_version[] = "tyissue-cache-2";

key_maker& key_maker::add(const std::string& s) {
  m_crc = (uint32_t)tyar_tool::crc32_of(
              reinterpret_cast<const unsigned char*>(s.data()), s.size()) ^
          (m_crc * 0x9E3779B1u);
  m_hash = m_hash * 1099511628211ull ^ std::hash<std::string>()(s);
  // Each part shifts what came before, so the split counts: "ab" then "c" gives 2 * 31 + 1 = 63,
  // "a" then "bc" gives 1 * 31 + 2 = 33.
  m_length = m_length * 31 + s.size();
  return *this;
}

std::string key_maker::str() const {
  return tool_cli::format("%08x%016llx%08x", m_crc, (unsigned long long)m_hash,
                          (unsigned)(m_length & 0xFFFFFFFFu));
}

bool try_take(product_cache* c, const std::string& key, tool_fs::bytes_t* out) {
  const std::string path = c->m_dir + "/" + key;
  if (!tool_fs::is_file(path))
    return false;
  *out = tool_io::read_file(path);
  c->m_used.insert(key);
  return true;
}

void keep(product_cache* c, const std::string& key,
          const tool_fs::bytes_t& bytes) {
  tool_fs::make_dirs(c->m_dir);
  tool_io::write_file_atomic(c->m_dir + "/" + key, bytes);
  c->m_used.insert(key);
}

// A failed read is remembered as "" as well, so a file that appears later in the same build keeps
// the empty key.
const std::string& file_key(product_cache* c, const std::string& path) {
  const auto known = c->m_file_keys.find(path);
  if (known != c->m_file_keys.end())
    return known->second;
  tool_fs::bytes_t bytes;
  std::string why;
  const bool read =
      tool_fs::is_file(path) &&
      tool_io::try_read_file(path, tool_io::c_input_size_max, &bytes, &why);
  return c->m_file_keys[path] = read ? key_maker().add(bytes).str() : "";
}

bool is_cache_entry_name(const std::string& name) {
  // 8 + 16 + 8 hex digits; a change to that format must change this too.
  const size_t c_key_length = 32; // as key_maker::str() writes it
  if (name.size() != c_key_length &&
      name != name.substr(0, c_key_length) + ".inputs")
    return false;
  for (size_t i = 0; i < c_key_length; i++)
    if (!isxdigit((unsigned char)name[i]))
      return false;
  return true;
}

void prune(const product_cache& c) {
  for (const std::string& f : tool_fs::files_below(c.m_dir))
    if (!c.m_used.count(f) && is_cache_entry_name(f))
      unlink((c.m_dir + "/" + f).c_str());
}

} // namespace tyissue_tool
