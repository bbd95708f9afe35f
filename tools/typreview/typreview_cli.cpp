/*
 * Turns the command line into one run of the reader and a folder of PNG pictures. typreview_main
 * hands c_tool to run_commands, which leads to run_preview; there the events come from a script or
 * from the archive's own tour, and the shots that come back are drawn one by one and then together
 * on the sheet. A script that cannot be parsed and a repeated name are found before the folder is
 * made and the reader started, so neither leaves anything on the disk.
 */
#include "typreview/typreview_cli.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <set>

#include "common/tool_cli.h"
#include "common/tool_file_io.h"
#include "typreview/preview.h"

namespace typreview_tool {

using tool_cli::tool_error;
using tool_cli::usage_error;

namespace {

const char c_usage[] =
    "usage: typreview ARCHIVE OUT_DIR [--keys SCRIPT] [--aspect ASPECT]\n"
    "       typreview --help | --version\n"
    "Runs the reader on ARCHIVE on the headless host (emulated time, no\n"
    "window) and writes PNG pictures of what it shows, in the reader's font\n"
    "and palette, into OUT_DIR (made if missing), with contact-sheet.png:\n"
    "every picture at half size with its name.\n"
    "--aspect ASPECT: square keeps each cell 8 x 14 pixels (640 x 350 a\n"
    "  screen); dos stretches the screen to 4:3 (640 x 480) as the reader's\n"
    "  window does. The pictures are square and the contact sheet dos unless\n"
    "  it is given.\n"
    "Without --keys: the intro, the menu at each section (menu-SECTION),\n"
    "each section's list (list-SECTION) and every article at rest\n"
    "(SECTION-NN by its place in the list: 3vegetar-02 is the second).\n"
    "--keys SCRIPT: the run's events, one a line: 'AT_MS key KEY',\n"
    "  'AT_MS shot NAME' or 'AT_MS close', times in emulated milliseconds\n"
    "  from the start, at most 600000 (10 minutes); '#' starts a comment\n"
    "  line. KEY is Enter, Esc, Space, Up, Down, Left, Right, Home, End,\n"
    "  PgUp, PgDn, one printable character, or a code such as 0x0110.\n"
    "  NAME is letters, digits, '.', '-' and '_'. The run ends when the\n"
    "  reader quits, at 'close', or a second after the last event. '-'\n"
    "  as SCRIPT is standard input.\n"
    "Exit status: 0 done, 1 an input was refused or the reader stopped, 2 a\n"
    "usage error.\n";

const char c_sheet_name[] = "contact-sheet";

// A folder that exists is taken as it is. If stat fails for whatever reason, mkdir is tried and
// its errno explains the failure; it makes the last part of the path alone, so a missing parent is
// an error.
void make_folder(const std::string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode))
      throw tool_error(dir, "is not a folder");
    return;
  }
  if (mkdir(dir.c_str(), 0777) != 0)
    throw tool_error(dir,
                     std::string("cannot make the folder: ") + strerror(errno));
}

int run_preview(tool_cli::tool_context& context,
                const tool_cli::command_line& c) {
  const std::string& archive = c.m_operands[0];
  const std::string& dir = c.m_operands[1];
  if (tool_cli::is_stream(archive))
    throw usage_error{"the reader reads its archive from a file, not "
                      "from standard input"};
  if (tool_cli::is_stream(dir))
    throw usage_error{"OUT_DIR is a folder, not standard output"};
  tool_picture::pixel_aspect shot_aspect = tool_picture::pixel_aspect::square;
  tool_picture::pixel_aspect sheet_aspect = tool_picture::pixel_aspect::dos;
  // One option sets both shapes; without it the two keep their different defaults from above.
  if (const std::string* v = c.value("--aspect"))
    shot_aspect = sheet_aspect = tool_picture::parse_aspect(*v);

  std::vector<event> events;
  if (const std::string* keys = c.value("--keys")) {
    const std::vector<uint8_t> text = context.read_input(*keys);
    events = parse_script(std::string(text.begin(), text.end()));
  } else {
    // The bytes serve just to learn the archive's sections; run_reader is given the path and not
    // these bytes.
    events = default_tour(context.read_input(archive));
  }
  // Names become file names, so a repeated one would overwrite an earlier picture. The sheet's own
  // name is in the set from the start, which refuses a shot called contact-sheet too.
  std::set<std::string> names = {c_sheet_name};
  for (const event& e : events)
    if (e.m_kind == event::shot && !names.insert(e.m_name).second)
      throw tool_error("the shot name '" + e.m_name + "' is used twice");
  make_folder(dir);
  context.set_current(archive);
  const std::vector<shot> shots = run_reader(archive, events);
  for (const shot& s : shots) {
    // A shot's name has no '/' among its permitted characters, so the picture lands directly in
    // dir.
    context.write_output(
        dir + "/" + s.m_name + ".png",
        tool_picture::encode_png(render_screen(s.m_cells, shot_aspect)));
  }
  context.write_output(
      dir + "/" + c_sheet_name + ".png",
      tool_picture::encode_png(contact_sheet(shots, sheet_aspect)));
  context.out() << dir << ": " << shots.size()
                << " screens and contact-sheet.png\n";
  return 0;
}

// Exactly two operands are asked for, and run_preview relies on that when it indexes m_operands
// without looking at its size.
const tool_cli::tool_spec c_tool = {
    "typreview",
    c_usage,
    {{nullptr, "--keys", true}, {nullptr, "--aspect", true}},
    {
        {nullptr,
         "ARCHIVE OUT_DIR",
         2,
         2,
         {"--keys", "--aspect"},
         run_preview,
         "takes pictures of what the reader shows"},
    }};

} // namespace

} // namespace typreview_tool

int typreview_main(const std::vector<std::string>& args, std::istream& in,
                   std::ostream& out, std::ostream& err) {
  return tool_cli::run_commands(typreview_tool::c_tool, args, in, out, err);
}
