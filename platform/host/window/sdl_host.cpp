// The window backend: the frame in an SDL2 window at 4:3, the host pointer as the mouse, the
// keyboard for getch and the shift flags, the speaker on the host's audio, the host's clock.
//
// Where the driver places its pointer by itself (a reset, a set position), the host pointer is
// moved there while the window has the input focus, so the drawn pointer is always the real one;
// without the focus the user's pointer is left where it is. A close request ends the run with
// status 0 at any moment; a lost display ends it with status 4 (host/window/x_display.h).
#include "host/window/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>
#include <thread>

#include "raster/palette.h"
#include "host/window/held_stderr.h"
#include "host/window/sdl_keys.h"
#include "host/window/sdl_library.h"
#include "host/window/sdl_speaker.h"
#include "host/common/frame_fit.h"
#include "host/window/x_display.h"
#include "host/window/x_full_screen.h"
#include "machine/process_end.h"

namespace pc {
namespace {

constexpr const char* kTitle = "Quarlix";
// The window opens at the first of these 4:3 sizes that fits the display: twice, one and a half
// times and once the frame's width (350 lines become 960, 720 or 480).
constexpr SDL_Point kWindowSizes[] = {{1280, 960}, {960, 720}, {640, 480}};
// How long one wait for input sleeps before the program gets control back.
constexpr Uint32 kWaitSliceMs = 10;

constexpr std::string_view kNoDisplay =
    "no display to open a window on; set QUARLIX_VIDEO=headless to run without one";

struct SdlDeleter {
  void operator()(SDL_Window* window) const { sdl().SDL_DestroyWindow(window); }
  void operator()(SDL_Renderer* renderer) const { sdl().SDL_DestroyRenderer(renderer); }
  void operator()(SDL_Texture* texture) const { sdl().SDL_DestroyTexture(texture); }
};
template <typename T>
using SdlPtr = std::unique_ptr<T, SdlDeleter>;

std::array<Uint32, 16> argb_palette() {
  std::array<Uint32, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = 0xFF000000u | Uint32{kPalette[i].r} << 16 | Uint32{kPalette[i].g} << 8 |
                 Uint32{kPalette[i].b};
  }
  return colours;
}

class SdlHost final : public Host {
 public:
  explicit SdlHost(const Settings& settings) : mouse_present_(!settings.mouse_disabled) {}
  ~SdlHost() override {
    end_step_.reset();
    shut_down();
  }


  bool open_display(std::string& why) override;
  void close_display() override;
  void pump(Machine& machine) override;
  void wait_for_input(Machine& machine, WaitReason reason) override;
  void present(const Frame& frame, const Cursor& cursor) override;
  TimeOfDay time_of_day() override;
  void delay(Machine& machine, unsigned ms) override;
  void sound(unsigned hz) override { speaker_.sound(hz); }
  void nosound() override { speaker_.nosound(); }
  bool mouse_present() const override { return mouse_present_; }
  void pointer_placed(int x, int y) override;

 private:
  void handle(Machine& machine, const SDL_Event& event);
  void post_pointer(Machine& machine, MouseInput::Kind kind, int wx, int wy, Uint8 sdl_button);
  void handle_key(Machine& machine, const SDL_KeyboardEvent& key);
  void show_picture();
  void toggle_full_screen();
  // Sleeps until a host event is waiting or `ms` pass, without taking the event.
  void sleep_for_events(Uint32 ms);
  // Closes the window and the speaker and releases SDL; afterwards the host shows and sounds
  // nothing. After the display was lost it leaves the display alone.
  void shut_down();
  // As the process ends, however it ends (the machine is never destroyed): the speaker is closed,
  // and the window is left to the X server, which removes it with the connection a moment later;
  // taking the renderer down piece by piece would hold the end up by tens of milliseconds.
  void end_of_process();
  // From then on the host makes no SDL video call at all.
  void abandon_video();
  bool starts_video(std::string& why);

