// The file a disk-usage export is written to, kept safe as the snapshots are: a regular file is
// written as a temporary file beside it and renamed into place only when the export is complete,
// so that an export cut short leaves neither a file nor a temporary behind and a file already
// there stays as it was until then. A symbolic link at the name is refused, and stays as it is.
// "-", /dev/stdout, /dev/stderr and /dev/fd/N are that descriptor (machine/output_descriptor.h),
// and a name that is a device or a pipe (say /dev/null) is written to directly: neither can be
// replaced by a rename.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace pc::dos::du_export {

class ExportFile {
 public:
  // Opens the output for `path`. On failure returns null and puts a line for the user in `error`.
  static std::unique_ptr<ExportFile> open(const std::string& path, std::string& error);
  // Removes the temporary, unless commit() has put it in place.
  ~ExportFile();
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  // Writes all of `bytes`; false on failure, with error() naming it.
  bool write(std::string_view bytes);
  // Closes the file and puts it in place under its name; false on failure (the temporary is gone).
  bool commit();
  // Removes the temporary now (commit() not called). Safe to call more than once.
  void discard();

  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

 private:
  ExportFile(std::string path, int fd, int folder_fd, std::string temporary);
  bool fail(int error_number);
#ifdef __EMSCRIPTEN__
  // The browser's in-memory files grow by an eighth at a time, copying what they hold each time,
  // which made a large export cost as much again as writing it. The temporary is given room by
  // doubling instead, and cut to what was written when it is committed.
  bool make_room(std::size_t more);
  std::size_t written_ = 0;
  std::size_t room_ = 0;
#endif

  std::string path_;       // as the user gave it
  int fd_ = -1;
  int folder_fd_ = -1;     // the folder that holds the file; -1 when written in place
  std::string temporary_;  // the temporary's name in that folder
  std::string final_name_;  // the file's own name in that folder
  std::string error_;
};

}  // namespace pc::dos::du_export
