#include "soak.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <sstream>

#include "application.h"
#include "headless_host.h"
#include "imstring.h"
#include "screen_element.h"
#include "tessel.h"
#include "text_window.h"

namespace tessel_soak {

namespace {

struct weighted_key {
  key_code_t key;
  unsigned weight;
};

// The reader's own keys first; the quit keys rare enough that a run lasts
// a while, the immediate ones rarest.
const weighted_key c_keys[] = {
    {c_key_enter, 90},
    {c_key_space, 30},
    {c_key_escape, 70},
    {c_key_up, 80},
    {c_key_down, 100},
    {c_key_left, 45},
    {c_key_right, 45},
    {c_key_home, 25},
    {c_key_end, 25},
    {c_key_page_up, 45},
    {c_key_page_down, 55},
    {'n', 20},
    {'N', 5},
    {'y', 8},
    {'Y', 3},
    {'q', 5},
    {'x', 3},
    {'Q', 1},
    {'X', 1},
    {c_key_ctrl_q, 1},
    {c_key_ctrl_x, 1},
    {c_key_alt_q, 1},
    {c_key_alt_x, 1},
};
// Keys no screen uses: letters, digits, Tab, Backspace, function keys,
// Insert and Delete.
const key_code_t c_other_keys[] = {'a',
                                   'b',
                                   'c',
                                   'j',
                                   'z',
                                   '0',
                                   '9',
                                   c_key_tab,
                                   c_key_backspace,
                                   c_key_f1,
                                   c_key_f10,
                                   c_key_insert,
                                   c_key_delete,
                                   (key_code_t)(c_key_home + 0x40)};
const unsigned c_other_weight = 40;

// Emulated time a screen must stay unchanged, with no key, to be at rest:
// longer than one row of a rising picture (120 ms).
const uint32_t c_rest_ms = 300;
// The longest script of one run; a longer soak is several runs.
const uint32_t c_run_ms_max = 20 * 60 * 1000;

// What a soak has done so far. It lives in memory shared with the parent
// when the soak runs in a child process, so that it survives the child.
struct progress {
  uint32_t runs;
  uint64_t keys;
  uint64_t emulated_ms;
  uint64_t frames;
  uint32_t pool_high_water;
  uint32_t keys_seen; // total pushed into ring
  taken_key ring[c_last_keys];
  // The script's keys after the last one seen taken: a reader that stops
  // may have read some in its last frame.
  uint32_t next_count;
  key_code_t next[4];
  bool failed;
  char failure[768];
};

class random_source {
public:
  explicit random_source(uint64_t seed) : m_rng(seed) {}
  // Uniform in [0, n); the generator is fully specified, so a seed gives
  // the same soak everywhere.
  uint32_t below(uint32_t n) { return (uint32_t)(m_rng() % n); }
  uint32_t between(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
  bool one_in(uint32_t n) { return below(n) == 0; }

  key_code_t key() {
    unsigned total = c_other_weight;
    for (const weighted_key& k : c_keys)
      total += k.weight;
    unsigned pick = below(total);
    for (const weighted_key& k : c_keys) {
      if (pick < k.weight)
        return k.key;
      pick -= k.weight;
    }
    return c_other_keys[below(sizeof c_other_keys / sizeof c_other_keys[0])];
  }

private:
  std::mt19937_64 m_rng;
};

void fail(progress* p, const std::string& why) {
  if (p->failed)
    return;
  p->failed = true;
  snprintf(p->failure, sizeof p->failure, "%s", why.c_str());
  application::do_external_abort();
}

const char* const c_screen_names[application::c_screen_count] = {
    "quit prompt", "outro", "intro", "viewer", "submenu", "menu"};

std::string text_of(const imstring& s) {
  return s.null() ? std::string("(null)") : std::string((const char*)s.c_str());
}

// The navigation state a frame was drawn in, as a key for the pool check.
std::string state_name() {
  std::ostringstream o;
  o << "mode " << application::s_last_mode;
  if (application::s_last_mode == application::mode_submenu)
    o << " " << text_of(application::s_submenu_config);
  if (application::s_last_showing_viewer)
    o << " + viewer " << text_of(application::s_viewer_resource);
  if (application::s_last_showing_quit_prompt)
    o << " + prompt";
  return o.str();
}

// The checks of one frame, over the run's frames in order.
class frame_checker {
public:
  explicit frame_checker(progress* p) : m_progress(p) {}

