#include "support/fuzz_seeds.h"

#include <cstdio>
#include <cstdlib>

#include "cfg_source.h"
#include "support/tbm_builder.h"

namespace tessel_test {

namespace {

// Compiled as tycfg compiles it, without the checks of a whole issue (the
// seed is one section, not the seven the reader's menu opens).
std::vector<uint8_t> compile(const std::string& name, const std::string& text) {
  tycfg_tool::report r;
  r.file = name;
  tycfg_tool::source src;
  if (!tycfg_tool::try_parse_toml(text, &src, &r) || r.has_errors()) {
    fprintf(stderr, "the seed %s was refused:\n%s", name.c_str(),
            r.format().c_str());
    abort();
  }
  return tycfg_tool::encode(src);
}

} // namespace

std::vector<uint8_t>
menu_and_section_input(const std::vector<uint8_t>& menu,
                       const std::vector<uint8_t>& section) {
  std::vector<uint8_t> out = {(uint8_t)menu.size(),
                              (uint8_t)(menu.size() >> 8)};
  out.insert(out.end(), menu.begin(), menu.end());
  out.insert(out.end(), section.begin(), section.end());
  return out;
}

std::vector<fuzz_seed> fuzz_seeds() {
  std::vector<fuzz_seed> seeds;
  // TBM images in both layouts: "ab" in light grey, and two rows of five
  // cells that use every kind of run.
  seeds.push_back({"tbm_fuzz", "plain", plain_tbm(2, 1, {0x0761, 0x0762})});
  seeds.push_back(
      {"tbm_fuzz", "xbin",
       xbin_tbm(5, {{raw_run("ab", 0x07), char_run('c', {0x1E, 0x4F}),
                     cell_run(0x0720, 1)},
                    {attr_run(0x02, "de"), skip_run(3)}})});

  // The reader's configuration loading: a "menu.cfg" listing the section
  // "s", and that section with two articles on the target's pictures.
  const std::vector<uint8_t> menu = compile("menu.cfg", "name = \"T\"\n"
                                                        "[[sections]]\n"
                                                        "path = \"s\"\n"
                                                        "name = \"S\"\n");
  const std::vector<uint8_t> section =
      compile("s", "title = \"T\"\n"
                   "[pictures]\n"
                   "header = \"c\"\n"
                   "footer = \"b\"\n"
                   "band = \"b\"\n"
                   "selected_band = \"b\"\n"
                   "[placement]\n"
                   "selected_band = [0, 0]\n"
                   "title = [2, 0]\n"
                   "byline_end = [78, 0]\n"
                   "[colors]\n"
                   "title = \"light grey on black\"\n"
                   "selected_title = \"yellow on blue\"\n"
                   "byline = \"dark grey on black\"\n"
                   "selected_byline = \"white on blue\"\n"
                   "[[articles]]\n"
                   "title = \"one\"\n"
                   "byline = \"by\"\n"
                   "picture = \"g\"\n"
                   "[[articles]]\n"
                   "title = \"two\"\n"
                   "picture = \"e\"\n");
  seeds.push_back(
      {"submenu_config_fuzz", "sound", menu_and_section_input(menu, section)});
  return seeds;
}

} // namespace tessel_test
