/*
 * Chooses by the path's ending how export text reaches its file: plain text goes straight to an
 * ExportFile, while the compressed kinds pass that file on to a compressing sink, which a browser
 * build refuses.
 */
#include "dos/export/export_sink.h"

#include <utility>

#ifndef __EMSCRIPTEN__
#include "dos/export/export_compress.h"
#endif
#include "dos/export/export_file.h"

namespace pc::dos::du_export {
namespace {

// The length is tested first, since the subtraction would wrap around for a string shorter than
// the tail.
bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class PlainSink final : public ExportSink {
 public:
  explicit PlainSink(std::unique_ptr<ExportFile> file) : file_(std::move(file)) {}

  bool write(std::string& chunk) override {
    const bool written = file_->write(chunk);
    chunk.clear();
    return written;
  }
  bool finish() override { return file_->commit(); }
  void abandon() override { file_->discard(); }
  const std::string& error() const override { return file_->error(); }
  const std::string& path() const override { return file_->path(); }

 private:
  std::unique_ptr<ExportFile> file_;
};

}  // namespace

// Case matters and only the last ending counts: "a.json.gz" is gzip, while "a.GZ" and "a.gz.json"
// are plain.
SinkKind sink_kind_for(const std::string& path) {
  if (ends_with(path, ".gz")) return SinkKind::gzip;
  if (ends_with(path, ".zst")) return SinkKind::zstd;
  return SinkKind::plain;
}

std::unique_ptr<ExportSink> open_export_sink(const std::string& path, std::string& error) {
  auto file = ExportFile::open(path, error);
  if (!file) return nullptr;
  const SinkKind kind = sink_kind_for(path);
  if (kind == SinkKind::plain) return std::make_unique<PlainSink>(std::move(file));
#ifdef __EMSCRIPTEN__
  error = "cannot write the export: a compressed export cannot be written in the browser";
  return nullptr;
#else
  return open_compressing_sink(kind, std::move(file), error);
#endif
}

}  // namespace pc::dos::du_export
