// The reader's loading of "menu.cfg" and a section file, both fuzzed, in an
// archive that also holds a few pictures. Loading may refuse; it must never
// read outside the files, and what it accepts must draw and leave no string
// behind. Inputs on which the reader stops on purpose (more sections or
// articles than its vectors hold) are skipped, and kept small enough that
// the string pool cannot run out.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap.h"
#include "graphics.h"
#include "imstring.h"
#include "menu_config.h"
#include "resource_manager.h"
#include "submenu_element.h"
#include "tessel.h"
#include "tyar/tyar_archive.h"

namespace {

void require(bool ok) {
  if (!ok)
    __builtin_trap();
}

std::vector<uint8_t> plain_picture(uint16_t width, uint16_t height) {
  std::vector<uint8_t> b = {'T', 'B', 'M', 'a', 0, 0, 0, 0};
  auto put16 = [&](uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
  };
  put16(width);
  put16(height);
  put16(0x0100);
  for (uint32_t i = 0; i < (uint32_t)width * height; i++)
    put16(0x1F41);
  const uint32_t data = (uint32_t)b.size() - 8;
  memcpy(&b[4], &data, 4);
  return b;
}

// Short names, so that the fuzzer finds them.
const std::vector<tyar_tool::resource>& pictures() {
  static const std::vector<tyar_tool::resource> s_pictures = {
      {"a", plain_picture(80, 1)},
      {"b", plain_picture(80, 2)},
      {"c", plain_picture(80, 5)},
      {"d", plain_picture(80, 6)},
      {"e", plain_picture(80, 13)},
      {"g", plain_picture(80, 25)},
      {"x", {'T', 'B', 'M', 'a', 1, 0, 0, 0, 0}},
  };
  return s_pictures;
}

// The paths "menu.cfg" lists, when the reader would get as far as reading
// them all; false when it would stop on the section count.
bool menu_paths(const uint8_t* data, size_t size,
                std::vector<std::string>* out) {
  unpacker u(data, (segsize_t)size);
  menu_config::text name;
  segsize_t count = 0;
  if (menu_config::try_open(&u, menu_config::c_menu_magic) ||
      menu_config::try_read_menu_head(&u, &name, &count))
    return true;
  if (count > 4)
    return false;
  for (segsize_t i = 0; i < count; i++) {
    menu_config::menu_record r;
    if (menu_config::try_read_menu_record(&u, &r))
      return true;
    out->push_back(std::string((const char*)r.path.chars, r.path.length));
  }
  return true;
}

// False when the reader would stop on the article count; *drawable when
// every offset keeps the coordinate margin.
bool section_fields(const uint8_t* data, size_t size, bool* drawable) {
  unpacker u(data, (segsize_t)size);
  menu_config::submenu_fields f;
  *drawable = false;
  if (menu_config::try_open(&u, menu_config::c_submenu_magic) ||
      menu_config::try_read_submenu_fields(&u, &f))
    return true;
  const menu_config::submenu_placement& p = f.placement;
  *drawable = menu_config::within_margin(p.option_selected_offset_x) &&
              menu_config::within_margin(p.option_selected_offset_y) &&
              menu_config::within_margin(p.option_title_offset_x) &&
              menu_config::within_margin(p.option_title_offset_y) &&
              menu_config::within_margin(p.option_byline_offset_x) &&
              menu_config::within_margin(p.option_byline_offset_y);
  return p.option_count <= menu_config::c_articles_max;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 600)
    return 0;
  const size_t menu_size = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
  const std::vector<uint8_t> menu(data + 2, data + 2 + menu_size);
  const std::vector<uint8_t> section(data + 2 + menu_size, data + size);
  std::vector<std::string> paths;
  bool drawable = false;
  if (!menu_paths(menu.data(), menu.size(), &paths) ||
      !section_fields(section.data(), section.size(), &drawable))
    return 0;

  std::vector<tyar_tool::resource> resources = pictures();
  resources.push_back({menu_config::c_menu_config_name, menu});
  resources.push_back({"s", section});
  std::vector<uint8_t> archive;
  std::string error;
  require(tyar_tool::try_build(resources, &archive, &error));

  uint32_t seg = 0;
  require(_dos_allocmem(((uint32_t)archive.size() + 15) / 16, &seg) == 0);
  memcpy(sim::map_segment(seg), archive.data(), archive.size());
  resource_manager::archive_seg = seg;
  resource_manager::archive_size = (uint32_t)archive.size();
  require(resource_manager::validate_archive());
  imstring::setup();
  {
    // What layout does, but a refusal returns instead of stopping.
    submenu_element screen;
    screen.set_frame(0, 0, 80, 25);
    const bool loaded = screen.try_unpack_menu_config();
    screen.leave_to_menu(); // off to the right, as layout leaves it
    screen.animate(300);
    if (loaded && drawable) {
      termel_t cells[80 * 25];
      bitmap b(80, 25, cells);
      for (const std::string& path : paths) {
        screen.enter_from_menu();
        screen.activate(imstring(path.c_str()));
        screen.animate(300);
        graphics g(&b);
        screen.paint(&g);
        screen.leave_to_menu();
        screen.deactivate();
        screen.animate(300);
      }
    }
  }
  imstring::teardown();
  resource_manager::teardown();
  return 0;
}
