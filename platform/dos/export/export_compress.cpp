#include "dos/export/export_compress.h"

#include <zlib.h>
#include <zstd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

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
    started_ = deflateInit2(&stream_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    return started_;
  }
  ~GzipCompressor() override {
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
      out.resize(before + room - stream_.avail_out);
      if (result == Z_STREAM_END) return true;
      if (result != Z_OK && result != Z_BUF_ERROR) {
        why = stream_.msg ? stream_.msg : "zlib failed";
        return false;
      }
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
    return context_ && !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, 3)) &&
           !ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 1));
  }
  ~ZstdCompressor() override { ZSTD_freeCCtx(context_); }

  bool compress(std::string_view in, bool last, std::string& out, std::string& why) override {
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
    for (;;) {
      const std::size_t before = out.size();
      const std::size_t room = ZSTD_CStreamOutSize() + (in.size() - input.pos) / 2;
      out.resize(before + room);
      ZSTD_outBuffer output{out.data() + before, room, 0};
      const std::size_t left = ZSTD_compressStream2(context_, &output, &input, mode);
      out.resize(before + output.pos);
      if (ZSTD_isError(left)) {
        why = ZSTD_getErrorName(left);
        return false;
      }
      if (last ? left == 0 : input.pos == input.size) return true;
    }
  }

 private:
  ZSTD_CCtx* context_ = nullptr;
};

// Chunks of text go to a thread that compresses them and writes the result. At most kAhead chunks
// wait, so a writer faster than the compression waits rather than holding the whole export.
class CompressingSink final : public ExportSink {
 public:
  CompressingSink(std::unique_ptr<Compressor> compressor, std::unique_ptr<ExportFile> file)
      : compressor_(std::move(compressor)), file_(std::move(file)), thread_([this] { run(); }) {}
  ~CompressingSink() override { abandon(); }

  bool write(std::string& chunk) override {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return waiting_.size() < kAhead || failed_; });
    if (failed_) {
      chunk.clear();
      return false;
    }
    std::string next;
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
    waiting_.push_back(std::move(chunk));
    chunk = std::move(next);
    chunk.clear();
    work_.notify_one();
    return true;
  }

  bool finish() override {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
      work_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    if (failed_) {
      file_->discard();
      return false;
    }
    if (!file_->commit()) {
      failed_ = true;
      error_ = file_->error();
      return false;
    }
    return true;
  }

  void abandon() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      work_.notify_one();
      room_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    file_->discard();
  }

  const std::string& error() const override { return error_; }

 private:
  static constexpr std::size_t kAhead = 3;

  void run() {
    try {
      std::string compressed;
      for (;;) {
        std::string text;
        bool last = false;
        {
          std::unique_lock lock(mutex_);
          work_.wait(lock, [&] { return !waiting_.empty() || ending_ || stopping_; });
          if (stopping_) return;
          if (!waiting_.empty()) {
            text = std::move(waiting_.front());
            waiting_.pop_front();
            room_.notify_one();
          }
          last = waiting_.empty() && ending_;
        }
        compressed.clear();
        std::string why;
        if (!compressor_->compress(text, last, compressed, why)) return fail("cannot compress the export: " + why);
        if (!file_->write(compressed)) return fail(file_->error());
        {
          std::lock_guard lock(mutex_);
          if (spare_.size() < kAhead) spare_.push_back(std::move(text));
        }
        if (last) return;
      }
    } catch (const std::exception&) {  // out of memory: nothing may escape the thread
      fail("cannot write the export " + printable(file_->path()) + " (QUARLIX_EXPORT): not enough memory");
    }
  }

  void fail(std::string why) {
    std::lock_guard lock(mutex_);
    if (!failed_) error_ = std::move(why);
    failed_ = true;
    room_.notify_all();
  }

  std::unique_ptr<Compressor> compressor_;
  std::unique_ptr<ExportFile> file_;
  std::mutex mutex_;
  std::condition_variable work_, room_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;  // emptied chunks, handed back to the writer to fill again
  bool ending_ = false, stopping_ = false, failed_ = false;
  std::string error_;
  std::thread thread_;  // last: started once everything it uses exists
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
  if (!compressor) {
    error = "cannot write the export " + printable(file->path()) + " (QUARLIX_EXPORT): not enough memory";
    return nullptr;
  }
  return std::make_unique<CompressingSink>(std::move(compressor), std::move(file));
}

}  // namespace pc::dos::du_export
