// What one build keeps for the next: content keys, and the store of
// products made before (BUILD/cache/obj/KEY), so that what did not change
// is taken rather than made again.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "common/tool_fs.h"

namespace tyissue_tool {

// Bumped whenever what a product is made from or how changes, so that a
// cache of an older tool is never taken for this one's.
extern const char c_cache_version[];

// A content key: two independent hashes and the length of every part, so
// that parts cannot run into each other.
class key_maker {
public:
  key_maker& add(const std::string& s);
  key_maker& add(const tool_fs::bytes_t& b) { return add(tool_fs::text_of(b)); }
  std::string str() const;

private:
  uint32_t m_crc = 0;
  uint64_t m_hash = 0xCBF29CE484222325ull;
  uint64_t m_length = 0;
};

// The store of one build folder, and what this build took from it.
struct product_cache {
  explicit product_cache(const std::string& build_dir)
      : m_dir(build_dir + "/cache/obj") {}

  std::string m_dir;
  std::set<std::string> m_used; // entries this build took or made
  // The key of every file's bytes read so far, by path: a file many
  // articles read (the section's theme, the hyphenation patterns) is read
  // once.
  std::map<std::string, std::string> m_file_keys;
};

// The entry's bytes, when there is one; it is kept past this build.
bool try_take(product_cache* c, const std::string& key, tool_fs::bytes_t* out);
// Stores an entry and keeps it past this build.
void keep(product_cache* c, const std::string& key,
          const tool_fs::bytes_t& bytes);
// The content key of a file's bytes ("" for a file that cannot be read).
const std::string& file_key(product_cache* c, const std::string& path);
// Whether a file name is one a cache entry takes (a key, or a key and
// ".inputs"): what the cache removes is only ever its own.
bool is_cache_entry_name(const std::string& name);
// Removes every entry this build did not use.
void prune(const product_cache& c);

} // namespace tyissue_tool
