#include "music_player.h"

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <libopenmpt/libopenmpt.hpp>
#include <ostream>

#include "tracker_module.h"
#include "tyar.h"

namespace aux_music_player {

// The library's own messages go nowhere: the reader says in one line what
// became of the music.
std::ostream s_library_log(nullptr);

// So do those beneath SDL, which print to standard error while a device is
// sought (ALSA, a screenful on a machine without a sound card): standard
// error goes to /dev/null for the object's life. Only the host thread runs
// while it lives.
class quiet_stderr {
public:
  quiet_stderr() {
    fflush(stderr);
    m_saved = ::dup(2);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (m_saved >= 0 && null >= 0)
      ::dup2(null, 2);
    if (null >= 0)
      ::close(null);
  }
  ~quiet_stderr() {
    fflush(stderr);
    if (m_saved >= 0) {
      ::dup2(m_saved, 2);
      ::close(m_saved);
    }
  }
  quiet_stderr(const quiet_stderr&) = delete;
  quiet_stderr& operator=(const quiet_stderr&) = delete;

private:
  int m_saved = -1;
};

} // namespace aux_music_player

std::vector<uint8_t> issue_music(const std::vector<uint8_t>& archive) {
  size_t offset = 0, length = 0;
  if (!tracker_module::try_find_music(archive.data(), archive.size(), &offset,
                                      &length))
    return {};
  return std::vector<uint8_t>(archive.begin() + (ptrdiff_t)offset,
                              archive.begin() + (ptrdiff_t)(offset + length));
}

struct music_player::module_state {
  explicit module_state(const std::vector<uint8_t>& bytes)
      : m_module(bytes, aux_music_player::s_library_log) {
    m_module.set_repeat_count(-1); // loops until the reader closes
  }
  openmpt::module m_module;
};

music_player::music_player() = default;

music_player::~music_player() { close(); }

bool music_player::open(const std::vector<uint8_t>& module, bool muted,
                        std::string* why) {
  const tracker_module::check_result checked =
      tracker_module::check(module.data(), module.size());
  if (!checked.ok()) {
    *why = std::string("the issue's music is damaged (") + checked.m_problem +
           "): playing none";
    return false;
  }
  try {
    m_module = std::make_unique<module_state>(module);
  } catch (const std::exception& e) {
    *why = std::string("the issue's music cannot be played (") + e.what() +
           "): playing none";
    return false;
  }
  aux_music_player::quiet_stderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    *why = std::string("no sound (") + SDL_GetError() + "): playing no music";
    m_module.reset();
    return false;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = c_music_rate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = c_music_buffer_frames;
  want.callback = audio_callback;
  want.userdata = this;
  // SDL converts to whatever the device takes; the module is always
  // rendered at one rate, so it sounds the same everywhere.
  m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (m_device == 0) {
    *why = std::string("no audio device (") + SDL_GetError() +
           "): playing no music";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_module.reset();
    return false;
  }
  m_muted = muted;
  m_mute_gain = muted ? 0.0f : 1.0f;
  return true;
}

void music_player::start() {
  if (m_device == 0 || m_started.exchange(true))
    return;
  SDL_PauseAudioDevice(m_device, 0);
}

void music_player::fade_out(uint32_t ms) {
  const uint64_t mask = ((uint64_t)1 << c_fade_length_bits) - 1;
  const uint64_t now = m_frames.load();
  const uint64_t frames = (uint64_t)ms * c_music_rate / 1000 + 1;
  const uint64_t fade = m_fade.load();
  uint64_t length = frames;
  if (fade != 0) {
    const uint64_t end = fade >> c_fade_length_bits;
    if (end <= now + frames)
      return; // already ending as soon
    // A steeper slope from the gain reached now, so it does not jump.
    length = std::min(mask, frames * (fade & mask) / (end - now));
  }
  m_fade = (now + frames) << c_fade_length_bits | length;
}

void music_player::set_muted(bool muted) { m_muted = muted; }

void music_player::close() {
  if (m_device != 0) {
    SDL_CloseAudioDevice(m_device); // waits for the callback to return
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_device = 0;
  }
  m_module.reset();
}

void music_player::audio_callback(void* self, uint8_t* stream, int length) {
  const auto started = std::chrono::steady_clock::now();
  music_player* p = static_cast<music_player*>(self);
  const int frames = length / (int)(2 * sizeof(float));
  p->render(reinterpret_cast<float*>(stream), frames);
  // A buffer that took longer to make than it lasts leaves the device
  // with nothing to play for a moment.
  const auto spent = std::chrono::steady_clock::now() - started;
  if (spent >
      std::chrono::microseconds((int64_t)frames * 1000000 / c_music_rate))
    p->m_underruns++;
}

void music_player::render(float* out, int frames) {
  int done = 0;
  // An exception must not leave SDL's thread: the rest is silence.
  try {
    while (done < frames) {
      const size_t n = m_module->m_module.read_interleaved_stereo(
          c_music_rate, (size_t)(frames - done), out + 2 * done);
      if (n == 0)
        break; // the module ended, though it loops: the rest is silence
      done += (int)n;
    }
  } catch (const std::exception&) {
  }
  for (int i = 2 * done; i < 2 * frames; i++)
    out[i] = 0;
  const float step = 1.0f / ((float)c_music_mute_ramp_ms * c_music_rate / 1000);
  const float target = m_muted.load() ? 0.0f : 1.0f;
  const uint64_t first = m_frames.load(), fade = m_fade.load();
  const uint64_t fade_end = fade >> c_fade_length_bits,
                 fade_length = fade & (((uint64_t)1 << c_fade_length_bits) - 1);
  for (int i = 0; i < frames; i++) {
    if (m_mute_gain < target)
      m_mute_gain = m_mute_gain + step > target ? target : m_mute_gain + step;
    else if (m_mute_gain > target)
      m_mute_gain = m_mute_gain - step < target ? target : m_mute_gain - step;
    float gain = m_mute_gain;
    if (fade != 0) {
      const uint64_t at = first + (uint64_t)i;
      const uint64_t left = at < fade_end ? fade_end - at : 0;
      if (left < fade_length)
        gain *= (float)left / (float)fade_length;
    }
    out[2 * i] *= gain;
    out[2 * i + 1] *= gain;
  }
  m_frames += (uint64_t)frames;
}

void music_player::keep_time(uint32_t program_ms) {
  if (m_device == 0 || !m_started.load())
    return;
  const uint64_t frames = m_frames.load();
  if (!m_timed)
    m_first_ms = program_ms;
  const double lead_ms = (double)frames * 1000 / c_music_rate -
                         (double)(uint32_t)(program_ms - m_first_ms);
  if (!m_timed)
    m_first_lead_ms = lead_ms;
  m_last_lead_ms = lead_ms;
  if (!m_timed || lead_ms < m_lead_min_ms)
    m_lead_min_ms = lead_ms;
  if (!m_timed || lead_ms > m_lead_max_ms)
    m_lead_max_ms = lead_ms;
  m_timed = true;
  m_last_ms = program_ms;
  m_last_frames = frames;
}

std::string music_player::timing_report() const {
  char line[240];
  snprintf(line, sizeof line,
           "music: %.3f s played over %.3f s of the program's frames, ahead "
           "of them by %.1f ms at the first, %.1f ms at the last (%.1f to "
           "%.1f ms); %u underruns",
           (double)m_last_frames / c_music_rate,
           (double)(uint32_t)(m_last_ms - m_first_ms) / 1000, m_first_lead_ms,
           m_last_lead_ms, m_lead_min_ms, m_lead_max_ms, underruns());
  return line;
}
