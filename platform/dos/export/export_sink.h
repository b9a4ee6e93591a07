// Where the text of a disk-usage export goes: the output file (export_file.h), as it is or
// compressed. A name ending in ".gz" is compressed with zlib (gzip), one ending in ".zst" with
// libzstd; any other name is written as plain text. A sink is used from one thread at a time.
#pragma once

#include <memory>
#include <string>

namespace pc::dos::du_export {

class ExportSink {
 public:
  virtual ~ExportSink() = default;
  // Takes the text in `chunk`, leaving it empty (with room for the next). False once writing has
  // failed; error() then says why, in one line for the user.
  virtual bool write(std::string& chunk) = 0;
  // Writes what is held, ends the stream and puts the file in place. False on failure, after which
  // nothing is left behind.
  virtual bool finish() = 0;
  // Gives the export up, leaving nothing behind. Safe to call more than once, and after finish().
  virtual void abandon() = 0;
  virtual const std::string& error() const = 0;
  // The output's name, as the user gave it.
  virtual const std::string& path() const = 0;
};

enum class SinkKind { plain, gzip, zstd };

// What the name asks for.
SinkKind sink_kind_for(const std::string& path);

// Opens the output at `path` as sink_kind_for says. On failure returns null and puts a line for
// the user in `error`.
std::unique_ptr<ExportSink> open_export_sink(const std::string& path, std::string& error);

}  // namespace pc::dos::du_export
