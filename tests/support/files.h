// Scratch folders and whole files for tests.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qtest {

// A fresh empty folder under the system's temporary folder, removed with all it holds by the
// destructor of the process that made it (a forked child that ends leaves it to its parent).
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& prefix = "quarlix-test");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
  pid_t owner_;
};

// The whole file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
// The lines of `text`, without their line ends.
std::vector<std::string> split_lines(const std::string& text);

}  // namespace qtest
