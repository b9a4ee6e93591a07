// The headless machine: nothing is shown, time is virtual, input comes from a script, and the
// screen is written as PNG snapshots.
//
// Virtual time starts at 10:00:00.00 and moves only by delay() and the script's `wait`, so every
// run is exactly repeatable. Without a script there is no mouse driver and every wait for a key is
// answered with Enter (code 13) at once, so the program runs through all its screens by itself.
// With one, each wait for input runs the script's commands in order up to and including the next
// input event (a pointer motion, a button press or release, one key); the pointer starts at the
// centre of the screen.
//
// Snapshots (when a folder is given, or a descriptor such as `-`, which receives each PNG in turn,
// whole): each wait for input on a picture (frame and cursor) unlike the
// last snapshot writes 001.png, 002.png, ...; `snap NAME` writes NAME.png. Either becomes the
// picture the next one is compared with. A snapshot that cannot be written in full ends the run with
// one line and status 5 (exit_status::output_failed); see write_snapshot_png for how it is written.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/headless_script.h"
#include "machine/machine.h"

namespace pc {

class HeadlessHost final : public Host {
 public:
  struct Options {
    bool has_display = true;         // false: a PC without a usable graphics adapter
    std::string no_display_reason;   // what open_display says then (may be empty)
    bool scripted = false;
    std::vector<ScriptCommand> script;
    bool mouse = false;              // a mouse driver is installed
    std::string snapshots;           // folder, or a descriptor's name (`-`); empty: no snapshots
  };

  explicit HeadlessHost(Options options);
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  bool open_display(std::string& why) override;
  void close_display() override {}
  void pump(Machine&) override {}
  void wait_for_input(Machine& machine, WaitReason reason) override;
  void present(const Frame&, const Cursor&) override {}
  TimeOfDay time_of_day() override;
  void delay(Machine& machine, unsigned ms) override;
  void sound(unsigned) override {}
  void nosound() override {}
  bool mouse_present() const override { return options_.mouse; }
  std::uint64_t milliseconds() override { return elapsed_ms_; }

 private:
  void run_until_input(Machine& machine, WaitReason reason);
  void snapshot_if_changed(Machine& machine);
  void snapshot(Machine& machine, const std::string& name);
  static void compose(Machine& machine, std::unique_ptr<Frame>& picture);  // frame and cursor
  void write_picture(Machine& machine, const std::string& name);           // picture_, as name.png
  void send_mouse(Machine& machine, MouseInput::Kind kind, MouseButton button);

  Options options_;
  std::size_t next_command_ = 0;
  std::uint64_t elapsed_ms_ = 0;  // virtual time since the start
  // The time of day is day_ms_at_mark_ at elapsed_ms_ == mark_ms_ and moves on with elapsed_ms_.
  std::uint64_t day_ms_at_mark_ = 10ull * 3600 * 1000;
  std::uint64_t mark_ms_ = 0;
  int pointer_x_ = kScreenWidth / 2, pointer_y_ = kScreenHeight / 2;
  std::unique_ptr<Frame> picture_;        // the picture being looked at
  std::unique_ptr<Frame> last_snapshot_;  // null until the first snapshot
  int numbered_snapshots_ = 0;
  std::optional<int> snapshot_stream_;  // the descriptor the snapshots go to, in place of a folder
  int snapshot_folder_ = -1;  // the snapshot folder, open while the host lives
  int snapshot_folder_error_ = 0;
};

}  // namespace pc
