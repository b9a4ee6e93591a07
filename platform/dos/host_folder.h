// A folder of the host as a drive.
#pragma once

#include <memory>
#include <string>

#include "dos/drive.h"

namespace pc::dos {

class HostFolderDrive final : public Drive {
 public:
  // Opens `folder` read-only. On failure returns null and puts the reason in `error`.
  static std::unique_ptr<HostFolderDrive> open(const std::string& folder, std::string& error);
  ~HostFolderDrive() override;

  // Free space as df reports it: the fragment size is the cluster, total = used + available.
  FreeSpace free_space() override;
  // One directory, read on the spot (the directory search reads ahead instead, see read_ahead.h).
  Listing list(const std::vector<std::string>& components) override;

  // A new descriptor of the drive's root directory, for the caller to own.
  int duplicate_root() const;

 private:
  explicit HostFolderDrive(int root_fd) : root_fd_(root_fd) {}
  int root_fd_;
};

// The root of the file system that holds `path` (its mount point), or "" when it cannot be found.
std::string mount_point_of(const std::string& path);

}  // namespace pc::dos
