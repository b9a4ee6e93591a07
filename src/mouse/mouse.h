// MOUSE: the class over the resident mouse driver (software interrupt 0x33), with an event queue
// that the driver fills at interrupt time and click counting.
//
// Nearly all state is class-wide: the rest of the program reads `exists`, `button`, `x`, `y`,
// `xcount` and `ycount` directly. Every method first tests `exists` (most also `enabled`) and does
// nothing, returning 0 where it has a result, when the test fails.
#pragma once

#include <atomic>
#include <cstdint>

// Condition bits: the driver's event mask, `Mouse::event` and `MouseEvent::event`.
inline constexpr std::uint8_t MOUSE_MOVED = 0x01;
inline constexpr std::uint8_t LEFT_PRESSED = 0x02;
inline constexpr std::uint8_t LEFT_RELEASED = 0x04;
inline constexpr std::uint8_t RIGHT_PRESSED = 0x08;
inline constexpr std::uint8_t RIGHT_RELEASED = 0x10;
inline constexpr std::uint8_t CENTER_PRESSED = 0x20;
inline constexpr std::uint8_t CENTER_RELEASED = 0x40;

// Button numbers taken by the methods.
inline constexpr int LEFT_BUTTON = 0;
inline constexpr int RIGHT_BUTTON = 1;
inline constexpr int CENTER_BUTTON = 2;

// One queued event. `time` is milliseconds since midnight for a press, else 0.
struct MouseEvent {
  std::uint8_t event;   // condition bits
  std::uint8_t button;  // button state; a press adds the keyboard bits (see Mouse::Save)
  std::uint16_t x, y;
  std::uint16_t xcount, ycount;  // mickeys moved, as the driver passed them
  std::int32_t time;
};

// One button's click counter.
struct MouseClick {
  std::uint8_t count;  // presses in the current multi-click run
  std::int32_t time;   // time stamp of the last counted press
};

// Driver and hardware facts, as driver function 0x24 reports them.
struct MouseInfo {
  std::uint8_t type, majorvers, minorvers, irq;
};

// A 16 by 16 graphics cursor: `image` holds 32 words, the 16 rows of the screen mask and then the
// 16 rows of the cursor mask; bit 15 of each word is the leftmost pixel. The driver draws each
// pixel as (screen AND screen mask) XOR cursor mask.
struct GraphicsCursor {
  std::uint8_t hotx, hoty;
  std::uint16_t* image;
};

// A text cursor: type 0 software (arg1 screen mask, arg2 cursor mask of a character cell),
// type 1 hardware (arg1, arg2 first and last scan line).
struct TextCursor {
  std::int16_t type;
  std::uint16_t arg1, arg2;
};

// The event handler the driver calls at interrupt time; it hands the driver's registers to
// mouse.Save.
void MouseHandler();

class Mouse {
 public:
  using Handler = void (*)();

  Mouse();   // resets the driver, learns whether one exists, parks a handler found registered
  ~Mouse();  // resets the driver and registers the parked handler again
  Mouse(const Mouse&) = delete;
  Mouse& operator=(const Mouse&) = delete;

  static std::uint8_t Exists() { return exists; }
  static std::uint8_t Visible() { return visible; }
  static std::uint8_t Buttons() { return buttons; }
  static std::uint8_t Button() { return button; }
  static std::int16_t xPos() { return x; }
  static std::int16_t yPos() { return y; }
  static std::int16_t xCount() { return xcount; }
  static std::int16_t yCount() { return ycount; }
  static std::uint8_t LB_Dn() { return button & 1; }
  static std::uint8_t RB_Dn() { return button & 2; }
  static std::uint8_t CB_Dn() { return button & 4; }

  // Driver services and cursors.
  void Show();
  void Hide();
  void Move(int x, int y);
  void Position();
  void Motion();
  int Pressed(int mbutton);
  int Released(int mbutton);
  int InBox(int left, int top, int right, int bottom);
  void Exclude(int left, int top, int right, int bottom);
  void xLimit(int min, int max);
  void yLimit(int min, int max);
  void SetGraphicsCursor(GraphicsCursor& cursor);
  void SetTextCursor(TextCursor& cursor);
  void MickToPix(int horiz, int vert);
  void SetSpeedThreshold(unsigned speed);

  // Event queue and click counting.
  void Enable();
  void Disable();
  void InstallHandler(unsigned mask, Handler handler);
  void ClearHandler();
  void Save(int event, int button, int x, int y, int xcount, int ycount);
  void GetEvent();
  void ClearEvent();
  void ClearBuffer();
  int MultiClick(int mbutton);
  int DoubleClick(int mbutton);
  void ClearClick(int mbutton);
  void SetClickThreshold(unsigned time);

  static std::uint8_t exists;
  static std::uint8_t enabled;
  static std::uint8_t visible;
  static std::uint8_t buttons;
  static std::uint8_t button;
  static std::int16_t x, y;
  static std::int16_t xcount, ycount;
  static std::uint8_t hotx, hoty;
  static std::int16_t oldeventmask;
  static std::int16_t oldeventseg, oldeventoff;

  MouseEvent Buffer[8] = {};
  // Ring indices 0..7: HeadPtr is written only by Save (interrupt time), TailPtr only by
  // GetEvent; each advanced value is stored in one write, so the other side never sees a value
  // outside 0..7 even if the handler ran on another thread.
  static std::atomic<std::uint8_t> HeadPtr, TailPtr;
  std::uint8_t eventMask = 0;
  Handler eventHandler = nullptr;
  static std::uint8_t event;
  static std::uint8_t handlerInstalled;
  MouseClick Click[3] = {};
  static std::uint16_t clickThreshold;
  MouseInfo Info = {};
};

// The program's one instance, constructed before main and destroyed after it.
extern Mouse mouse;
