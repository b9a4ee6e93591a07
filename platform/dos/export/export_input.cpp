#include "dos/export/export_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <zlib.h>
#include <zstd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace pc::dos::du_export {
namespace {

constexpr std::size_t kHeadBytes = 4096;

bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A descriptor that is closed with its owner, unless it is standard input.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ > 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `size` bytes, as many as the descriptor gives before its end; -1 on an error.
long read_fully(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, out + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long>(done);
}

// The raw bytes of the file: the head already read, then the rest of the descriptor.
class RawReader {
 public:
  RawReader(std::shared_ptr<Descriptor> fd, std::vector<char> head) : fd_(std::move(fd)), head_(std::move(head)) {}
  // Fills `out` with the next bytes; 0 at the end, -1 on an error (errno says which).
  long read(char* out, std::size_t size) {
    if (head_used_ < head_.size()) {
      const std::size_t n = std::min(size, head_.size() - head_used_);
      std::memcpy(out, head_.data() + head_used_, n);
      head_used_ += n;
      return static_cast<long>(n);
    }
    return read_fully(fd_->get(), out, size);
  }
  int descriptor() const { return fd_->get(); }

 private:
  std::shared_ptr<Descriptor> fd_;
  std::vector<char> head_;
  std::size_t head_used_ = 0;
};

class PlainInput final : public ExportInput {
 public:
  PlainInput(RawReader raw, std::time_t modified, std::uint64_t regular_size)
      : raw_(std::move(raw)), regular_size_(regular_size) {
    modified_ = modified;
  }
  std::uint64_t random_access_size() const override { return regular_size_; }
  bool read_at(std::uint64_t offset, std::span<char> out) const override {
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t got = ::pread(raw_.descriptor(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<std::size_t>(got);
    }
    return true;
  }
  std::size_t read(std::span<char> out) override {
    if (done_) return 0;
    const long got = raw_.read(out.data(), out.size());
    if (got < 0) error_ = std::string("cannot read it: ") + std::strerror(errno);
    if (got <= 0) done_ = true;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }

 private:
  RawReader raw_;
  std::uint64_t regular_size_;  // 0 unless the text is a regular file
  bool done_ = false;
};

// In a web page there are no threads and no decompressors: the page unpacks gzip and zstd files
// before the program sees them.
#ifndef __EMSCRIPTEN__
constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kChunksAhead = 4;  // decompressed text held ahead of the parser

// One decompressor: takes compressed bytes, gives text. step() consumes from `in` and fills `out`
// as far as it can; false with `error` set when the data is damaged.
class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual bool step(const char*& in, std::size_t& in_left, char*& out, std::size_t& out_left, std::string& error) = 0;
  // Called at the end of the compressed input: false with `error` when it ended inside a stream.
  virtual bool finished(std::string& error) const = 0;
};

class GzipDecoder final : public Decoder {
 public:
  GzipDecoder() {
    std::memset(&z_, 0, sizeof z_);
    ok_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GzipDecoder() override { inflateEnd(&z_); }
  bool step(const char*& in, std::size_t& in_left, char*& out, std::size_t& out_left, std::string& error) override {
    if (!ok_) {
      error = "cannot start the gzip decompressor";
      return false;
    }
    // Several gzip members one after the other make one text, as gzip -d gives it; zero bytes
    // after the last member are padding (a tape block, a disk image's rest), which gzip -d
    // ignores too.
    if (member_ended_ && in_left > 0 && (padded_ || *in == '\0')) {
      const char* const end = in + in_left;
      const char* nonzero = std::find_if(in, end, [](char c) { return c != '\0'; });
      padded_ = true;
      in_left -= static_cast<std::size_t>(nonzero - in);
      in = nonzero;
      if (in == end) return true;
      error = "the gzip data is damaged: bytes other than zeros follow its padding";
      return false;
    }
    if (member_ended_ && in_left > 0) {
      inflateReset(&z_);
      member_ended_ = false;
    }
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_left, 1u << 30));
    const uInt in_before = z_.avail_in, out_before = z_.avail_out;
    const int status = inflate(&z_, Z_NO_FLUSH);
    in += in_before - z_.avail_in;
    in_left -= in_before - z_.avail_in;
    out += out_before - z_.avail_out;
    out_left -= out_before - z_.avail_out;
    if (status == Z_STREAM_END) {
      member_ended_ = true;
      return true;
    }
    if (status == Z_OK || status == Z_BUF_ERROR) return true;
    error = std::string("the gzip data is damaged: ") + (z_.msg ? z_.msg : zError(status));
    return false;
  }
  bool finished(std::string& error) const override {
    if (member_ended_) return true;
    error = "the gzip data ends early (the file is truncated)";
    return false;
  }

