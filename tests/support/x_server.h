// An X server of a test's own (Xvfb on a display it picks itself), ended by the destructor.
#pragma once

#include <sys/types.h>

#include <string>

namespace qtest {

class XServer {
 public:
  // Starts Xvfb with one 1600x1200 screen; display() is empty when it did not come up.
  XServer();
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }  // ":N"

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace qtest
