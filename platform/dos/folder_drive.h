// A folder of the Linux file system as a drive: free space from its file system, directories
// listed by the read-ahead (read_ahead.h), which with no workers reads each one on request.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dos/drive.h"
#include "dos/read_ahead.h"

namespace pc::dos {

class FolderDrive final : public Drive {
 public:
  // Opens `folder` read-only, to be read ahead as `options` say. On failure returns null and
  // puts the reason in `error`.
  static std::unique_ptr<FolderDrive> open(const std::string& folder, const ReadAheadOptions& options,
                                           std::string& error);
  ~FolderDrive() override;

  // Free space as df reports it: the fragment size is the cluster, total = used + available.
  FreeSpace free_space() override;
  // Names compare exactly, byte for byte.
  Listing list(std::string_view dir) override;
  void recycle(Listing&& spent) override;
  void stop() override;

  ReadAhead& read_ahead() { return *read_ahead_; }

 private:
  FolderDrive(int root_fd, std::unique_ptr<ReadAhead> read_ahead);
  int root_fd_;
  std::unique_ptr<ReadAhead> read_ahead_;
};

// The root of the file system that holds `path` (its mount point), or "" when it cannot be found.
std::string mount_point_of(const std::string& path);

}  // namespace pc::dos
