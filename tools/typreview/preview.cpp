/*
 * Plays timed key presses to the real reader without a display and turns the screens it captures
 * into images. The events come from a tour worked out from the archive's own sections, from a tour
 * of chosen articles only, or from a script. run_reader plays them in a forked child, gets the raw
 * screens back through a pipe and pairs them with the shots' names by time order alone. The
 * contact sheet functions then shrink the screens into one image. Times count emulated
 * milliseconds from the start of the run, so a tour must wait out each animation before the next
 * shot or key that depends on it.
 */
#include "typreview/preview.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "ibm_font.h"
#include "intro_element.h"
#include "keyboard.h"
#include "menu_config.h"
#include "menu_element.h"
#include "picture/picture.h"
#include "submenu_element.h"
#include "tessel.h"
#include "tweens.h"
#include "tyar.h"
#include "tyar/tyar_archive.h"
#include "unpacker.h"
#include "viewer_element.h"

namespace typreview_tool {

using tool_cli::tool_error;

namespace {

// The tour's pauses, in emulated milliseconds, each a little longer than
// the screens' motion it waits for, so that every shot shows them at rest.
// The longest scroll of the menu card, a list or an article.
const uint32_t c_longest_scroll_ms = scroll_duration_ms(0, SHRT_MAX);
// The title logo has faded in.
const uint32_t c_intro_shot_ms = aux_intro_element::c_logo_fade_ms + 500;
// The menu's new selection has wiped in and the card has scrolled to it.
const uint32_t c_menu_rest_ms =
    std::max<uint32_t>(aux_menu_element::c_wipe_in_delay_ms +
                           aux_menu_element::c_wipe_ms,
                       c_longest_scroll_ms) +
    300;
// A section or an article has slid in or out.
const uint32_t c_slide_rest_ms =
    std::max<uint32_t>(aux_submenu_element::c_slide_ms,
                       aux_viewer_element::c_slide_ms) +
    200;
// A list's highlight has swept in and the list has scrolled to it.
const uint32_t c_list_rest_ms =
    std::max<uint32_t>(aux_submenu_element::c_sweep_ms, c_longest_scroll_ms) +
    100;
// The gap before a key that need not wait for any motion; it keeps the key from falling on the
// same moment as the event before it.
const uint32_t c_step_ms = 100;
// A run ends this long after its last event, if the reader has not quit.
const uint32_t c_run_tail_ms = 1000;

// Collects events on a running clock. Each wait counts from the event before: a shot at 900
// followed by key(100, ...) puts the key at 1000. Callers also add to m_now directly, to wait
// without an event.
class tour {
public:
  void key(uint32_t wait_ms, key_code_t k) {
    m_now += wait_ms;
    // m_kind is left at its default, which has to be event::key for this to be a key press;
    // parse_script relies on the same.
    event e;
    e.m_at_ms = m_now;
    e.m_key = k;
    m_events.push_back(e);
  }
  void shot(uint32_t wait_ms, const std::string& name) {
    m_now += wait_ms;
    event e;
    e.m_at_ms = m_now;
    e.m_kind = event::shot;
    e.m_name = name;
    m_events.push_back(e);
  }
  std::vector<event> m_events;
  uint32_t m_now = 0;
};

// The shot of a section's article `index` (from 0) of `count`: its folder
// and its place in the list, "3vegetar-02" for the second. Two articles may
// share a picture, so the picture's name cannot name the shot.
std::string shot_name_of(const std::string& folder, size_t index,
                         size_t count) {
  const std::string number = std::to_string(index + 1);
  // At least two digits, more when the list needs them, so that names sort in list order: the
  // fifth of 12 is "05", the fifth of 120 "005". index must be below count, or the number could be
  // longer than digits and the subtraction would wrap.
  const size_t digits = std::max<size_t>(2, std::to_string(count).size());
  return folder + "-" + std::string(digits - number.size(), '0') + number;
}

// Copies exactly t.length bytes, so the text needs no terminator and the result does not depend on
// the unpacker's data staying in place.
std::string text_of(const menu_config::text& t) {
  return std::string(const_cast<const char*>(t.chars), t.length);
}

// The articles of one section file, in list order: title and picture.
std::vector<std::pair<std::string, std::string>>
articles_of(const tyar::layout& a, const std::string& path) {
  // Starts as empty_bin, and both the fault and the index are tested, so a lookup that reports no
  // fault but finds no entry is also an error.
  uint16_t index = tyar::empty_bin;
  if (tyar::find(a, path.c_str(), &index) != tyar::fault_none ||
      index == tyar::empty_bin)
    throw tool_error(path + " is not in the archive");
  const tyar::toc_entry_t& e = a.toc[index];
  // An entry's offset counts from the start of the data area, not of the archive: with data_offset
  // 512 and file_offset 100 the file begins at byte 612 of the block.
  unpacker u(a.block + a.data_offset + e.file_offset, (segsize_t)e.file_size);
  menu_config::submenu_fields f;
  // Each try_ call returns null when it succeeds, otherwise the reason. The first reason skips all
  // later reads and ends up in the error thrown below. The calls read on from where the last one
  // stopped, so their order is the file's.
  const char* why = menu_config::try_open(&u, menu_config::c_submenu_magic);
  if (!why)
    why = menu_config::try_read_submenu_fields(&u, &f);
  std::vector<std::pair<std::string, std::string>> out;
  // The count comes from the fields just read; if that read failed, why is already set and the
  // loop does not start.
  for (segsize_t i = 0; !why && i < f.placement.option_count; i++) {
    menu_config::article_fields article;
    why = menu_config::try_read_article(&u, &article);
    if (!why)
      out.push_back({text_of(article.title), text_of(article.resource)});
  }
  if (why)
    throw tool_error(path + ": " + why);
  return out;
}

// Slashes and a leading dot are refused, so a name can hold no path: "3vegetar-02" passes, "../a"
// does not.
bool is_shot_name(const std::string& s) {
  if (s.empty() || s[0] == '.')
    return false;
  for (char c : s)
    if (!(isalnum((unsigned char)c) || c == '.' || c == '-' || c == '_'))
      return false;
  return true;
}

// Tries a key's name, then a single character, then a hexadecimal code. "5" is thus the key 5 and
// not code 5, which has to be written 0x5. When nothing fits, *out is not touched.
bool try_parse_key(const std::string& word, key_code_t* out) {
  if (const key_code_t named = keyboard::script_key_by_name(word.c_str())) {
    *out = named;
    return true;
  }
  if (word.size() == 1 && word[0] > 0x20 && word[0] < 0x7F) {
    *out = (key_code_t)word[0];
    return true;
  }
  // The length limits leave one to four digits after 0x, as much as 16 bits hold: "0x0110" is read
  // as 0x110.
  if (word.size() > 2 && word.size() <= 6 && word[0] == '0' &&
      (word[1] == 'x' || word[1] == 'X')) {
    char* end = nullptr;
    unsigned long v = strtoul(word.c_str() + 2, &end, 16);
    // Refuses trailing characters that are no hex digits, and 0, the value script_key_by_name
    // gives for a word it does not know.
    if (*end == '\0' && v > 0 && v <= 0xFFFF) {
      *out = (key_code_t)v;
      return true;
    }
  }
  return false;
}

// Runs in the child only. A pipe may take less than it is offered, so the loop goes on from where
// the last write stopped. It leaves by _exit, because a forked child must not flush its copy of
// the parent's buffers or run its exit handlers.
void write_all(int fd, const void* p, size_t n) {
  const char* c = static_cast<const char*>(p);
  while (n > 0) {
    ssize_t w = write(fd, c, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      _exit(3);
    c += w;
    n -= (size_t)w;
  }
}

// The child's side: runs the reader in a scratch folder holding the
// archive under the name the reader opens, its log in log_fd, and sends each
// capture back through out_fd.
[[noreturn]] void run_child(const std::string& dir,
                            const std::vector<event>& events, int out_fd,
                            int log_fd) {
  // Sends whatever the reader prints as errors to the log that the parent quotes when a run fails.
  // The change of folder lets the reader find the archive by its plain name.
  if (dup2(log_fd, STDERR_FILENO) < 0 || chdir(dir.c_str()) != 0)
    _exit(3);
  headless_host::session s;
  uint32_t last = 0;
  bool closes = false;
  for (const event& e : events) {
    // A maximum and not just the latest event's time, because a script's lines may be out of time
    // order.
    last = std::max(last, e.m_at_ms);
    if (e.m_kind == event::key)
      s.press_key(e.m_at_ms, e.m_key);
    else if (e.m_kind == event::shot)
      s.capture_at(e.m_at_ms);
    else {
      s.request_close(e.m_at_ms);
      closes = true;
    }
  }
  if (!closes)
    s.request_close(last + c_run_tail_ms);
  // The limit lies a second beyond the close added above: with the last event at 5000, the close
  // comes at 6000 and the limit at 7000, which leaves the reader time to quit by itself.
  s.set_time_limit(last + 2 * c_run_tail_ms);
  s.run(tessel_main);
  // Screens go out as bare cells with no count or header. The parent cuts the stream into pieces
  // of sizeof(screen_t), so this must send whole screens and nothing else.
  for (const headless_host::capture& c : s.captures())
    write_all(out_fd, c.cells.data(), sizeof c.cells);
  _exit(0);
}

// The last n lines of a log.
std::string last_lines(const std::string& log, size_t n) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::string out;
  // Of 10 lines with n = 4 it starts at index 6. The comparison comes first because the
  // subtraction is unsigned and would wrap for a log shorter than n.
  for (size_t i = lines.size() > n ? lines.size() - n : 0; i < lines.size();
       i++)
    out += lines[i] + "\n";
  return out;
}

} // namespace

// The order of the result is that of c_section_paths. Both tours depend on it, since they reach
// section i by pressing Down i times.
std::vector<section_stop> sections_of(const bytes_t& archive) {
  tyar::layout a;
  // Has to come first: it fills the layout that articles_of takes its offsets from, and an archive
  // it refuses is not read any further.
  const std::string why = tyar_tool::check_loadable(archive, &a);
  if (!why.empty())
    throw tool_error("the reader cannot load the archive: " + why);
  std::vector<section_stop> out;
  for (const char* path : menu_config::c_section_paths) {
    section_stop s;
    // The folder is the part before the first slash; it begins the names of all shots of the
    // section.
    s.m_folder = std::string(path).substr(0, std::string(path).find('/'));
    const auto articles = articles_of(a, path);
    for (size_t i = 0; i < articles.size(); i++)
      s.m_articles.push_back({articles[i].first, articles[i].second,
                              shot_name_of(s.m_folder, i, articles.size())});
    out.push_back(s);
  }
  return out;
}

// Visits every section and every article. A section with two articles gives: menu shot, Enter,
// list shot, Enter, shot, Escape, Down, Enter, shot, Escape, and a last Escape to the menu.
std::vector<event> default_tour(const bytes_t& archive) {
  const std::vector<section_stop> sections = sections_of(archive);
  tour t;
  t.shot(c_intro_shot_ms, "intro");
  t.key(c_step_ms, c_key_enter); // ends the intro; the menu selects section 0
  for (size_t i = 0; i < sections.size(); i++) {
    const std::string& folder = sections[i].m_folder;
    const std::vector<article_stop>& articles = sections[i].m_articles;
    // The menu keeps its selection while a section is open, so one Down leads to the next section
    // and the first needs none.
    if (i > 0)
      t.key(c_step_ms, c_key_down);
    t.shot(c_menu_rest_ms, "menu-" + folder);
    t.key(c_step_ms, c_key_enter);
    t.shot(c_list_rest_ms, "list-" + folder);
    for (size_t j = 0; j < articles.size(); j++) {
      if (j > 0)
        t.key(c_step_ms, c_key_down);
      // The long wait lets the highlight arrive on the article before Enter opens it; the list's
      // articles below work the same way as the menu's sections.
      t.key(c_list_rest_ms, c_key_enter);
      t.shot(c_slide_rest_ms, articles[j].m_shot_name);
      t.key(c_step_ms, c_key_escape);
      // Waits without an event until the article has slid out, so the next key, Down or Escape,
      // meets the list at rest.
      t.m_now += c_slide_rest_ms;
    }
    t.key(c_step_ms, c_key_escape); // back to the menu
    t.m_now += c_slide_rest_ms;
  }
  return t.m_events;
}

// Shoots only the articles whose picture is in resources, under the same names as default_tour
// gives them. Articles that share a picture are all shot. With no match the tour has no shots,
// only the Enter that ends the intro.
std::vector<event> articles_tour(const bytes_t& archive,
                                 const std::set<std::string>& resources) {
  const std::vector<section_stop> sections = sections_of(archive);
  tour t;
  // The intro is not shot here but is still waited out for as long as in default_tour.
  t.m_now = c_intro_shot_ms;
  t.key(c_step_ms, c_key_enter);
  // The section selected in the menu, kept across the loop. If only sections 0 and 3 are wanted,
  // the three Downs are pressed together just before 3 is entered.
  size_t at_section = 0;
  for (size_t i = 0; i < sections.size(); i++) {
    const std::vector<article_stop>& articles = sections[i].m_articles;
    // Starts at 0 for each section, because a list is entered at most once in a run and opens on
    // its first article.
    size_t at_article = 0;
    bool entered = false;
    for (size_t j = 0; j < articles.size(); j++) {
      if (!resources.count(articles[j].m_resource))
        continue;
      // Entering is put off until a wanted article turns up, so the others' sections cost no keys
      // or time beyond a Down.
      if (!entered) {
        for (; at_section < i; at_section++)
          t.key(c_step_ms, c_key_down);
        t.key(c_menu_rest_ms, c_key_enter);
        t.m_now += c_list_rest_ms;
        entered = true;
      }
      // Moves from the last article opened to this one: for articles 1 and 4 that is one Down and
      // then three.
      for (; at_article < j; at_article++)
        t.key(c_step_ms, c_key_down);
      t.key(c_list_rest_ms, c_key_enter);
      t.shot(c_slide_rest_ms, articles[j].m_shot_name);
      t.key(c_step_ms, c_key_escape);
      t.m_now += c_slide_rest_ms;
    }
    if (entered) {
      t.key(c_step_ms, c_key_escape);
      t.m_now += c_slide_rest_ms;
    }
  }
  return t.m_events;
}

std::vector<event> parse_script(const std::string& text) {
  std::vector<event> out;
  std::istringstream lines(text);
  std::string line;
  // Counts blank lines and comments too, so that the number in a message is the one an editor
  // shows.
  for (int number = 1; std::getline(lines, line); number++) {
    std::istringstream words(line);
    std::string at, kind, arg, extra;
    // Words the line lacks stay empty. A fourth word is read only to be reported; one too many is
    // enough for an error.
    words >> at >> kind >> arg >> extra;
    if (at.empty() || at[0] == '#')
      continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    char* end = nullptr;
    unsigned long ms = strtoul(at.c_str(), &end, 10);
    // The first character must be a digit because strtoul also takes signs and would turn "-5"
    // into a huge number. The second test catches "100ms".
    if (!isdigit((unsigned char)at[0]) || *end != '\0')
      throw tool_error(where + "'" + at + "' is not a time in milliseconds");
    // Tested before the time is narrowed to 32 bits; a number too long for strtoul comes back as
    // its maximum and is refused here too.
    if (ms > c_script_time_max_ms)
      throw tool_error(where + at + " ms is past the " +
                       std::to_string(c_script_time_max_ms) +
                       " ms (10 minutes) a preview runs for at most");
    event e;
    e.m_at_ms = (uint32_t)ms;
    if (kind == "key") {
      if (!try_parse_key(arg, &e.m_key))
        throw tool_error(where + "'" + arg +
                         "' is not a key (a name such as Enter or PgDn, one "
                         "printable character, or a code such as 0x0110)");
    } else if (kind == "shot") {
      e.m_kind = event::shot;
      e.m_name = arg;
      if (!is_shot_name(arg))
        throw tool_error(where +
                         "a shot's name is letters, digits, '.', "
                         "'-' and '_', not '" +
                         arg + "'");
    } else if (kind == "close") {
      e.m_kind = event::close;
      // close takes no argument, so its third word is passed to the check below: "900 close now"
      // is refused with "unexpected 'now'".
      if (!arg.empty())
        extra = arg;
    } else {
      throw tool_error(where + "expected key, shot or close after the time");
    }
    if (!extra.empty())
      throw tool_error(where + "unexpected '" + extra + "' at the end");
    // Events stay in the script's order even if their times go back; run_child and run_reader both
    // allow for that.
    out.push_back(e);
  }
  return out;
}

std::vector<shot> run_reader(const std::string& archive_path,
                             const std::vector<event>& events) {
  char real[PATH_MAX];
  // The link made below lies in another folder, from where a relative path would lead somewhere
  // else.
  if (!realpath(archive_path.c_str(), real))
    throw tool_error(std::string("cannot find the archive: ") +
                     strerror(errno));
  const char* tmp = getenv("TMPDIR");
  std::string dir =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/typreview.XXXXXX";
  // mkdtemp replaces the X's in the string itself, so the two paths below can be built only after
  // it.
  if (!mkdtemp(&dir[0]))
    throw tool_error(std::string("cannot make a scratch folder: ") +
                     strerror(errno));
  const std::string log_path = dir + "/log";
  const std::string link_path = dir + "/" + menu_config::c_issue_archive_name;
  int log_fd = -1, fds[2] = {-1, -1};
  // Works from any stage of the preparation: removing something that was not made just fails. The
  // folder goes last, since rmdir needs it empty.
  auto clean = [&] {
    if (log_fd >= 0)
      close(log_fd);
    unlink(link_path.c_str());
    unlink(log_path.c_str());
    rmdir(dir.c_str());
  };
  // Opened for reading too, because the parent reads back through this descriptor what the child
  // has written.
  log_fd = open(log_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (log_fd < 0 || symlink(real, link_path.c_str()) != 0 || pipe(fds) != 0) {
    // Saved before clean(), whose calls can change errno.
    const std::string e = strerror(errno);
    clean();
    throw tool_error("cannot prepare the reader's run: " + e);
  }
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    run_child(dir, events, fds[1], log_fd);
  }
  // The parent's copy of the write end must go, or the reads below would wait forever for an end
  // that cannot come. If fork failed, no writer is left, the loop ends at once and the error is
  // thrown after the cleaning.
  close(fds[1]);
  std::string received;
  char buf[65536];
  for (;;) {
    // Reads to the end before waiting for the child. A pipe holds only a limited amount, so a
    // child with many screens would block in its write while the parent waited for it to exit.
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    received.append(buf, (size_t)n);
  }
  close(fds[0]);
  int status = 0;
  // The test of child matters: after a failed fork it is -1, and waitpid(-1) would wait for any
  // child of this process.
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  std::string log;
  // Parent and child share one file position, which the child's writing has left at the end of the
  // log.
  if (lseek(log_fd, 0, SEEK_SET) == 0)
    for (ssize_t n; (n = read(log_fd, buf, sizeof buf)) > 0;)
      log.append(buf, (size_t)n);
  clean();
  if (child < 0)
    throw tool_error("cannot start the reader");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw tool_error("the reader stopped before the end of the run; the "
                     "end of its log:\n" +
                     last_lines(log, 4));

  std::vector<event> shots;
  for (const event& e : events)
    if (e.m_kind == event::shot)
      shots.push_back(e);
  // The screens come back without names and are taken to be in time order, so the shots are sorted
  // the same way. The stable sort keeps shots of the same moment in the order given.
  std::stable_sort(
      shots.begin(), shots.end(),
      [](const event& a, const event& b) { return a.m_at_ms < b.m_at_ms; });
  const size_t screen_bytes = sizeof(headless_host::screen_t);
  // Three shots must bring exactly three screens. With any other amount the names could not be
  // matched to screens, and the copy below could read past the data.
  if (received.size() != shots.size() * screen_bytes)
    throw tool_error(
        "the reader kept " + std::to_string(received.size() / screen_bytes) +
        " screens of the " + std::to_string(shots.size()) + " asked for");
  std::vector<shot> out;
  for (size_t i = 0; i < shots.size(); i++) {
    shot s;
    s.m_name = shots[i].m_name;
    s.m_at_ms = shots[i].m_at_ms;
    memcpy(s.m_cells.data(), received.data() + i * screen_bytes, screen_bytes);
    out.push_back(s);
  }
  return out;
}

tool_picture::rgb_image render_screen(const headless_host::screen_t& cells,
                                      tool_picture::pixel_aspect aspect) {
  tool_picture::picture p(sim::screen_width, sim::screen_height);
  for (size_t i = 0; i < cells.size(); i++)
    p.m_cells[i] = cells[i];
  return tool_picture::render_picture(p, 1, false, aspect);
}

namespace {

// The contact sheet's layout: four to a row, each thumbnail half the
// screen's size with its name beneath.
struct sheet_layout {
  // The height depends on the pixel aspect while the width does not. It has to be half of what
  // render_screen makes for the same aspect, as the shrinking reads two rows for each one.
  explicit sheet_layout(tool_picture::pixel_aspect aspect)
      : thumb_h(tool_picture::preview_height(sim::screen_height *
                                                 ibm_font::char_cell_height_px,
                                             1, aspect) /
                2) {}
  const int columns = 4, gap = 8;
  const int thumb_w = sim::screen_width * ibm_font::char_cell_width_px / 2;
  const int thumb_h;
  const int label_h = ibm_font::char_cell_height_px;
  // Uses thumb_w, so it must stay declared after it: members are initialised in the order of
  // declaration. A screen of 80 columns of 8 pixels gives a thumbnail 320 wide and 40 label cells.
  const int label_cells = thumb_w / 8;
};

} // namespace

tool_picture::rgb_image empty_contact_sheet(size_t count,
                                            tool_picture::pixel_aspect aspect) {
  const sheet_layout l(aspect);
  // Rounds up: 9 shots need (9 + 3) / 4 = 3 rows, 8 need 2. Below, a sheet for no shots still gets
  // the height of one row.
  const int rows = ((int)count + l.columns - 1) / l.columns;
  tool_picture::rgb_image sheet;
  sheet.m_width = l.gap + l.columns * (l.thumb_w + l.gap);
  sheet.m_height = l.gap + std::max(rows, 1) * (l.thumb_h + l.label_h + l.gap);
  sheet.m_rgb.assign((size_t)sheet.m_width * sheet.m_height * 3, 0x20);
  return sheet;
}

// The sheet must come from empty_contact_sheet with the same aspect and a count above index,
// because the position is worked out from the same layout.
void put_on_contact_sheet(tool_picture::rgb_image* sheet, size_t index,
                          const shot& s, tool_picture::pixel_aspect aspect) {
  const sheet_layout l(aspect);
  auto put = [&](int x, int y, const uint8_t* rgb) {
    memcpy(&sheet->m_rgb[((size_t)y * sheet->m_width + x) * 3], rgb, 3);
  };
  // Index 5 goes to column 1 of row 1; with thumbnails 320 wide its left edge is 8 + 1 * 328 =
  // 336.
  const int x0 = l.gap + (int)(index % l.columns) * (l.thumb_w + l.gap);
  const int y0 =
      l.gap + (int)(index / l.columns) * (l.thumb_h + l.label_h + l.gap);
  const tool_picture::rgb_image full = render_screen(s.m_cells, aspect);
  // Each thumbnail pixel is the mean of a 2 x 2 block.
  for (int y = 0; y < l.thumb_h; y++)
    for (int x = 0; x < l.thumb_w; x++) {
      uint8_t rgb[3];
      for (int c = 0; c < 3; c++) {
        int sum = 0;
        for (int dy = 0; dy < 2; dy++)
          for (int dx = 0; dx < 2; dx++)
            sum += full.m_rgb[((size_t)(2 * y + dy) * full.m_width +
                               (size_t)(2 * x + dx)) *
                                  3 +
                              (size_t)c];
        // Four channel values add up to 1020 at most, so the mean fits in a byte. It rounds down:
        // 255, 255, 0 and 0 give 127.
        rgb[c] = (uint8_t)(sum / 4);
      }
      put(x0 + x, y0 + y, rgb);
    }
  tool_picture::picture label(l.label_cells, 1);
  // A name longer than the thumbnail is wide is cut off. The low byte of a cell holds the
  // character, and the cast keeps a negative char from spilling into the high one.
  for (int k = 0; k < l.label_cells && k < (int)s.m_name.size(); k++)
    label.at(k, 0) = 0x0700 | (uint8_t)s.m_name[(size_t)k];
  const tool_picture::rgb_image name = tool_picture::render_picture(label, 1);
  for (int y = 0; y < name.m_height; y++)
    for (int x = 0; x < name.m_width; x++)
      put(x0 + x, y0 + l.thumb_h + y,
          &name.m_rgb[((size_t)y * name.m_width + x) * 3]);
}

// Fills the sheet from left to right and then down, in the order of shots. Both calls get the same
// aspect, which sets the rows' height.
tool_picture::rgb_image contact_sheet(const std::vector<shot>& shots,
                                      tool_picture::pixel_aspect aspect) {
  tool_picture::rgb_image sheet = empty_contact_sheet(shots.size(), aspect);
  for (size_t i = 0; i < shots.size(); i++)
    put_on_contact_sheet(&sheet, i, shots[i], aspect);
  return sheet;
}

} // namespace typreview_tool
