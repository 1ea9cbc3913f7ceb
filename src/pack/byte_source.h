// Where an entry's bytes come from: a file, a slice of an existing archive
// (copied as it is or inflated), or memory. The builder reads every entry
// twice (once to choose the method, once to write it), so a source can be
// opened again from its start.
#ifndef VORDEX_PACK_BYTE_SOURCE_H_
#define VORDEX_PACK_BYTE_SOURCE_H_

#include <stddef.h>
#include <stdint.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pack/pack_os.h"

namespace pack {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // (Re)starts at the first byte. False with error() when that fails.
  [[nodiscard]] virtual bool Open() = 0;
  // Fills up to `size` bytes into `buffer` and sets `*got`; 0 at the end.
  // False with error() on a read failure or damaged data.
  [[nodiscard]] virtual bool Read(uint8_t* buffer, size_t size,
                                  size_t* got) = 0;
  virtual void Close() = 0;
  const std::string& error() const { return error_; }

 protected:
  bool Fail(const std::string& message) {
    error_ = message;
    return false;
  }
  std::string error_;
};

// A regular file; with `expected`, only the very file that was listed (a
// file put in its place since is refused).
std::unique_ptr<ByteSource> FileSource(
    const std::string& path, std::optional<FileId> expected = std::nullopt);
// `length` bytes of `path` from `offset` on; a file that ends early is damaged.
std::unique_ptr<ByteSource> SliceSource(const std::string& path,
                                        uint64_t offset, uint64_t length);
// The raw deflate stream in `compressed`, inflated; it must end exactly with
// the stream.
std::unique_ptr<ByteSource> InflateSource(
    std::unique_ptr<ByteSource> compressed);
std::unique_ptr<ByteSource> MemorySource(std::vector<uint8_t> bytes);

}  // namespace pack

#endif  // VORDEX_PACK_BYTE_SOURCE_H_
