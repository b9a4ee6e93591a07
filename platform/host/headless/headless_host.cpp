/*
 * Plays the scripted or unscripted run against the machine. A wait for input first offers the
 * current picture for a numbered snapshot, then runs commands until one posts an event; commands
 * that post nothing change the clock, the shift flags or the snapshots on the way. Both snapshot
 * paths compose into picture_ and pass through write_picture, which makes that picture the last
 * one. A script that runs dry or a picture that cannot be written ends the process here instead of
 * returning an error.
 */
#include "host/headless/headless_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/headless/snapshot_png.h"
#include "machine/output_descriptor.h"
#include "machine/printable.h"
#include "machine/process_end.h"
#include "machine/trace.h"

namespace pc {
namespace {

constexpr std::uint64_t kDayMs = 24ull * 3600 * 1000;
constexpr std::uint8_t kEnter = 13;

}  // namespace

HeadlessHost::HeadlessHost(Options options) : options_(std::move(options)) {
  snapshot_stream_ = output_descriptor(options_.snapshots);
  if (!options_.snapshots.empty() && !snapshot_stream_) {
    snapshot_folder_ = open(options_.snapshots.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The error is kept because nothing is reported here: write_picture names it at the first
    // snapshot.
    if (snapshot_folder_ < 0) snapshot_folder_error_ = errno;
  }
}

HeadlessHost::~HeadlessHost() {
  // The descriptor in snapshot_stream_ is not closed here; only the folder was opened by this
  // object.
  if (snapshot_folder_ >= 0) close(snapshot_folder_);
}

bool HeadlessHost::open_display(std::string& why) {
  if (options_.has_display) return true;
  why = options_.no_display_reason;
  return false;
}

TimeOfDay HeadlessHost::time_of_day() {
  // The remainder wraps past midnight: a clock set to 23:59:59.00 and a wait of 2000 give 86399000
  // + 2000, which becomes 1000, or 00:00:01.00.
  const std::uint64_t ms = (day_ms_at_mark_ + (elapsed_ms_ - mark_ms_)) % kDayMs;
  TimeOfDay t;
  t.hour = static_cast<int>(ms / 3600000);
  t.minute = static_cast<int>(ms / 60000 % 60);
  t.second = static_cast<int>(ms / 1000 % 60);
  t.hundredths = static_cast<int>(ms / 10 % 100);
  return t;
}

void HeadlessHost::delay(Machine&, unsigned ms) { elapsed_ms_ += ms; }

void HeadlessHost::wait_for_input(Machine& machine, WaitReason reason) {
  // Comes before the script moves on, so the picture shows what the program drew before it
  // receives the next event.
  snapshot_if_changed(machine);
  if (!options_.scripted) {
    if (reason == WaitReason::key) machine.post_key(kEnter);
    return;
  }
  run_until_input(machine, reason);
}

void HeadlessHost::run_until_input(Machine& machine, WaitReason reason) {
  using Kind = ScriptCommand::Kind;
  while (next_command_ < options_.script.size()) {
    // The index advances before the command runs because input commands return from inside the
    // switch; the next wait resumes after them.
    const ScriptCommand& c = options_.script[next_command_++];
    switch (c.kind) {
      case Kind::move: {
        MouseInput input;
        input.kind = MouseInput::Kind::motion;
        // Motion is relative, so it is taken before the pointer is updated: from the starting
        // 320,175, a move to 100,200 gives -220 and 25.
        input.mickeys_x = c.x - pointer_x_;
        input.mickeys_y = c.y - pointer_y_;
        pointer_x_ = c.x;
        pointer_y_ = c.y;
        input.x = pointer_x_;
        input.y = pointer_y_;
        machine.post_mouse(input);
        return;
      }
      case Kind::press:
        send_mouse(machine, MouseInput::Kind::press, c.button);
        return;
      case Kind::release:
        send_mouse(machine, MouseInput::Kind::release, c.button);
        return;
      case Kind::key:
        machine.post_key(c.key);
        return;
      case Kind::wait:
        elapsed_ms_ += c.ms;
        break;
      case Kind::clock:
        // Sets a new mark and leaves elapsed_ms_ alone, so milliseconds() does not jump when the
        // time of day does.
        day_ms_at_mark_ = c.ms;
        mark_ms_ = elapsed_ms_;
        break;
      case Kind::hold:
        machine.set_shift_flags(static_cast<std::uint8_t>(machine.shift_flags() | c.shift_bit));
        break;
      case Kind::free:
        machine.set_shift_flags(static_cast<std::uint8_t>(machine.shift_flags() & ~c.shift_bit));
        break;
      case Kind::snap:
        snapshot(machine, c.name);
        break;
      case Kind::quit:
        end_process(0);
    }
  }
  end_process(exit_status::script_ran_out,
              std::string("the input script ran out while the program waited for ") +
                  (reason == WaitReason::key ? "a key" : "the mouse"));
}

void HeadlessHost::send_mouse(Machine& machine, MouseInput::Kind kind, MouseButton button) {
  MouseInput input;
  input.kind = kind;
  input.button = button;
  input.x = pointer_x_;
  input.y = pointer_y_;
  machine.post_mouse(input);
}

void HeadlessHost::snapshot_if_changed(Machine& machine) {
  if (options_.snapshots.empty()) return;
  compose(machine, picture_);
  // With no earlier snapshot the picture is always written. An unchanged one uses up no number and
  // stays in picture_ as a buffer to overwrite.
  if (last_snapshot_ && last_snapshot_->pixels == picture_->pixels) return;
  char name[16];
  std::snprintf(name, sizeof name, "%03d", ++numbered_snapshots_);
  write_picture(machine, name);
}

void HeadlessHost::snapshot(Machine& machine, const std::string& name) {
  if (options_.snapshots.empty()) return;
  compose(machine, picture_);
  write_picture(machine, name);
}

void HeadlessHost::compose(Machine& machine, std::unique_ptr<Frame>& picture) {
  // The swap in write_picture hands back null after the first snapshot, so a second frame is
  // allocated then; later the two take turns.
  if (!picture) picture = std::make_unique<Frame>();
  *picture = machine.frame();
  draw_cursor(machine.cursor(), *picture);
}

void HeadlessHost::write_picture(Machine& machine, const std::string& name) {
  std::swap(last_snapshot_, picture_);  // what is written now is what the next one is compared with
  const std::string file = name + ".png";
  std::string why;
  bool written = false;
  if (snapshot_stream_) {
    written = write_snapshot_png_to(*snapshot_stream_, file + " to " + options_.snapshots, *last_snapshot_, why);
  } else {
    const std::string path = (std::filesystem::path(options_.snapshots) / file).string();
    if (snapshot_folder_ < 0) {
      why = "cannot write the snapshot " + printable(path) + ": " + std::strerror(snapshot_folder_error_);
    } else {
      written = write_snapshot_png(snapshot_folder_, file, path, *last_snapshot_, why);
    }
  }
  if (written) {
    // Traced only once the picture is written, so a failed one leaves no entry.
    machine.trace().snap(name);
    return;
  }
  // The run has no point once its pictures are lost: it ends at the first one.
  end_process(exit_status::output_failed, why);
}

}  // namespace pc