  const bool mouse_present_;
  std::unique_ptr<EndStep> end_step_;
  bool video_on_ = false;
  // Destroyed texture first, window last (close_display() does it in that order, too).
  SdlPtr<SDL_Window> window_;
  SdlPtr<SDL_Renderer> renderer_;
  SdlPtr<SDL_Texture> texture_;
  const std::array<Uint32, 16> colours_ = argb_palette();
  Frame picture_;  // the frame with the cursor composited, as last presented
  FramePoint pointer_{kScreenWidth / 2, kScreenHeight / 2};
  SDL_Rect windowed_{};  // the window's place before it went full screen
  bool insert_on_ = false;
  SdlSpeaker speaker_;
};

bool SdlHost::open_display(std::string& why) {
  if (window_) return true;
  if (!load_sdl(why)) return false;
  sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C in the terminal stays an interrupt
  sdl().SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");        // presenting never waits for the monitor
  sdl().SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  if (!end_step_) end_step_ = std::make_unique<EndStep>([this](int) { end_of_process(); });
  if (!starts_video(why)) return false;

  SDL_Point size = kWindowSizes[0];
  SDL_Rect usable{};
  if (sdl().SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    for (const SDL_Point& candidate : kWindowSizes) {
      size = candidate;
      if (candidate.x <= usable.w && candidate.y <= usable.h) break;
    }
  }
  window_.reset(sdl().SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                                 size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI));
  if (window_) renderer_.reset(sdl().SDL_CreateRenderer(window_.get(), -1, 0));
  if (window_ && !renderer_) {
    renderer_.reset(sdl().SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
  }
  if (renderer_) {
    texture_.reset(sdl().SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight));
  }
  if (!texture_) {
    why = std::string("the window cannot be opened: ") + sdl().SDL_GetError();
    close_display();
    return false;
  }
  sdl().SDL_ShowCursor(SDL_DISABLE);  // over the window the driver draws its own cursor
  sdl().SDL_StartTextInput();
  picture_ = Frame{};
  show_picture();
  return true;
}

// SDL's video start probes the host's display systems, and where none can be reached their
// libraries write lines of their own ("XDG_RUNTIME_DIR is invalid or not set", say) that add
// nothing to the line that says there is no display; they are dropped then. When the video starts,
// whatever was written meanwhile is passed on.
bool SdlHost::starts_video(std::string& why) {
  watch_x_display();
  HeldStderr held;
  if (sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    held.release();
    why = std::string(kNoDisplay) + " (" + sdl().SDL_GetError() + ")";
    return false;
  }
  video_on_ = true;
  // Without a display SDL may quietly pick a video driver that shows nothing.
  const char* driver = sdl().SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
      std::strcmp(driver, "dummy") == 0) {
    close_display();
    held.release();
    why = kNoDisplay;
    return false;
  }
  return true;
}

void SdlHost::abandon_video() {
  static_cast<void>(texture_.release());
  static_cast<void>(renderer_.release());
  static_cast<void>(window_.release());
  video_on_ = false;
}

void SdlHost::close_display() {
  // Every SDL video call may talk to a server that is gone: its objects are left as they are.
  if (display_lost()) abandon_video();
  if (video_on_) window_closing();
  texture_.reset();
  renderer_.reset();
  window_.reset();
  if (video_on_) sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_on_ = false;
}

void SdlHost::shut_down() {
  close_display();
  speaker_.close();
  if (sdl_loaded() && !display_lost()) sdl().SDL_Quit();
}

void SdlHost::end_of_process() {
  abandon_video();
  speaker_.close();
}

void SdlHost::pump(Machine& machine) {
  if (!window_) return;
  SDL_Event event;
  while (window_ && sdl().SDL_PollEvent(&event)) handle(machine, event);
  machine.set_shift_flags(shift_flags_for(static_cast<Uint16>(sdl().SDL_GetModState()), insert_on_));
}

void SdlHost::handle(Machine& machine, const SDL_Event& event) {
  switch (event.type) {
    // Closing the window ends the program as a normal end would: graphics closed, status 0.
    case SDL_QUIT:
      end_process(0);
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) end_process(0);
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        show_picture();
      }
      break;
    case SDL_MOUSEMOTION:
      post_pointer(machine, MouseInput::Kind::motion, event.motion.x, event.motion.y, 0);
      break;
    case SDL_MOUSEBUTTONDOWN:
      post_pointer(machine, MouseInput::Kind::press, event.button.x, event.button.y,
                   event.button.button);
      break;
    case SDL_MOUSEBUTTONUP:
      post_pointer(machine, MouseInput::Kind::release, event.button.x, event.button.y,
                   event.button.button);
      break;
    case SDL_KEYDOWN:
      handle_key(machine, event.key);
      break;
    case SDL_TEXTINPUT:
      // Printable ASCII as typed; characters beyond it have no code the program reads.
      for (const char* c = event.text.text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte >= 0x20 && byte < 0x7F) machine.post_key(byte);
      }
      break;
    default:
      break;
  }
}

