// The issue's music on the desktop: its tracker module rendered by
// libopenmpt on SDL's audio thread. The program logic knows nothing of it:
// the window host starts it with the program's first frame, fades it out
// when the outro starts and closes it at exit, and the host's own key
// turns the sound off and on. Every control is an atomic the audio thread
// reads, so no call here waits for the audio.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The key that turns the sound off and on, handled by the host like F11:
// the program never receives it.
inline constexpr char c_music_toggle_key_name[] = "M";

// How long the music takes to fade away once the outro starts, and how
// long a mute or unmute takes (long enough not to click).
const uint32_t c_music_fade_out_ms = 3000;
const uint32_t c_music_mute_ramp_ms = 20;
// When the program ends before that fade has run its course (a key ends the
// outro), the rest of it takes this long, inside the second the last frame
// stays on view, so that closing the device never cuts the sound off.
const uint32_t c_music_end_fade_ms = 500;
// The rate the module is rendered at, and the device's buffer in frames.
const int c_music_rate = 48000;
const int c_music_buffer_frames = 1024;

// The module's bytes from the issue archive's: the resource that holds the
// music, or empty when it has none (or is no readable archive).
std::vector<uint8_t> issue_music(const std::vector<uint8_t>& archive);

class music_player {
public:
  music_player();
  ~music_player();
  music_player(const music_player&) = delete;
  music_player& operator=(const music_player&) = delete;

  // Checks the module, hands it to the library and opens the audio
  // device, paused. False, with one line for the reader in *why, when the
  // module is damaged or there is no audio device: the reader then runs
  // silent.
  bool open(const std::vector<uint8_t>& module, bool muted, std::string* why);
  bool is_open() const { return m_device != 0; }

  // Starts the music (once; later calls do nothing).
  void start();
  // Fades the music to silence over ms milliseconds from now; during a
  // fade, hastens it to end by then (never slows it).
  void fade_out(uint32_t ms);
  void set_muted(bool muted);
  bool muted() const { return m_muted.load(); }
  void toggle_muted() { set_muted(!muted()); }
  // Stops the audio thread and releases the device and the module.
  void close();

  // Buffers the audio thread took longer to render than they last: each
  // one a gap the listener may hear.
  uint32_t underruns() const { return m_underruns.load(); }
  // Frames of audio handed to the device since start.
  uint64_t frames_played() const { return m_frames.load(); }
  // Called on the program's thread with its millisecond clock at each of
  // its frames: tracks how far the music runs ahead of the program's time.
  void keep_time(uint32_t program_ms);
  // One line on the music's timing so far: seconds played against the
  // program's, the range of the difference, the underruns.
  std::string timing_report() const;

private:
  static void audio_callback(void* self, uint8_t* stream, int length);
  void render(float* out, int frames);

  struct module_state;
  std::unique_ptr<module_state> m_module;
  uint32_t m_device = 0;
  std::atomic<bool> m_started{false};
  std::atomic<bool> m_muted{false};
  // The fade: the frame it ends at (the high bits) and the length of a
  // whole fade at its slope (the low c_fade_length_bits), in one word so
  // that the audio thread never reads half of a change; 0: no fade.
  static const int c_fade_length_bits = 24;
  std::atomic<uint64_t> m_fade{0};
  std::atomic<uint32_t> m_underruns{0};
  std::atomic<uint64_t> m_frames{0};
  // The gain of mute and unmute, moved a step a frame on the audio thread.
  float m_mute_gain = 1;
  // keep_time's record, on the program's thread: its first and last
  // clock reading, and the music's lead over it in ms: first, last, least
  // and most.
  bool m_timed = false;
  uint32_t m_first_ms = 0, m_last_ms = 0;
  uint64_t m_last_frames = 0;
  double m_first_lead_ms = 0, m_last_lead_ms = 0;
  double m_lead_min_ms = 0, m_lead_max_ms = 0;
};
