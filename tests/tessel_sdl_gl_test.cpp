/*
 * Checks the functions between SDL or OpenGL and the program: key encoding, the projection matrix,
 * the choice of window events that call for a redraw, and the size and position of the picture.
 * The tests open no window and create no GL context; tables of inputs and expected results drive
 * most of the checks. The key encoder and the full-screen key test are tied together: a
 * combination that switches the window must encode to 0, or the program would receive it too.
 */
#include "tessel_sdl_gl.h"

#include <gtest/gtest.h>

namespace {

struct key_case {
  int mods;
  int32_t code;
  key_code_t want;
  const char* what;
};

const int none = KMOD_NONE;

// A want of 0 means that the key gives the program nothing. Modifiers are ranked Alt, Ctrl, Shift:
// with Alt and Ctrl both held, x gives the Alt code 0x012D and not Ctrl's 0x0018. Locks and the
// GUI key take no part, so a row with them expects the same code as one without.
const key_case key_cases[] = {
    // Printable keys, no modifier: the keycode itself.
    {none, ' ', 0x0020, "Space"},
    {none, 'a', 0x0061, "a"},
    {none, 'q', 0x0071, "q"},
    {none, 'x', 0x0078, "x"},
    {none, 'y', 0x0079, "y"},
    {none, 'n', 0x006E, "n"},
    {none, '1', 0x0031, "1"},
    {none, '~', 0x007E, "last printable"},
    {KMOD_CAPS, 'a', 0x0061, "Caps Lock leaves letters lower case"},
    {KMOD_NUM | KMOD_GUI | KMOD_MODE, 'z', 0x007A, "other modifiers ignored"},
    // Alt: only q and x give a code.
    {KMOD_LALT, 'q', 0x0110, "Alt+q"},
    {KMOD_RALT, 'x', 0x012D, "right Alt+x"},
    {KMOD_LALT | KMOD_LSHIFT, 'q', 0x0110, "Alt wins over Shift"},
    {KMOD_LALT | KMOD_LCTRL, 'x', 0x012D, "Alt wins over Ctrl"},
    {KMOD_LALT, 'a', 0, "Alt+a"},
    {KMOD_LALT, '1', 0, "Alt+1"},
    // Ctrl: letters become 0x01..0x1A, anything else nothing.
    {KMOD_LCTRL, 'a', 0x0001, "Ctrl+a"},
    {KMOD_RCTRL, 'q', 0x0011, "right Ctrl+q"},
    {KMOD_LCTRL, 'x', 0x0018, "Ctrl+x"},
    {KMOD_LCTRL, 'z', 0x001A, "Ctrl+z"},
    {KMOD_LCTRL | KMOD_LSHIFT, 'a', 0x0001, "Ctrl wins over Shift"},
    {KMOD_LCTRL, '1', 0, "Ctrl+1"},
    {KMOD_LCTRL, ' ', 0, "Ctrl+Space"},
    // Shift: letters in upper case, anything else unchanged.
    {KMOD_LSHIFT, 'q', 0x0051, "Q"},
    {KMOD_RSHIFT, 'x', 0x0058, "X"},
    {KMOD_LSHIFT, 'y', 0x0059, "Y"},
    {KMOD_LSHIFT, 'n', 0x004E, "N"},
    {KMOD_LSHIFT | KMOD_CAPS, 'a', 0x0041, "Shift with Caps Lock"},
    {KMOD_LSHIFT, '1', 0x0031, "Shift+1 is still 1"},
    {KMOD_LSHIFT, ' ', 0x0020, "Shift+Space"},
    // Keys without a character.
    {none, SDLK_RETURN, 0x000D, "Enter"},
    {none, SDLK_RETURN2, 0x000D, "Return2"},
    {none, SDLK_KP_ENTER, 0x000D, "keypad Enter"},
    {none, SDLK_ESCAPE, 0x001B, "Escape"},
    {none, SDLK_UP, 0x0148, "Up"},
    {none, SDLK_DOWN, 0x0150, "Down"},
    {none, SDLK_LEFT, 0x014B, "Left"},
    {none, SDLK_RIGHT, 0x014D, "Right"},
    {none, SDLK_HOME, 0x0147, "Home"},
    {none, SDLK_END, 0x014F, "End"},
    {none, SDLK_PAGEUP, 0x0149, "Page Up"},
    {none, SDLK_PAGEDOWN, 0x0151, "Page Down"},
    {KMOD_CAPS | KMOD_NUM, SDLK_DOWN, 0x0150, "locks do not count"},
    {KMOD_LSHIFT, SDLK_UP, 0, "Shift+Up"},
    {KMOD_LCTRL, SDLK_RETURN, 0, "Ctrl+Enter"},
    {KMOD_LALT, SDLK_ESCAPE, 0, "Alt+Escape"},
    {none, SDLK_BACKSPACE, 0, "Backspace"},
    {none, SDLK_TAB, 0, "Tab"},
    {none, SDLK_DELETE, 0, "Delete (127)"},
    {none, 31, 0, "below the printable range"},
    {none, SDLK_INSERT, 0, "Insert"},
    {none, SDLK_F1, 0, "F1"},
    {none, SDLK_KP_8, 0, "keypad 8"},
    {none, SDLK_KP_PLUS, 0, "keypad +"},
    {none, SDLK_LSHIFT, 0, "Shift alone"},
    {KMOD_LCTRL, SDLK_LCTRL, 0, "Ctrl alone"},
};

} // namespace

