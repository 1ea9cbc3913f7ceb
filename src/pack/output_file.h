// The output is written to a temporary file beside its final name and renamed
// over it only when everything succeeded, so a failure or an interrupt never
// leaves a half-written self-extracting file behind, and an existing output
// stays as it was until the new one is complete.
#ifndef VORDEX_PACK_OUTPUT_FILE_H_
#define VORDEX_PACK_OUTPUT_FILE_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace pack {

class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes the temporary file unless Commit succeeded.
  ~OutputFile();

  // Creates the temporary file in the folder of `final_path`, with `mode` as
  // its permission bits. False with error() when the folder cannot take a
  // new file.
  [[nodiscard]] bool Create(const std::string& final_path, uint32_t mode);
  [[nodiscard]] bool Write(const void* data, size_t size);
  // Flushes to the disk, closes and renames the file to the final path.
  [[nodiscard]] bool Commit();
  // Removes the temporary file now.
  void Discard();

  const std::string& temporary_path() const { return temporary_path_; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what);

  int fd_ = -1;
  std::string final_path_;
  std::string temporary_path_;
  std::string error_;
  bool committed_ = false;
};

// Removes the temporary file of the output being written, if any; safe to
// call from a signal handler.
void RemovePendingOutput();

}  // namespace pack

#endif  // VORDEX_PACK_OUTPUT_FILE_H_
