// libFuzzer target over the JSON scanner alone: any bytes, scanned with events that check the
// order the scanner reports them in (keys only in objects, each followed by one value; every
// container closed as it was opened) and that stop the scan at the event the input's first byte
// picks. A scan that succeeds reported one whole value; one that fails says why on one line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/export/export_input.h"
#include "dos/export/json_scanner.h"

namespace {

namespace du_export = pc::dos::du_export;

class CheckedEvents {
 public:
  explicit CheckedEvents(std::size_t stop_at) : stop_at_(stop_at) {}

  bool start_object() { return open(Open::object); }
  bool end_object() { return close(Open::object); }
  bool start_array() { return open(Open::array); }
  bool end_array() { return close(Open::array); }
  bool key(std::string_view) {
    if (open_.empty() || open_.back() != Open::object || key_seen_) __builtin_trap();
    key_seen_ = true;
    return next();
  }
  bool string(std::string_view) { return value(); }
  bool number(const du_export::JsonNumber&) { return value(); }
  bool literal(du_export::JsonLiteral) { return value(); }
  std::string problem() const { return "stopped by the test"; }

  bool whole() const { return open_.empty() && values_at_top_ == 1; }

 private:
  enum class Open : std::uint8_t { array, object };

  // A value begins: in an object only after its key.
  void begin_value() {
    if (!open_.empty() && open_.back() == Open::object && !key_seen_) __builtin_trap();
    key_seen_ = false;
    if (open_.empty()) ++values_at_top_;
  }
  bool value() {
    begin_value();
    return next();
  }
  bool open(Open kind) {
    begin_value();
    open_.push_back(kind);
    return next();
  }
  bool close(Open kind) {
    if (open_.empty() || open_.back() != kind || key_seen_) __builtin_trap();
    open_.pop_back();
    return next();
  }
  bool next() { return ++events_ != stop_at_; }

  std::vector<Open> open_;
  bool key_seen_ = false;
  std::size_t values_at_top_ = 0;
  std::size_t events_ = 0;
  const std::size_t stop_at_;
};

static_assert(du_export::JsonEvents<CheckedEvents>);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte picks the event that stops the scan (0: none).
  const std::size_t stop_at = size > 0 ? data[0] : 0;
  du_export::MemoryInput input(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckedEvents events(stop_at);
  du_export::JsonScanner<CheckedEvents> scanner(input, events);
  std::string error;
  if (scanner.run(error)) {
    if (!error.empty() || !events.whole()) __builtin_trap();
  } else if (error.empty() || error.find('\n') != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