TEST(tessel_sdl_gl, encode_sdl_key_gives_pc_key_codes) {
  for (const key_case& k : key_cases)
    EXPECT_EQ(encode_sdl_key((SDL_Keymod)k.mods, k.code), k.want) << k.what;
}

TEST(tessel_sdl_gl, mat4x4_ortho_maps_the_picture_onto_clip_space) {
  float m[16];
  // An element that the function does not write keeps 99 and fails below.
  for (float& v : m)
    v = 99.0f;
  // Bottom is 350 and top is 0, which turns the y axis over: the scale is 2 / (0 - 350), negative.
  // The x scale is 2 / 640 = 0.003125 and the depth scale -2 / 256 = -0.0078125.
  mat4x4_ortho(m, 0, 640, 350, 0, 0, 256);
  const float want[16] = {0.003125f,   0,           0,  0, //
                          0,           -2.0f / 350, 0,  0, 0,  0,
                          -0.0078125f, 0,           -1, 1, -1, 1};
  for (int i = 0; i < 16; i++)
    EXPECT_FLOAT_EQ(m[i], want[i]) << "element " << i;

  // Column-major: the top-left picture corner lands on (-1, 1), the
  // bottom-right one on (1, -1).
  auto clip = [&](float x, float y, int row) {
    // z is 0 for the flat picture, so column 2 (elements 8 to 11) drops out of the product; 12 +
    // row is the translation.
    return m[row] * x + m[4 + row] * y + m[12 + row];
  };
  EXPECT_FLOAT_EQ(clip(0, 0, 0), -1);
  EXPECT_FLOAT_EQ(clip(0, 0, 1), 1);
  EXPECT_FLOAT_EQ(clip(640, 350, 0), 1);
  EXPECT_FLOAT_EQ(clip(640, 350, 1), -1);
}

TEST(redraw_filter, window_events_that_lose_the_picture) {
  // The event codes are held as uint8_t, which a stream prints as a character, hence the cast to
  // int in the message.
  for (uint8_t e : {SDL_WINDOWEVENT_SHOWN, SDL_WINDOWEVENT_EXPOSED,
                    SDL_WINDOWEVENT_RESIZED, SDL_WINDOWEVENT_SIZE_CHANGED,
                    SDL_WINDOWEVENT_MAXIMIZED, SDL_WINDOWEVENT_RESTORED})
    EXPECT_TRUE(window_event_needs_redraw(e)) << (int)e;
  for (uint8_t e : {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MOVED,
                    SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_ENTER,
                    SDL_WINDOWEVENT_LEAVE, SDL_WINDOWEVENT_FOCUS_GAINED,
                    SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_CLOSE})
    EXPECT_FALSE(window_event_needs_redraw(e)) << (int)e;
}

