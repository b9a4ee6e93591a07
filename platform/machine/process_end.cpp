#include "machine/process_end.h"

#include <stdlib.h>  // on_exit (glibc)

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "machine/printable.h"

namespace pc {
namespace {

std::atomic<bool> ending{false};

}  // namespace

// Ties the C library's exit handler to its step while the owner lives. The handler outlives the
// owner; an owner that goes first clears the link, and the handler then only frees it.
struct EndStep::Link {
  EndStep* owner = nullptr;
};

namespace {

// The links of the early steps not yet run, in the order they were registered. Never destroyed:
// the exit handlers use it after every static destructor.
std::vector<EndStep::Link*>& early_links() {
  static auto& links = *new std::vector<EndStep::Link*>;
  return links;
}

}  // namespace

EndStep::EndStep(std::function<void(int)> step, When when)
    : step_(std::move(step)), when_(when), link_(new Link{this}) {
#ifdef __EMSCRIPTEN__
  // The page's C library has no on_exit, and a page's program never returns from main: only
  // end_process runs the steps, the early ones.
  if (when_ == When::early) {
    early_links().push_back(link_);
  } else {
    delete link_;
    link_ = nullptr;
  }
#else
  if (on_exit(&EndStep::run, link_) != 0) {
    delete link_;
    link_ = nullptr;
    return;
  }
  if (when_ == When::early) early_links().push_back(link_);
#endif
}

EndStep::~EndStep() {
  if (!link_) return;
  link_->owner = nullptr;
  std::erase(early_links(), link_);
#ifdef __EMSCRIPTEN__
  delete link_;  // no exit handler holds it
#endif
}

void EndStep::run(int status, void* link_pointer) {
  auto* link = static_cast<Link*>(link_pointer);
  ending.store(true);
  if (EndStep* owner = link->owner) {
    // The step may destroy its owner (releasing a drive drops the drive's step with it).
    std::function<void(int)> step = std::move(owner->step_);
    if (owner->when_ == When::early) std::erase(early_links(), link);
    owner->link_ = nullptr;
    link->owner = nullptr;
    step(status);
  }
  delete link;  // an early step that end_process ran comes here only to be freed
}

void EndStep::run_early(int status) {
  while (!early_links().empty()) {
    Link* link = early_links().back();
    early_links().pop_back();
    EndStep* owner = link->owner;
    std::function<void(int)> step = std::move(owner->step_);
    owner->link_ = nullptr;
    link->owner = nullptr;
#ifdef __EMSCRIPTEN__
    delete link;  // no exit handler holds it
#endif
    step(status);
  }
}

bool process_ending() { return ending.load(); }

void end_process(int status) {
  if (ending.exchange(true)) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  EndStep::run_early(status);
  std::exit(status);
}

void end_process(int status, std::string_view line) {
  // Names in the line come from outside (a path, an export's entry): escaped, the line stays one
  // line, and escaping what is escaped already changes nothing.
  const std::string shown = printable(line);
  std::fprintf(stderr, "quarlix: %s\n", shown.c_str());
  end_process(status);
}

}  // namespace pc
