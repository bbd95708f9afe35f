// The issue's music in the real reader: the window under Xvfb with SDL's
// disk audio driver, which writes every sample the reader plays to a file
// in real time, compared with libopenmpt's own render of the module. The
// file's length while the reader runs tells where in the music each key
// came.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <memory>

#include "issue_music.h"
#include "music_player.h"
#include "pattern_screen.h"
#include "reader_env.h"
#include "support/fixture_magazine.h"
#include "support/scenario.h"
#include "tracker_module.h"
#include "window_harness.h"

using namespace tessel_window;

namespace {

// Frames of stereo float samples, as the reader renders them.
const size_t c_frame_bytes = 2 * sizeof(float);
// How far past a mute key or the outro's start the device may still play
// what it had already rendered: two buffers, and the mute's ramp.
const size_t c_latency_frames =
    2 * c_music_buffer_frames + c_music_mute_ramp_ms * c_music_rate / 1000;

size_t frames_of_ms(double ms) { return (size_t)(ms * c_music_rate / 1000); }

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// libopenmpt's render of the module as a player would make it: looped, at
// the reader's rate, with the library's default settings.
std::vector<float> reference_render(const std::vector<uint8_t>& module,
                                    size_t frames) {
  openmpt::module m(module);
  m.set_repeat_count(-1);
  std::vector<float> out(2 * frames, 0.0f);
  size_t done = 0;
  while (done < frames) {
    const size_t n = m.read_interleaved_stereo(
        c_music_rate, std::min<size_t>(4096, frames - done), &out[2 * done]);
    if (n == 0)
      break;
    done += n;
  }
  return out;
}

// The first frame at or after from with any sound; frames() when none.
size_t first_sound(const std::vector<float>& s, size_t from) {
  for (size_t i = 2 * from; i < s.size(); i++)
    if (s[i] != 0.0f)
      return i / 2;
  return s.size() / 2;
}

// The frame after the last with any sound; 0 when there is none.
size_t end_of_sound(const std::vector<float>& s) {
  size_t end = s.size() / 2;
  while (end > 0 && s[2 * end - 1] == 0.0f && s[2 * end - 2] == 0.0f)
    end--;
  return end;
}

double rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = 2 * from; i < 2 * to && i < s.size(); i++)
    sum += (double)s[i] * s[i];
  return to > from ? std::sqrt(sum / (double)(2 * (to - from))) : 0;
}

struct music_test : testing::Test {
  // A fresh one for each run of a table of cases.
  std::unique_ptr<reader_session> session = std::make_unique<reader_session>();
  unsigned long window = 0;
  std::string dir, audio_path;
  std::vector<uint8_t> module;

  void SetUp() override {
    dir = make_scratch_dir(
        testing::UnitTest::GetInstance()->current_test_info()->name());
    audio_path = dir + "/audio.raw";
    module = make_issue_music(dir);
    ASSERT_GT(module.size(), 1084u) << "make_music.py wrote no module";
  }

  // The reader on the fixture magazine carrying music (its module, unless
  // given), the disk driver writing to audio_path unless env says else.
  void start(const std::vector<std::string>& args,
             const std::vector<std::string>& env = {},
             const std::vector<uint8_t>* music = nullptr) {
    std::string error;
    ASSERT_TRUE(tessel_test::try_write_fixture_archive(
        dir + "/tessel.tya", &error,
        {{tracker_module::c_music_resource, music ? *music : module}}))
        << error;
    start_executable(TESSEL_READER, args, env);
  }

  void start_executable(const std::string& executable,
                        const std::vector<std::string>& args,
                        std::vector<std::string> env) {
    std::string error;
    // The disk driver writing to audio_path, unless env says otherwise.
    for (const std::string& d : {std::string("SDL_AUDIODRIVER=disk"),
                                 "SDL_DISKAUDIOFILE=" + audio_path})
      if (std::none_of(env.begin(), env.end(), [&](const std::string& e) {
            return e.compare(0, e.find('='), d, 0, d.find('=')) == 0;
          }))
        env.push_back(d);
    env.insert(env.begin(), c_reader_env.begin(), c_reader_env.end());
    ASSERT_TRUE(session->try_start(executable, dir, env, &error, args))
        << error;
    window = session->wait_for_window("Tessel", c_start_timeout_s);
    ASSERT_NE(window, 0u) << session->reader_end() << "\n"
                          << session->reader_log();
  }

