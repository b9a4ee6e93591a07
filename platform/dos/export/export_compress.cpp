/*
 * Compresses an export's text chunk by chunk and hands the result to the export file. The sink
 * runs its chunks through one compressor, so they form a single stream that only finish() ends,
 * before it commits the file. The first failure discards the file and makes later writes fail too.
 * A compressor must have been started successfully before it is used, which open_compressing_sink
 * sees to.
 */
#include "dos/export/export_compress.h"

#include <zlib.h>
#include <zstd.h>

#include <string_view>
#include <utility>

#include "machine/printable.h"

namespace pc::dos::du_export {
namespace {

// One compressed stream: each call compresses the next text into `out` (appending); `last` ends
// the stream. False on failure, with `why` set.
class Compressor {
 public:
  virtual ~Compressor() = default;
  virtual bool compress(std::string_view in, bool last, std::string& out, std::string& why) = 0;
};

class GzipCompressor final : public Compressor {
 public:
  // Level 6, zlib's own default: what `gzip` makes.
  bool start() {
    stream_ = {};
    // 15 is the largest window, 32 KB; the 16 added to it asks zlib for a gzip header and trailer
    // instead of its own.
    started_ = deflateInit2(&stream_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    return started_;
  }
  ~GzipCompressor() override {
    // deflateEnd is due only for a stream that deflateInit2 set up.
    if (started_) deflateEnd(&stream_);
  }

  bool compress(std::string_view in, bool last, std::string& out, std::string& why) override {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream_.avail_in = static_cast<uInt>(in.size());
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
      const std::size_t before = out.size();
      const std::size_t room = deflateBound(&stream_, stream_.avail_in) + 64;
      out.resize(before + room);
      stream_.next_out = reinterpret_cast<Bytef*>(out.data() + before);
      stream_.avail_out = static_cast<uInt>(room);
      const int result = deflate(&stream_, flush);
      // Cuts the string back to what deflate filled: with 100 bytes before, room for 80 and 30
      // left over, it ends at 150.
      out.resize(before + room - stream_.avail_out);
      if (result == Z_STREAM_END) return true;
      // Z_BUF_ERROR only says that no progress was possible, as can happen with an empty chunk, so
      // it does not end the stream.
      if (result != Z_OK && result != Z_BUF_ERROR) {
        why = stream_.msg ? stream_.msg : "zlib failed";
        return false;
      }
      // All input is taken, though zlib may still hold output back for a later call. With `last`
      // set, only Z_STREAM_END above ends the loop well.
      if (!last && stream_.avail_in == 0) return true;
    }
  }

 private:
  z_stream stream_{};
  bool started_ = false;
};

class ZstdCompressor final : public Compressor {
 public:
  bool start() {
    context_ = ZSTD_createCCtx();
    // Level 1: the export is compressed as fast as it is written, to about the size level 3 gives
    // (names are most of it, and they compress alike).
    return context_ && !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, 1)) &&
           !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 1));
  }
  // Needs no flag as the gzip side does: ZSTD_freeCCtx accepts the null left when creation failed.
  ~ZstdCompressor() override { ZSTD_freeCCtx(context_); }

  bool compress(std::string_view in, bool last, std::string& out, std::string& why) override {
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
    for (;;) {
      const std::size_t before = out.size();
      // An estimate, not a bound: with 100,000 bytes unread it adds 50,000 to zstd's suggested
      // buffer. If that is too little, the loop goes round again and appends more.
      const std::size_t room = ZSTD_CStreamOutSize() + (in.size() - input.pos) / 2;
      out.resize(before + room);
      ZSTD_outBuffer output{out.data() + before, room, 0};
      const std::size_t left = ZSTD_compressStream2(context_, &output, &input, mode);
      out.resize(before + output.pos);
      if (ZSTD_isError(left)) {
        why = ZSTD_getErrorName(left);
        return false;
      }
      // When ending, `left` counts the bytes still to be flushed, so the frame is complete only at
      // 0. Otherwise it is enough that the input was consumed.
      if (last ? left == 0 : input.pos == input.size) return true;
    }
  }

 private:
  ZSTD_CCtx* context_ = nullptr;
};

// Compresses each chunk as it comes and writes what that gives.
class CompressingSink final : public ExportSink {
 public:
  CompressingSink(std::unique_ptr<Compressor> compressor, std::unique_ptr<ExportFile> file)
      : compressor_(std::move(compressor)), file_(std::move(file)) {}

  bool write(std::string& chunk) override {
    const bool written = put(chunk, false);
    // Emptied on failure as well, so the caller can refill the same string either way.
    chunk.clear();
    return written;
  }
  bool finish() override {
    // The empty last piece makes the compressor write out what it holds and its trailer, which
    // must reach the file before the commit.
    if (!put({}, true)) return false;
    if (!file_->commit()) return fail(file_->error());
    return true;
  }
  void abandon() override { file_->discard(); }
  const std::string& error() const override { return error_; }
  const std::string& path() const override { return file_->path(); }

 private:
  bool put(std::string_view text, bool last) {
    if (failed_) return false;
    // Compressors append, so the previous chunk's output has to go first; keeping the string as a
    // member lets its storage be reused.
    compressed_.clear();
    std::string why;
    if (!compressor_->compress(text, last, compressed_, why)) return fail("cannot compress the export: " + why);
    if (!file_->write(compressed_)) return fail(file_->error());
    return true;
  }
  // Taking `why` by value keeps the file's message intact through the discard. The false it
  // returns lets callers fail in one statement.
  bool fail(std::string why) {
    error_ = std::move(why);
    failed_ = true;
    file_->discard();
    return false;
  }

  std::unique_ptr<Compressor> compressor_;
  std::unique_ptr<ExportFile> file_;
  std::string compressed_;
  std::string error_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<ExportSink> open_compressing_sink(SinkKind kind, std::unique_ptr<ExportFile> file,
                                                  std::string& error) {
  std::unique_ptr<Compressor> compressor;
  if (kind == SinkKind::gzip) {
    auto gzip = std::make_unique<GzipCompressor>();
    if (gzip->start()) compressor = std::move(gzip);
  } else {
    auto zstd = std::make_unique<ZstdCompressor>();
    if (zstd->start()) compressor = std::move(zstd);
  }
  // Still null when start() failed for the chosen kind.
  if (!compressor) {
    error = "cannot write the export " + printable(file->path()) + " (QUARLIX_EXPORT): not enough memory";
    return nullptr;
  }
  return std::make_unique<CompressingSink>(std::move(compressor), std::move(file));
}

}  // namespace pc::dos::du_export
