#include "machine/trace.h"

#include <stdlib.h>  // on_exit (glibc)

#include <cstdio>
#include <string>

namespace pc {

// Links the exit handler to its trace while both live. The handler runs after every destructor
// registered later than the trace opened; a trace destroyed before the process ends unhooks itself.
struct Trace::ExitHook {
  Trace* trace = nullptr;
};

void Trace::at_process_exit(int status, void* hook) {
  auto* exit_hook = static_cast<ExitHook*>(hook);
  if (exit_hook->trace) {
    exit_hook->trace->finish(status);
    exit_hook->trace->hook_ = nullptr;
  }
  delete exit_hook;
}

Trace::Trace(const std::string& path) {
  if (path.empty()) return;
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) return;
  // Line-buffered, so that a run that dies still leaves every line before the fault.
  std::setvbuf(file_, nullptr, _IOLBF, 0);
#ifndef __EMSCRIPTEN__  // a page gives no trace file, and its C library has no on_exit
  hook_ = new ExitHook{this};
  if (on_exit(at_process_exit, hook_) != 0) {
    delete hook_;
    hook_ = nullptr;
  }
#endif
}

Trace::~Trace() {
  if (hook_) hook_->trace = nullptr;
  if (file_) std::fclose(file_);
}

void Trace::finish(int status) {
  if (!file_) return;
  std::fprintf(file_, "exit %d\n", status);
  std::fclose(file_);
  file_ = nullptr;
}

void Trace::text(int x, int y, int horiz, int vert, int font, int size, int color,
                 std::string_view s) {
  if (!file_) return;
  std::fprintf(file_, "text %d %d %d %d %d %d %d %s\n", x, y, horiz, vert, font, size, color,
               quote(s).c_str());
}

void Trace::clear() {
  if (file_) std::fputs("clear\n", file_);
}

void Trace::tone(unsigned hz, unsigned ms) {
  if (file_) std::fprintf(file_, "tone %u %u\n", hz, ms);
}

void Trace::snap(std::string_view name) {
  if (file_) std::fprintf(file_, "snap %.*s\n", static_cast<int>(name.size()), name.data());
}

void Trace::exit(int status) { finish(status); }

std::string Trace::quote(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (char c : s) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte > 0x7E) {
      quoted += "\\x";
      quoted += kHex[byte >> 4];
      quoted += kHex[byte & 0x0F];
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

}  // namespace pc
