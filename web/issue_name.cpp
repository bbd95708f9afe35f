/*
 * Finds the menu file inside an archive and decodes just its head string, giving up with false at
 * the first step that fails and leaving the output string untouched.
 */
#include "issue_name.h"

#include <vector>

#include "common/tool_text.h"
#include "menu_config.h"
#include "tyar.h"
#include "unpacker.h"

bool issue_name::try_read(const uint8_t* archive, size_t size,
                          std::string* out_utf8) {
  // Checked first, so that the cast to uint32_t below cannot cut the size short.
  if (size > tyar::archive_size_max)
    return false;
  tyar::layout a;
  if (tyar::check_layout(archive, (uint32_t)size, &a) != tyar::fault_none)
    return false;
  uint16_t index = tyar::empty_bin;
  if (tyar::find(a, menu_config::c_menu_config_name, &index) !=
          tyar::fault_none ||
      index == tyar::empty_bin)
    return false;
  const tyar::toc_entry_t& entry = a.toc[index];
  const uint8_t* bytes = archive + a.data_offset + entry.file_offset;
  // A copy at an odd address, as resources lie in an archive, so that
  // nothing relies on alignment.
  std::vector<uint8_t> storage(entry.file_size + 1);
  std::copy(bytes, bytes + entry.file_size, storage.begin() + 1);
  unpacker u(storage.data() + 1, (segsize_t)entry.file_size);
  menu_config::text name;
  segsize_t count = 0;
  // Both calls return nonzero on failure, so the chain stops at the first one; the magic has to be
  // consumed before the head can be read.
  if (menu_config::try_open(&u, menu_config::c_menu_magic) ||
      menu_config::try_read_menu_head(&u, &name, &count) || name.length == 0)
    return false;
  *out_utf8 = tool_text::cp437_text_to_utf8(
      std::string(const_cast<const char*>(name.chars), name.length));
  return true;
}