  // Frames the device has played so far.
  size_t played() const {
    struct stat st;
    return stat(audio_path.c_str(), &st) == 0
               ? (size_t)st.st_size / c_frame_bytes
               : 0;
  }
  std::vector<float> samples() const {
    const std::vector<uint8_t> bytes = read_file(audio_path);
    std::vector<float> s(bytes.size() / sizeof(float));
    if (!s.empty())
      memcpy(s.data(), bytes.data(), s.size() * sizeof(float));
    return s;
  }
  // Waits until the device has played the frame at least `frames` on.
  void wait_played(size_t frames) {
    ASSERT_TRUE(
        poll_until([&] { return played() >= frames; }, c_start_timeout_s))
        << "the device stopped at " << played() << "\n"
        << session->reader_log();
  }
  // Waits for the music to start; the frame it started at.
  void wait_sound(size_t* start) {
    ASSERT_TRUE(poll_until(
        [&] {
          const std::vector<float> s = samples();
          *start = first_sound(s, 0);
          return *start < s.size() / 2;
        },
        c_start_timeout_s))
        << "no sound\n"
        << session->reader_log();
  }

  void expect_picture(const termel_t* cells) {
    rgb_image image;
    std::string why;
    EXPECT_TRUE(session->wait_for_picture(
        window,
        [&](const rgb_image& i) { return picture_shows_cells(i, cells, &why); },
        c_start_timeout_s, &image))
        << why << " " << session->reader_end() << "\n"
        << session->reader_log();
  }

  void close_and_expect_exit() {
    ASSERT_TRUE(session->try_request_close(window));
    int status = -1;
    ASSERT_TRUE(session->try_wait_exit(c_start_timeout_s, &status));
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  // The host's lines on sound and music.
  std::vector<std::string> music_lines() const {
    std::vector<std::string> lines;
    const std::string log = session->reader_log();
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find('\n', at);
      if (end == std::string::npos)
        end = log.size();
      const std::string line = log.substr(at, end - at);
      if (line.rfind("TESSEL: ", 0) == 0 &&
          (line.find("music") != std::string::npos ||
           line.find("sound") != std::string::npos))
        lines.push_back(line);
      at = end + 1;
    }
    return lines;
  }
};

} // namespace

// Played from the intro's first frame, through the menu, sample for sample
// libopenmpt's own render once both are aligned on their first sound; over
// the outro the gain falls smoothly to silence, which lasts to the end.
TEST_F(music_test, the_music_is_the_library_s_render_and_fades_over_the_outro) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  size_t sound_from = 0;
  ASSERT_NO_FATAL_FAILURE(wait_sound(&sound_from));
  // The intro's logo rests from 1 s to 6.5 s; a key skips it to the menu.
  ASSERT_NO_FATAL_FAILURE(wait_played(sound_from + frames_of_ms(2000)));
  const size_t intro_end = played();
  ASSERT_TRUE(session->try_press_key("space"));
  expect_picture(tessel_test::menu_with(0, 0).cells.data());
  const size_t menu_from = played();
  ASSERT_NO_FATAL_FAILURE(wait_played(menu_from + frames_of_ms(2000)));
  const size_t outro_from = played();
  ASSERT_TRUE(session->try_press_key("shift+q")); // leaves without asking
  int status = -1;
  ASSERT_TRUE(session->try_wait_exit(c_start_timeout_s, &status))
      << session->reader_log();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(music_lines().empty()) << session->reader_log();

  const std::vector<float> s = samples();
  const size_t frames = s.size() / 2;
  const std::vector<float> ref = reference_render(module, frames);
  const size_t start = first_sound(s, 0), ref_start = first_sound(ref, 0);
  ASSERT_LT(start, intro_end) << "no sound during the intro";
  ASSERT_GE(start, ref_start);
  const size_t offset = start - ref_start;
  // Everything up to the outro's key is the library's render.
  size_t differ = 0, first_differ = 0;
  for (size_t i = 2 * start; i < 2 * outro_from; i++)
    if (std::fabs(s[i] - ref[i - 2 * offset]) > 1e-6f && differ++ == 0)
      first_differ = i / 2;
  EXPECT_EQ(differ, 0u) << "from frame " << first_differ << " of "
                        << outro_from;
  EXPECT_GT(rms(s, start, intro_end), 0.01) << "the intro is silent";
  EXPECT_GT(rms(s, menu_from, outro_from), 0.01) << "the menu is silent";

  // Over the outro, block by block of 50 ms, the gain against the
  // reference: from whole at the key, never rising, down to nothing.
  const size_t block = frames_of_ms(50);
  const size_t fade_end =
      outro_from + frames_of_ms(c_music_fade_out_ms) + c_latency_frames;
  double last_gain = 1.0;
  size_t faded_at = 0;
  for (size_t b = outro_from; b + block <= std::min(fade_end, frames);
       b += block) {
    double dot = 0, norm = 0;
    for (size_t i = 2 * b; i < 2 * (b + block); i++) {
      dot += (double)s[i] * ref[i - 2 * offset];
      norm += (double)ref[i - 2 * offset] * ref[i - 2 * offset];
    }
    if (norm < 1e-6)
      continue; // a rest in the tune tells nothing
    const double gain = dot / norm;
    EXPECT_LE(gain, last_gain + 0.01) << "rising at frame " << b;
    EXPECT_GE(gain, -0.001) << "at frame " << b;
    if (b == outro_from) {
      EXPECT_GT(gain, 0.9) << "cut at the key, not faded";
    }
    if (gain > 0.001)
      faded_at = b + block;
    last_gain = gain;
  }
  EXPECT_GT(faded_at, outro_from + frames_of_ms(c_music_end_fade_ms / 2))
      << "cut short";
  EXPECT_EQ(first_sound(s, fade_end), frames)
      << "sound after the fade, at frame " << first_sound(s, fade_end);
  // Silence before the device closed: the music faded, closing never cut
  // it off (a key that ends the goodbye early hastens the fade).
  const size_t last_sound = end_of_sound(s);
  EXPECT_LE(last_sound + frames_of_ms(100), frames) << "cut off at exit";
}