 private:
  z_stream z_;
  bool ok_ = false;
  bool member_ended_ = false;
  bool padded_ = false;  // zero bytes came after a member: only more of them may follow
};

class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : stream_(ZSTD_createDStream()) {}
  ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }
  bool step(const char*& in, std::size_t& in_left, char*& out, std::size_t& out_left, std::string& error) override {
    if (!stream_) {
      error = "cannot start the zstd decompressor";
      return false;
    }
    ZSTD_inBuffer ib{in, in_left, 0};
    ZSTD_outBuffer ob{out, out_left, 0};
    const std::size_t status = ZSTD_decompressStream(stream_, &ob, &ib);
    in += ib.pos;
    in_left -= ib.pos;
    out += ob.pos;
    out_left -= ob.pos;
    if (ZSTD_isError(status)) {
      error = std::string("the zstd data is damaged: ") + ZSTD_getErrorName(status);
      return false;
    }
    if (ib.pos > 0 || ob.pos > 0) frame_open_ = status != 0;
    return true;
  }
  bool finished(std::string& error) const override {
    if (!frame_open_) return true;
    error = "the zstd data ends early (the file is truncated)";
    return false;
  }

 private:
  ZSTD_DStream* stream_;
  bool frame_open_ = true;  // until a frame has been seen to end
};

// Decompresses on a thread of its own into a few chunks ahead of the reader.
class DecompressingInput final : public ExportInput {
 public:
  DecompressingInput(RawReader raw, std::unique_ptr<Decoder> decoder, std::time_t modified)
      : raw_(std::move(raw)), decoder_(std::move(decoder)) {
    modified_ = modified;
    for (std::size_t i = 0; i < kChunksAhead; ++i) spare_.emplace_back(new char[kChunk]);
    thread_ = std::thread([this] { produce(); });
  }
  ~DecompressingInput() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  std::size_t read(std::span<char> out) override {
    std::size_t done = 0;
    while (done < out.size()) {
      if (taken_ == current_.size) {
        std::unique_lock lock(mutex_);
        if (current_.data) spare_.push_back(std::move(current_.data));
        current_ = Chunk{};
        taken_ = 0;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !ready_.empty() || ended_; });
        if (ready_.empty()) {
          error_ = failure_;
          break;
        }
        current_ = std::move(ready_.front());
        ready_.pop_front();
      }
      const std::size_t n = std::min(out.size() - done, current_.size - taken_);
      std::memcpy(out.data() + done, current_.data.get() + taken_, n);
      taken_ += n;
      done += n;
    }
    return done;
  }

  bool damaged_later() override {
    constexpr std::size_t kBound = 256u << 20;
    std::vector<char> scratch(kChunk);
    for (std::size_t seen = 0; seen < kBound && error_.empty();) {
      const std::size_t got = read(scratch);
      if (got == 0) break;
      seen += got;
    }
    return !error_.empty();
  }

 private:
  struct Chunk {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
  };

  // The decompressing thread. Every failure ends up in failure_; nothing escapes the thread.
  void produce() {
    std::string failure;
    try {
      failure = decompress();
    } catch (const std::exception& e) {
      failure = std::string("cannot decompress it: ") + e.what();
    }
    std::lock_guard lock(mutex_);
    failure_ = failure;
    ended_ = true;
    changed_.notify_all();
  }

  // Decompresses everything; returns "" at a clean end, the reason otherwise (or when stopped).
  std::string decompress() {
    std::vector<char> in(kChunk);
    const char* in_at = in.data();
    std::size_t in_left = 0;
    bool input_ended = false;
    std::string error;
    for (;;) {
      std::unique_ptr<char[]> out;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !spare_.empty() || stop_; });
        if (stop_) return "stopped";
        out = std::move(spare_.back());
        spare_.pop_back();
      }
      char* out_at = out.get();
      std::size_t out_left = kChunk;
      bool stalled = false;  // no progress: the input has ended, or the data is stuck
      while (out_left > 0) {
        if (in_left == 0 && !input_ended) {
          const long got = raw_.read(in.data(), in.size());
          if (got < 0) return std::string("cannot read it: ") + std::strerror(errno);
          input_ended = got == 0;
          in_at = in.data();
          in_left = static_cast<std::size_t>(got);
        }
        char* const out_before = out_at;
        const std::size_t in_before = in_left;
        if (!decoder_->step(in_at, in_left, out_at, out_left, error)) return error;
        if (out_at == out_before && in_left == in_before) {
          stalled = true;
          break;
        }
      }
      const std::size_t size = kChunk - out_left;
      {
        std::lock_guard lock(mutex_);
        if (size > 0) ready_.push_back({std::move(out), size});
        else spare_.push_back(std::move(out));
      }
      changed_.notify_all();
      if (!stalled) continue;
      if (!input_ended || in_left > 0) return "cannot decompress it: the decompressor makes no progress";
      return decoder_->finished(error) ? std::string() : error;
    }
  }

  RawReader raw_;
  std::unique_ptr<Decoder> decoder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Chunk> ready_;
  std::vector<std::unique_ptr<char[]>> spare_;
  Chunk current_;
  std::size_t taken_ = 0;  // bytes of current_ already handed out
  std::string failure_;
  bool ended_ = false;
  bool stop_ = false;
  std::thread thread_;
};

