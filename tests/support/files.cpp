/*
 * Gives tests a scratch folder that lives as long as its object, and moves whole files in and out
 * of strings. The object remembers the process that made the folder, so a forked copy of it
 * removes nothing.
 */
#include "support/files.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace qtest {

ScratchDir::ScratchDir(const std::string& prefix) : owner_(getpid()) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp writes the final name into `pattern` in place. On failure path_ stays empty, which a
  // caller can test and which leaves the destructor nothing to remove.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

namespace {

// Gives the owner back every folder below `folder` that a test closed (mode 0, say), so that
// remove_all can enter it.
void open_folders(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // The rights come before the listing, because a closed folder cannot be listed.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
    // is_directory looks through a symbolic link, so without the second test the rights of a
    // folder outside the tree could change.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) open_folders(it->path());
  }
}

}  // namespace

ScratchDir::~ScratchDir() {
  if (path_.empty() || getpid() != owner_) return;
  std::error_code ignored;
  open_folders(path_);
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace qtest