  void key_taken(uint32_t time_ms) { m_last_key_ms = time_ms; }

  void check(uint32_t time_ms, const headless_host::screen_t& cells) {
    check_navigation();
    check_shown();
    check_rest(time_ms, cells);
    check_pool();
  }

private:
  void check_navigation() {
    using namespace application;
    const bool quitting = s_quitting.load();
    if (!quitting &&
        (s_mode != s_last_mode || s_showing_viewer != s_last_showing_viewer ||
         s_showing_quit_prompt != s_last_showing_quit_prompt))
      fail(m_progress, "requested and active navigation differ after a frame");
    const screen_element& prompt = screen_front_to_back(0);
    const screen_element& outro = screen_front_to_back(1);
    const screen_element& intro = screen_front_to_back(2);
    const screen_element& viewer = screen_front_to_back(3);
    const screen_element& submenu = screen_front_to_back(4);
    const screen_element& menu = screen_front_to_back(5);
    const bool outro_mode = s_last_mode == mode_outro;
    if (outro.active() != outro_mode)
      fail(m_progress, "the outro's activity does not follow outro mode");
    if ((s_last_mode == mode_intro) && !intro.active())
      fail(m_progress, "intro mode with the intro inactive");
    if (intro.active() && s_last_mode != mode_intro && !outro_mode)
      fail(m_progress, "the intro is active outside intro and outro mode");
    if (!menu.active())
      fail(m_progress, "the menu is inactive");
    if ((s_last_mode == mode_submenu) && !submenu.active())
      fail(m_progress, "submenu mode with the submenu inactive");
    if (submenu.active() && s_last_mode != mode_submenu && submenu.opaque())
      fail(m_progress, "a submenu left behind is opaque");
    if (s_last_showing_viewer && !viewer.active())
      fail(m_progress, "the viewer is shown by the state but inactive");
    if (viewer.active() && !s_last_showing_viewer && viewer.opaque())
      fail(m_progress, "a viewer left behind is opaque");
    if (s_last_showing_quit_prompt && !prompt.active())
      fail(m_progress, "the quit prompt is shown by the state but inactive");
    if (prompt.active() && !s_last_showing_quit_prompt && !outro_mode)
      fail(m_progress, "the quit prompt is active though no longer asked for");
    if (!quitting && !focused_screen().active())
      fail(m_progress, "the focused screen is inactive");
  }

  // Front to back, the active screens down to the first opaque one are
  // shown, and no other. The loop asks before it animates: a slide that
  // ends in this frame's step leaves its screen shown, and inactive, for
  // this one frame.
  void check_shown() {
    bool behind_opaque = false;
    for (int i = 0; i < application::c_screen_count; i++) {
      const screen_element& s = application::screen_front_to_back(i);
      // Active but not opaque in the last frame: it was sliding.
      const bool was_sliding =
          (i == c_viewer || i == c_submenu) && m_was_sliding[i];
      m_was_sliding[i] = s.active() && !s.opaque();
      const bool expected = !behind_opaque && (s.active() || was_sliding);
      if (s.visible() != expected)
        fail(m_progress, std::string("the ") + c_screen_names[i] + " is " +
                             (s.visible() ? "shown" : "hidden") +
                             " but should be " +
                             (expected ? "shown" : "hidden"));
      if (expected && s.opaque())
        behind_opaque = true;
    }
  }

  void check_rest(uint32_t time_ms, const headless_host::screen_t& cells) {
    if (!m_have_last || cells != m_last_cells) {
      m_last_cells = cells;
      m_have_last = true;
      m_unchanged_since_ms = time_ms;
      return;
    }
    if (time_ms - m_unchanged_since_ms < c_rest_ms ||
        time_ms - m_last_key_ms < c_rest_ms)
      return;
    for (size_t i = 0; i < cells.size(); i++)
      if (cells[i] == aux_text_window::ugly_px) {
        fail(m_progress, "an unpainted cell at column " +
                             std::to_string(i % 80) + ", row " +
                             std::to_string(i / 80) + " of a screen at rest (" +
                             state_name() + ")");
        return;
      }
  }

