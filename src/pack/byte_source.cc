/*
 * Supplies bytes through one pull interface from a whole file, a bounded slice of one, a raw
 * deflate stream or a memory buffer. A caller opens a source, reads until a successful call gives
 * zero bytes, and may open it again to start over. The inflating source owns another source and
 * pulls compressed blocks from it, so reading a deflated archive slice is a chain of two. An error
 * from the lower source is copied up, so the caller asks only the outermost one.
 */
#include "pack/byte_source.h"

#include <string.h>
#include <zlib.h>

#include <algorithm>

#include "pack/shown.h"

namespace pack {
namespace {

class File final : public ByteSource {
 public:
  File(std::string path, std::optional<FileId> expected, uint64_t offset,
       uint64_t length, bool bounded)
      : path_(std::move(path)),
        expected_(expected),
        offset_(offset),
        length_(length),
        bounded_(bounded) {}
  ~File() override { Close(); }

  bool Open() override {
    std::string reason;
    if (!handle_.Open(path_, expected_ ? &*expected_ : nullptr, &reason) ||
        (offset_ != 0 && !handle_.Seek(offset_, &reason))) {
      return Fail("cannot read " + Shown(path_) + ": " + reason);
    }
    // Refilled on each opening, so a second pass over a slice gets its full length again.
    left_ = length_;
    return true;
  }
  bool Read(uint8_t* buffer, size_t size, size_t* got) override {
    *got = 0;
    if (!handle_.is_open()) return Fail("cannot read " + Shown(path_));
    // With 10 bytes left, a request for 65536 is cut to 10; the next one becomes 0 and reports the
    // end without touching the file.
    if (bounded_) size = static_cast<size_t>(std::min<uint64_t>(size, left_));
    if (size == 0) return true;
    size_t n;
    std::string reason;
    if (!handle_.Read(buffer, size, &n, &reason))
      return Fail("cannot read " + Shown(path_) + ": " + reason);
    if (bounded_) {
      // The request was not empty here, so zero bytes means the file stopped before the slice did.
      if (n == 0) return Fail(Shown(path_) + " ends inside an entry's data");
      left_ -= n;
    }
    *got = n;
    return true;
  }
  void Close() override { handle_.Close(); }

 private:
  std::string path_;
  std::optional<FileId> expected_;
  uint64_t offset_, length_;
  // Tells a slice of length 0, which ends at once, from a whole file, which is also built with
  // length 0 but read to its end.
  bool bounded_;
  uint64_t left_ = 0;
  InputHandle handle_;
};

class Inflater final : public ByteSource {
 public:
  explicit Inflater(std::unique_ptr<ByteSource> compressed)
      : compressed_(std::move(compressed)) {}
  ~Inflater() override { Close(); }

  bool Open() override {
    // Frees the zlib state of an earlier pass, which the initialisation below would otherwise
    // leak.
    Close();
    if (!compressed_->Open()) return Fail(compressed_->error());
    // Also drops input left over from an earlier pass, since avail_in becomes 0.
    stream_ = z_stream{};
    // Negative window bits select raw deflate, with no zlib header or trailing checksum.
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK)
      return Fail("cannot start inflating");
    open_ = true;
    finished_ = false;
    return true;
  }
  bool Read(uint8_t* buffer, size_t size, size_t* got) override {
    *got = 0;
    if (finished_ || size == 0) return true;
    stream_.next_out = buffer;
    // zlib counts in uInt, which can be narrower than size_t; a larger request is simply filled in
    // part.
    stream_.avail_out = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    while (stream_.avail_out > 0) {
      if (stream_.avail_in == 0) {
        size_t n;
        if (!compressed_->Read(input_, sizeof(input_), &n))
          return Fail(compressed_->error());
        if (n == 0) return Fail("the deflated data ends early");
        stream_.next_in = input_;
        stream_.avail_in = static_cast<uInt>(n);
      }
      int result = inflate(&stream_, Z_NO_FLUSH);
      if (result == Z_STREAM_END) {
        finished_ = true;
        break;
      }
      if (result != Z_OK) return Fail("the deflated data is damaged");
    }
    *got = static_cast<size_t>(stream_.next_out - buffer);
    return true;
  }
  void Close() override {
    if (open_) inflateEnd(&stream_);
    open_ = false;
    compressed_->Close();
  }

 private:
  std::unique_ptr<ByteSource> compressed_;
  z_stream stream_{};
  bool open_ = false;
  bool finished_ = false;
  uint8_t input_[1 << 16];
};

class Memory final : public ByteSource {
 public:
  explicit Memory(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool Open() override {
    at_ = 0;
    return true;
  }
  bool Read(uint8_t* buffer, size_t size, size_t* got) override {
    *got = std::min(size, bytes_.size() - at_);
    // An empty vector may have a null data(), which memcpy must not be given.
    if (*got) memcpy(buffer, bytes_.data() + at_, *got);
    at_ += *got;
    return true;
  }
  void Close() override {}

 private:
  std::vector<uint8_t> bytes_;
  size_t at_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> FileSource(const std::string& path,
                                       std::optional<FileId> expected) {
  return std::make_unique<File>(path, expected, 0, 0, false);
}
std::unique_ptr<ByteSource> SliceSource(const std::string& path,
                                        uint64_t offset, uint64_t length) {
  return std::make_unique<File>(path, std::nullopt, offset, length, true);
}
std::unique_ptr<ByteSource> InflateSource(
    std::unique_ptr<ByteSource> compressed) {
  return std::make_unique<Inflater>(std::move(compressed));
}
std::unique_ptr<ByteSource> MemorySource(std::vector<uint8_t> bytes) {
  return std::make_unique<Memory>(std::move(bytes));
}

}  // namespace pack