// A key that ends the goodbye at once leaves the music the half second the
// last frame stays on view: it fades out within it, and the device closes
// on silence.
TEST_F(music_test, a_key_that_ends_the_goodbye_hastens_the_fade) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  size_t sound_from = 0;
  ASSERT_NO_FATAL_FAILURE(wait_sound(&sound_from));
  ASSERT_NO_FATAL_FAILURE(wait_played(sound_from + frames_of_ms(1500)));
  ASSERT_TRUE(session->try_press_key("shift+q"));
  const size_t outro_from = played();
  ASSERT_NO_FATAL_FAILURE(wait_played(outro_from + frames_of_ms(300)));
  const size_t key_at = played();
  ASSERT_TRUE(session->try_press_key("space"));
  int status = -1;
  ASSERT_TRUE(session->try_wait_exit(c_start_timeout_s, &status));
  const std::vector<float> s = samples();
  const size_t frames = s.size() / 2;
  const size_t last_sound = end_of_sound(s);
  EXPECT_GT(last_sound, key_at) << "cut at the key";
  EXPECT_LE(last_sound,
            key_at + frames_of_ms(c_music_end_fade_ms) + c_latency_frames)
      << "still playing " << (last_sound - key_at) * 1000 / c_music_rate
      << " ms after the key";
  EXPECT_LE(last_sound + frames_of_ms(100), frames) << "cut off at exit";
}

// --mute starts silent, and M then turns the sound on.
TEST_F(music_test, mute_starts_silent_and_m_turns_the_sound_on) {
  ASSERT_NO_FATAL_FAILURE(start({"--mute"}));
  ASSERT_NO_FATAL_FAILURE(wait_played(frames_of_ms(2000)));
  const size_t pressed = played();
  ASSERT_TRUE(session->try_press_key("m"));
  ASSERT_NO_FATAL_FAILURE(wait_played(pressed + frames_of_ms(1000)));
  close_and_expect_exit();
  const std::vector<float> s = samples();
  EXPECT_GE(first_sound(s, 0), pressed) << "sound before M under --mute";
  EXPECT_GT(rms(s, pressed + c_latency_frames, s.size() / 2), 0.01)
      << "M did not turn the sound on";
  EXPECT_TRUE(music_lines().empty()) << session->reader_log();
}