  // The use at a later visit of a state stays within the first visit's.
  void check_pool() {
    const uint32_t use = aux_imstring::pool_use();
    if (use > m_progress->pool_high_water)
      m_progress->pool_high_water = use;
    const std::string state = state_name();
    if (state != m_visit) {
      m_visit = state;
      m_first_visit = m_first_use.find(state) == m_first_use.end();
    }
    uint32_t& first = m_first_use[state];
    if (m_first_visit) {
      if (use > first)
        first = use;
    } else if (use > first) {
      fail(m_progress, "the string pool grew from " + std::to_string(first) +
                           " to " + std::to_string(use) +
                           " bytes between visits of " + state);
    }
  }

  static const int c_viewer = 3, c_submenu = 4;
  progress* m_progress;
  bool m_was_sliding[application::c_screen_count] = {};
  bool m_have_last = false;
  headless_host::screen_t m_last_cells{};
  uint32_t m_unchanged_since_ms = 0;
  uint32_t m_last_key_ms = 0;
  std::map<std::string, uint32_t> m_first_use;
  std::string m_visit;
  bool m_first_visit = true;
};

struct scripted_key {
  uint32_t at_ms;
  key_code_t key;
};

// One run's keys: single keys, bursts at one instant (taken one a frame,
// as fast as the loop takes keys) and long idle gaps.
std::vector<scripted_key> make_script(random_source& rnd, uint32_t length_ms,
                                      uint64_t max_keys) {
  std::vector<scripted_key> script;
  uint32_t t = rnd.between(0, 12000);
  while (t < length_ms && (max_keys == 0 || script.size() < max_keys)) {
    const uint32_t kind = rnd.below(100);
    if (kind < 8) {
      const uint32_t burst = rnd.between(5, 60);
      for (uint32_t i = 0; i < burst; i++)
        script.push_back({t, rnd.key()});
      t += rnd.between(10, 400);
    } else if (kind < 11) {
      t += rnd.between(2000, 30000);
    } else {
      script.push_back({t, rnd.key()});
      t += rnd.one_in(3) ? rnd.between(10, 60) : rnd.between(60, 1500);
    }
  }
  if (max_keys != 0 && script.size() > max_keys)
    script.resize((size_t)max_keys);
  return script;
}

void push_key(progress* p, const taken_key& k) {
  p->ring[p->keys_seen % c_last_keys] = k;
  p->keys_seen++;
}

void run_once(const options& o, random_source& rnd, progress* p) {
  const uint64_t left_ms = o.emulated_ms - p->emulated_ms;
  const uint32_t length_ms =
      (uint32_t)std::min<uint64_t>(left_ms, c_run_ms_max);
  const uint64_t keys_left = o.max_keys == 0 ? 0 : o.max_keys - p->keys;
  const std::vector<scripted_key> script =
      make_script(rnd, length_ms, keys_left);
  const uint32_t run = p->runs;

  headless_host::session s;
  for (const scripted_key& k : script)
    s.press_key(k.at_ms, k.key);
  if (rnd.one_in(10))
    s.request_close(rnd.below(length_ms));
  s.set_time_limit(length_ms);

  frame_checker checker(p);
  size_t taken = 0;
  s.on_frame([&](uint32_t time_ms, const headless_host::screen_t& cells) {
    p->frames++;
    // Keys out of the script and out of the mailbox have been read.
    const size_t now_taken =
        script.size() - s.keys_left() - (sim::last_key.load() != 0 ? 1 : 0);
    for (; taken < now_taken; taken++) {
      push_key(p, {run, time_ms, script[taken].key});
      p->keys++;
      checker.key_taken(time_ms);
    }
    p->next_count = 0;
    for (size_t i = taken; i < script.size() && p->next_count < 4; i++)
      p->next[p->next_count++] = script[i].key;
    checker.check(time_ms, cells);
    // Now and then a frame takes long, as on a busy machine.
    if (rnd.one_in(700))
      sim::advance_time_to(sim::now_ms + rnd.between(50, 3000));
  });
  application::s_quitting = false;
  s.run(tessel_main);

  p->runs++;
  p->keys += script.size() - s.keys_left() - taken;
  p->emulated_ms += s.end_ms();
  if (!p->failed && aux_imstring::pool_use() != 0)
    fail(p, "strings are left in the pool after the reader ended");
}

report report_of(const progress& p) {
  report r;
  r.ok = !p.failed;
  r.failure = p.failed ? p.failure : "";
  r.runs = p.runs;
  r.keys = p.keys;
  r.emulated_ms = p.emulated_ms;
  r.frames = p.frames;
  r.pool_high_water = p.pool_high_water;
  const uint32_t n = std::min<uint32_t>(p.keys_seen, (uint32_t)c_last_keys);
  for (uint32_t i = p.keys_seen - n; i < p.keys_seen; i++)
    r.last_keys.push_back(p.ring[i % c_last_keys]);
  r.next_keys.assign(p.next, p.next + p.next_count);
  return r;
}

void soak_into(const options& o, progress* p) {
  random_source rnd(o.seed);
  while (!p->failed && p->emulated_ms < o.emulated_ms &&
         (o.max_keys == 0 || p->keys < o.max_keys))
    run_once(o, rnd, p);
}

std::string tail_of(const std::string& path, size_t lines) {
  std::ifstream in(path);
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);)
    all.push_back(line);
  std::string out;
  for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size();
       i++)
    out += "  | " + all[i] + "\n";
  return out;
}

} // namespace