#endif  // __EMSCRIPTEN__

}  // namespace

std::size_t MemoryInput::read(std::span<char> out) {
  const std::size_t n = std::min(out.size(), rest_.size());
  std::memcpy(out.data(), rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

bool MemoryInput::read_at(std::uint64_t offset, std::span<char> out) const {
  if (offset > whole_.size() || out.size() > whole_.size() - offset) return false;
  std::memcpy(out.data(), whole_.data() + offset, out.size());
  return true;
}

bool looks_like_export(std::span<const unsigned char> head, Compression& compression) {
  if (head.size() >= 2 && head[0] == 0x1f && head[1] == 0x8b) {
    compression = Compression::gzip;
    return true;
  }
  // A zstd frame, or a skippable frame (magic 0x184D2A50 to 0x184D2A5F), which pzstd writes
  // first and the decompressor passes over.
  const bool zstd_frame = head.size() >= 4 && head[0] == 0x28 && head[1] == 0xb5 && head[2] == 0x2f && head[3] == 0xfd;
  const bool skippable = head.size() >= 4 && (head[0] & 0xF0) == 0x50 && head[1] == 0x2a && head[2] == 0x4d && head[3] == 0x18;
  if (zstd_frame || skippable) {
    compression = Compression::zstd;
    return true;
  }
  for (unsigned char c : head) {
    if (blank(c)) continue;
    compression = Compression::none;
    return c == '[';
  }
  return false;
}

std::unique_ptr<ExportInput> open_export_input(const std::string& path, std::string& error) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  auto descriptor = std::make_shared<Descriptor>(fd);
  struct stat st;
  std::time_t modified = std::time(nullptr);
  std::uint64_t regular_size = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    modified = st.st_mtim.tv_sec;
    // Standard input may begin anywhere in its file, so only a named file is read at offsets.
    if (!standard_input) regular_size = static_cast<std::uint64_t>(st.st_size);
  }

  std::vector<char> head(kHeadBytes);
  const long got = read_fully(fd, head.data(), head.size());
  if (got < 0) {
    error = std::string("cannot read it: ") + std::strerror(errno);
    return nullptr;
  }
  head.resize(static_cast<std::size_t>(got));
  Compression compression = Compression::none;
  const std::span<const unsigned char> bytes(reinterpret_cast<const unsigned char*>(head.data()), head.size());
  if (!looks_like_export(bytes, compression)) {
    error = head.empty() ? "it is empty, not a disk-usage export"
                         : "not a disk-usage export (JSON text starting with \"[\", gzip or zstd)";
    return nullptr;
  }
  RawReader raw(std::move(descriptor), std::move(head));
  switch (compression) {
#ifdef __EMSCRIPTEN__
    case Compression::gzip:
    case Compression::zstd:
      error = "it is still compressed (the page unpacks gzip and zstd files)";
      return nullptr;
#else
    case Compression::gzip:
      return std::make_unique<DecompressingInput>(std::move(raw), std::make_unique<GzipDecoder>(), modified);
    case Compression::zstd:
      return std::make_unique<DecompressingInput>(std::move(raw), std::make_unique<ZstdDecoder>(), modified);
#endif
    case Compression::none:
      break;
  }
  return std::make_unique<PlainInput>(std::move(raw), modified, regular_size);
}

}  // namespace pc::dos::du_export