// M during the music turns it off, and M again on. The program never sees
// M: pressed during the intro's logo, it would skip to the menu.
TEST_F(music_test, m_turns_the_music_off_and_on_unseen_by_the_program) {
  ASSERT_NO_FATAL_FAILURE(start({}));
  size_t sound_from = 0;
  ASSERT_NO_FATAL_FAILURE(wait_sound(&sound_from));
  // The intro's logo at rest (from 1 s to 6.5 s).
  ASSERT_NO_FATAL_FAILURE(wait_played(sound_from + frames_of_ms(1500)));
  rgb_image before, after;
  ASSERT_TRUE(session->x().try_capture(window, &before));
  const size_t off_at = played();
  ASSERT_TRUE(session->try_press_key("m"));
  ASSERT_NO_FATAL_FAILURE(wait_played(off_at + frames_of_ms(1000)));
  ASSERT_TRUE(session->x().try_capture(window, &after));
  EXPECT_EQ(before.rgb, after.rgb) << "M reached the program";
  const size_t on_at = played();
  ASSERT_TRUE(session->try_press_key("m"));
  ASSERT_NO_FATAL_FAILURE(wait_played(on_at + frames_of_ms(1000)));
  close_and_expect_exit();
  const std::vector<float> s = samples();
  EXPECT_GE(first_sound(s, off_at + c_latency_frames), on_at)
      << "sound while muted";
  EXPECT_GT(rms(s, on_at + c_latency_frames, s.size() / 2), 0.01)
      << "M did not turn the sound on again";
  EXPECT_TRUE(music_lines().empty()) << session->reader_log();
}

// No sound (no such driver, or a device that will not open) or a module
// that cannot be played: one line saying so, and the reader runs as ever,
// silent.
TEST_F(music_test, without_sound_or_with_a_damaged_module_the_reader_runs) {
  const std::vector<uint8_t> damaged(module.begin(), module.begin() + 1200);
  const struct {
    const char* what;
    std::vector<std::string> env;
    const std::vector<uint8_t>* music;
    const char* line;
  } cases[] = {
      {"no such driver",
       {"SDL_AUDIODRIVER=no-such-driver"},
       nullptr,
       "TESSEL: no sound ("},
      {"no device",
       {"SDL_DISKAUDIOFILE=" + dir + "/missing/audio.raw"},
       nullptr,
       "TESSEL: no audio device ("},
      {"damaged module",
       {},
       &damaged,
       "TESSEL: the issue's music is damaged ("},
      // ALSA has its say on standard error, a screenful, unless kept quiet.
      {"ALSA without a sound card",
       {"SDL_AUDIODRIVER=alsa"},
       nullptr,
       "TESSEL: no audio device ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.env.size() && c.env[0] == "SDL_AUDIODRIVER=alsa" &&
        access("/dev/snd", F_OK) == 0) {
      printf("skipping \"%s\": this machine has a sound card\n", c.what);
      continue;
    }
    unlink(audio_path.c_str());
    session = std::make_unique<reader_session>();
    ASSERT_NO_FATAL_FAILURE(start({}, c.env, c.music));
    usleep(1500000);
    ASSERT_TRUE(session->reader_running()) << session->reader_log();
    close_and_expect_exit();
    const std::vector<std::string> lines = music_lines();
    ASSERT_EQ(lines.size(), 1u) << session->reader_log();
    EXPECT_EQ(session->reader_log().find("ALSA lib"), std::string::npos)
        << session->reader_log();
    EXPECT_EQ(lines[0].rfind(c.line, 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(": playing"), std::string::npos) << lines[0];
    const std::vector<float> s = samples();
    EXPECT_EQ(first_sound(s, 0), s.size() / 2) << "not silent";
  }
}

// M is the host's key only while music plays: without music it reaches the
// program as before (the test pattern shows each key it gets, m then a);
// with music the program gets only the a.
TEST_F(music_test, m_reaches_a_program_without_music_and_not_with_it) {
  const std::string module_path = dir + "/music.mod";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::vector<unsigned> shown;
  } cases[] = {{"without music", {}, {0x006D, 0x0061}},
               {"with music", {module_path}, {0x0061}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session = std::make_unique<reader_session>();
    ASSERT_NO_FATAL_FAILURE(start_executable(TESSEL_PATTERN, c.args, {}));
    termel_t cells[80 * 25];
    paint_pattern(cells);
    expect_picture(cells);
    ASSERT_TRUE(session->try_press_key("m"));
    if (c.shown.size() > 1) {
      pattern_show_key(cells, 0, c.shown[0]);
      expect_picture(cells);
    } else {
      usleep(500000); // time for a key the program would show
    }
    ASSERT_TRUE(session->try_press_key("a"));
    pattern_show_key(cells, (int)c.shown.size() - 1, c.shown.back());
    expect_picture(cells);
    close_and_expect_exit();
    EXPECT_TRUE(music_lines().empty()) << session->reader_log();
  }
}