report run(const options& o) {
  progress p{};
  soak_into(o, &p);
  return report_of(p);
}

report run_isolated(const options& o, const std::string& log_path) {
  void* shared = mmap(nullptr, sizeof(progress), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    report r;
    r.ok = false;
    r.failure = "cannot map memory to share with the soak's process";
    return r;
  }
  progress* p = new (shared) progress{};
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (!freopen(log_path.c_str(), "w", stderr))
      _exit(3);
    soak_into(o, p);
    // exit, not _exit: the leak check of a sanitized build runs at exit.
    exit(p->failed ? 1 : 0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    p->failed = true;
    snprintf(p->failure, sizeof p->failure, "cannot run the soak's process");
  } else if (!(WIFEXITED(status) &&
               WEXITSTATUS(status) == (p->failed ? 1 : 0))) {
    const std::string how =
        WIFSIGNALED(status)
            ? "was stopped by signal " + std::to_string(WTERMSIG(status))
            : "exited with status " + std::to_string(WEXITSTATUS(status));
    const std::string why = "the reader " + how + " in run " +
                            std::to_string(p->runs) +
                            "; the end of its log:\n" + tail_of(log_path, 12);
    p->failed = true;
    snprintf(p->failure, sizeof p->failure, "%s", why.c_str());
  }
  report r = report_of(*p);
  munmap(shared, sizeof(progress));
  return r;
}

std::string describe(const options& o, const report& r) {
  std::ostringstream s;
  char hours[32];
  snprintf(hours, sizeof hours, "%.2f", (double)r.emulated_ms / 3600000.0);
  s << "seed " << o.seed << ": " << r.runs << " runs, " << r.keys << " keys, "
    << hours << " emulated hours (" << r.emulated_ms / 1000 << " s), "
    << r.frames << " frames; string pool high-water " << r.pool_high_water
    << " of " << aux_imstring::s_dynamic_pool_size << " bytes\n";
  if (r.ok)
    return s.str();
  s << "FAILED (seed " << o.seed << "): " << r.failure << "\n";
  s << "last keys (run, emulated ms, key):";
  for (const taken_key& k : r.last_keys) {
    char one[40];
    snprintf(one, sizeof one, " %u@%u:%04X", k.run, k.time_ms, k.key);
    s << one;
  }
  s << "\nnext in the script (the last frame may have read some):";
  for (key_code_t k : r.next_keys) {
    char one[8];
    snprintf(one, sizeof one, " %04X", k);
    s << one;
  }
  s << "\n";
  return s.str();
}

} // namespace tessel_soak
