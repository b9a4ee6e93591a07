// A file with several hard links counts once, at its first link: the drives that count their own
// space (an export's tree, a baseline's totals) keep the files with several links they have
// counted, by identity (device and inode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_set>

namespace pc::dos {

struct FileIdentity {
  std::uint64_t device, inode;
  bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& i) const noexcept {
    return std::hash<std::uint64_t>()(i.inode * 0x9E3779B97F4A7C15ull ^ i.device);
  }
};

class LinkedFiles {
 public:
  // Whether this is the first link of the file met: it is counted now, and not again.
  bool first_link(const FileIdentity& file) { return counted_.insert(file).second; }

 private:
  std::unordered_set<FileIdentity, FileIdentityHash> counted_;
};

}  // namespace pc::dos