// The picture's rectangle, in GL's coordinates (origin at the bottom left):
// whole multiples of 640x480 where they fill at least 80 % of the largest
// 4:3 rectangle that fits, else that rectangle; centred.
TEST(letterbox, keeps_4_3_by_whole_multiples_where_they_fill_enough) {
  // Worked for 1920x1080: the largest 4:3 rectangle is 1440x1080, and 1280 / 1440 is 89 %, so the
  // doubled picture stays and the borders are (1920 - 1280) / 2 = 320 and (1080 - 960) / 2 = 60.
  // At 800x600 the ratio is exactly 640 / 800 = 80 %, which still counts as enough. An odd spare
  // row goes below, so 961 - 960 = 1 gives y = 1.
  struct {
    int w, h;
    gl_viewport want;
    const char* what;
  } cases[] = {
      {1280, 960, {0, 0, 1280, 960}, "the default window, covered whole"},
      {1920, 1080, {320, 60, 1280, 960}, "twice 640x480 fills 89 %"},
      {2560, 1440, {320, 0, 1920, 1440}, "three times, 100 %"},
      {1280, 1024, {0, 32, 1280, 960}, "twice, 94 %, bars above and below"},
      {1366, 768, {171, 0, 1024, 768}, "once would fill 62 %: fitted"},
      {1280, 800, {107, 0, 1066, 800}, "once would fill 60 %: fitted"},
      {800, 600, {80, 60, 640, 480}, "once fills exactly 80 %"},
      {1024, 768, {0, 0, 1024, 768}, "a smaller 4:3 window, fitted whole"},
      {600, 1000, {0, 275, 600, 450}, "taller than wide: bars above, below"},
      {639, 479, {0, 0, 638, 479}, "below one step: fitted"},
      {1281, 961, {0, 1, 1280, 960}, "odd borders: the extra pixel below"},
      {0, 0, {0, 0, 0, 0}, "no drawable yet"},
  };
  for (const auto& c : cases) {
    const gl_viewport got = letterbox(c.w, c.h);
    EXPECT_EQ(got.x, c.want.x) << c.what;
    EXPECT_EQ(got.y, c.want.y) << c.what;
    EXPECT_EQ(got.width, c.want.width) << c.what;
    EXPECT_EQ(got.height, c.want.height) << c.what;
  }
}

TEST(default_window_size, largest_4_3_that_fits_a_smaller_screen) {
  // Height 940 would allow a width of 1253, which is cut to the multiple of 4 below it, 1252; the
  // height then becomes 1252 * 3 / 4 = 939, exactly 4:3. A tiny screen gets the 320x240 minimum
  // even though it does not fit, while 0x0 counts as unknown and gets the full default.
  struct {
    int usable_w, usable_h, want_w, want_h;
    const char* what;
  } cases[] = {
      {1920, 1080, 1280, 960, "large enough: 1280x960"},
      {1280, 960, 1280, 960, "exactly large enough"},
      {1366, 768, 1024, 768, "a 768-pixel laptop"},
      {1440, 900, 1200, 900, "a 900-pixel laptop"},
      {1920, 940, 1252, 939, "height less a panel: width a multiple of 4"},
      {1000, 2000, 1000, 750, "narrow and tall"},
      {200, 100, 320, 240, "never below 320x240"},
      {0, 0, 1280, 960, "unknown screen"},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    default_window_size(c.usable_w, c.usable_h, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.what;
    EXPECT_EQ(h, c.want_h) << c.what;
  }
}

// F11 and Alt+Enter switch the window; they give the program no key code,
// so no screen can have been using them.
TEST(fullscreen_key, f11_and_alt_enter_only) {
  struct {
    int mods;
    int32_t code;
    bool toggles;
  } cases[] = {
      {KMOD_NONE, SDLK_F11, true},
      {KMOD_NUM | KMOD_CAPS, SDLK_F11, true},
      {KMOD_LALT, SDLK_RETURN, true},
      {KMOD_RALT, SDLK_KP_ENTER, true},
      {KMOD_LSHIFT, SDLK_F11, false},
      {KMOD_LCTRL, SDLK_F11, false},
      {KMOD_NONE, SDLK_RETURN, false},
      {KMOD_LALT | KMOD_LCTRL, SDLK_RETURN, false},
      {KMOD_LALT, 'x', false},
      {KMOD_NONE, SDLK_F10, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_fullscreen_key((SDL_Keymod)c.mods, c.code), c.toggles)
        << c.mods << " " << c.code;
    // Checked for the toggling rows alone, since a row such as Alt+x does have a program code.
    if (c.toggles) {
      EXPECT_EQ(encode_sdl_key((SDL_Keymod)c.mods, c.code), 0)
          << "a program key as well";
    }
  }
}