void SdlHost::post_pointer(Machine& machine, MouseInput::Kind kind, int wx, int wy,
                           Uint8 sdl_button) {
  if (!mouse_present_) return;
  int width = 0, height = 0;
  sdl().SDL_GetWindowSize(window_.get(), &width, &height);
  const FramePoint point = frame_point(width, height, wx, wy);
  MouseInput input;
  input.kind = kind;
  input.x = point.x;
  input.y = point.y;
  input.mickeys_x = point.x - pointer_.x;
  input.mickeys_y = point.y - pointer_.y;
  if (kind == MouseInput::Kind::motion) {
    if (input.mickeys_x == 0 && input.mickeys_y == 0) return;  // moved within one frame pixel
  } else if (sdl_button == SDL_BUTTON_LEFT) {
    input.button = MouseButton::left;
  } else if (sdl_button == SDL_BUTTON_RIGHT) {
    input.button = MouseButton::right;
  } else if (sdl_button == SDL_BUTTON_MIDDLE) {
    input.button = MouseButton::middle;
  } else {
    return;  // side buttons: the driver knows three
  }
  pointer_ = point;
  machine.post_mouse(input);
}

// Only while the window has the input focus: the user's pointer is the user's when working elsewhere.
void SdlHost::pointer_placed(int x, int y) {
  if (!window_ || (sdl().SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_INPUT_FOCUS) == 0) return;
  int width = 0, height = 0;
  sdl().SDL_GetWindowSize(window_.get(), &width, &height);
  const AreaPoint target = area_point(width, height, {x, y});
  // The warp comes back as a motion to the same frame pixel, which posts nothing.
  pointer_ = {x, y};
  sdl().SDL_WarpMouseInWindow(window_.get(), target.x, target.y);
}

void SdlHost::handle_key(Machine& machine, const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  const Uint16 modifiers = key.keysym.mod;
  if ((modifiers & KMOD_ALT) && (code == SDLK_RETURN || code == SDLK_KP_ENTER)) {
    if (key.repeat == 0) toggle_full_screen();
    return;
  }
  if (code == SDLK_INSERT && key.repeat == 0) insert_on_ = !insert_on_;
  for (const std::uint8_t byte : key_codes(code, modifiers)) machine.post_key(byte);
}

// Back from full screen the window gets the size and place it had, which SDL alone does not
// restore on every X server (one without a window manager keeps the full-screen size).
void SdlHost::toggle_full_screen() {
  if ((sdl().SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) == 0) {
    sdl().SDL_GetWindowSize(window_.get(), &windowed_.w, &windowed_.h);
    sdl().SDL_GetWindowPosition(window_.get(), &windowed_.x, &windowed_.y);
    sdl().SDL_SetWindowFullscreen(window_.get(), SDL_WINDOW_FULLSCREEN_DESKTOP);
    cover_display_where_unmanaged(window_.get());
  } else {
    sdl().SDL_SetWindowFullscreen(window_.get(), 0);
    sdl().SDL_SetWindowSize(window_.get(), windowed_.w, windowed_.h);
    sdl().SDL_SetWindowPosition(window_.get(), windowed_.x, windowed_.y);
  }
  show_picture();
}

void SdlHost::present(const Frame& frame, const Cursor& cursor) {
  if (!texture_) return;
  picture_ = frame;
  draw_cursor(cursor, picture_);
  void* pixels = nullptr;
  int pitch = 0;
  if (sdl().SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < kScreenHeight; ++y) {
    const std::uint8_t* source = picture_.row(y);
    auto* target = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < kScreenWidth; ++x) target[x] = colours_[source[x] & 0x0F];
  }
  sdl().SDL_UnlockTexture(texture_.get());
  show_picture();
}

// Draws the texture (the last presented picture) into the 4:3 rectangle of the window.
void SdlHost::show_picture() {
  if (!texture_) return;
  int width = 0, height = 0;
  if (sdl().SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0) return;
  const ViewRect view = picture_rect(width, height);
  const SDL_Rect target{view.x, view.y, view.w, view.h};
  sdl().SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
  sdl().SDL_RenderClear(renderer_.get());
  sdl().SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
  sdl().SDL_RenderPresent(renderer_.get());
}

void SdlHost::sleep_for_events(Uint32 ms) {
  if (window_) {
    sdl().SDL_WaitEventTimeout(nullptr, static_cast<int>(ms));
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
}

void SdlHost::wait_for_input(Machine& machine, WaitReason) {
  sleep_for_events(kWaitSliceMs);
  pump(machine);
}

void SdlHost::delay(Machine& machine, unsigned ms) {
  const std::uint64_t end = milliseconds() + ms;
  for (std::uint64_t now = milliseconds(); now < end; now = milliseconds()) {
    sleep_for_events(static_cast<Uint32>(std::min<std::uint64_t>(end - now, kWaitSliceMs)));
    pump(machine);
    machine.service();  // the pointer may have moved: let the machine present
  }
}

TimeOfDay SdlHost::time_of_day() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count();
  return {local.tm_hour, local.tm_min, local.tm_sec,
          static_cast<int>(std::clamp<long long>(ms / 10, 0, 99))};
}

}  // namespace

std::unique_ptr<Host> make_sdl_host(const Settings& settings) {
  return std::make_unique<SdlHost>(settings);
}

}  // namespace pc
