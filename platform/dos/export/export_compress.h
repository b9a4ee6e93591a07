// The compressing sinks of export_sink.h: gzip (zlib) and zstd (libzstd), compressing each chunk on
// the caller's thread (the export writer's own). Not in the browser build, which lacks the
// libraries.
#pragma once

#include <memory>
#include <string>

#include "dos/export/export_file.h"
#include "dos/export/export_sink.h"

namespace pc::dos::du_export {

// A sink that compresses as `kind` (gzip or zstd) says into `file`. On failure returns null and
// puts a line for the user in `error`.
std::unique_ptr<ExportSink> open_compressing_sink(SinkKind kind, std::unique_ptr<ExportFile> file,
                                                  std::string& error);

}  // namespace pc::dos::du_export
