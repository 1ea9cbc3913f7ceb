// Writes a self-extracting file from the entries of other archives (plain
// ZIPs or self-extracting files), compressed data untouched, under new names:
// all entries of all archives in turn, again and again, until the copies or
// the bytes asked for are reached. With more than one distinct entry no two
// consecutive entries are the same, as in a real archive.
//   repeat_entries STUB OUTPUT (--copies N | --bytes N) ARCHIVE...
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "little_endian.h"

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Entry {
  std::string local;         // the local header's 26 bytes after the signature
  std::string central;       // the central header's first 28 bytes
  std::string central_tail;  // its 8 bytes of attributes after the lengths
  std::string name;
  std::string data;
  uint32_t size;
};

void ReadEntries(const std::string& zip, std::vector<Entry>* entries) {
  const size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) {
    fprintf(stderr, "no end record\n");
    exit(1);
  }
  const uint32_t count = U16(zip, end + 10);
  size_t at = U32(zip, end + 16);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t name_length = U16(zip, at + 28);
    const uint32_t extra_length = U16(zip, at + 30);
    const uint32_t comment_length = U16(zip, at + 32);
    const size_t local = U32(zip, at + 42);
    const uint32_t packed = U32(zip, at + 20);
    const size_t data =
        local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
    entries->push_back({zip.substr(local + 4, 26), zip.substr(at, 28),
                        zip.substr(at + 34, 8),
                        zip.substr(at + 46, name_length),
                        zip.substr(data, packed), U32(zip, at + 24)});
    at += 46 + name_length + extra_length + comment_length;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 ||
      (strcmp(argv[3], "--copies") != 0 && strcmp(argv[3], "--bytes") != 0)) {
    fprintf(stderr,
            "usage: %s STUB OUTPUT (--copies N | --bytes N) ARCHIVE...\n",
            argv[0]);
    return 2;
  }
  const bool by_copies = strcmp(argv[3], "--copies") == 0;
  const uint64_t limit = strtoull(argv[4], nullptr, 10);
  std::vector<Entry> entries;
  for (int i = 5; i < argc; ++i) ReadEntries(ReadAll(argv[i]), &entries);
  if (entries.empty()) return 1;

  std::string out = ReadAll(argv[1]), directory;
  const std::string local_signature("PK\x03\x04", 4);
  uint32_t count = 0;
  uint64_t bytes = 0;
  for (uint64_t copy = 0; by_copies ? copy < limit : bytes < limit; ++copy) {
    for (const Entry& e : entries) {
      if (count == 65535 || (!by_copies && bytes >= limit)) break;
      const std::string name = std::to_string(copy) + "/" + e.name;
      const uint32_t offset = static_cast<uint32_t>(out.size());
      out += local_signature;
      out += e.local.substr(0, 22);
      Put16(&out, static_cast<uint32_t>(name.size()));
      Put16(&out, 0);
      out += name;
      out += e.data;
      directory += e.central;
      Put16(&directory, static_cast<uint32_t>(name.size()));
      Put16(&directory, 0);
      Put16(&directory, 0);
      directory += e.central_tail;
      Put32(&directory, offset);
      directory += name;
      ++count;
      bytes += e.size;
    }
    if (count == 65535) break;
  }
  const uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  out += std::string("PK\x05\x06\0\0\0\0", 8);
  Put16(&out, count);
  Put16(&out, count);
  Put32(&out, static_cast<uint32_t>(directory.size()));
  Put32(&out, directory_offset);
  Put16(&out, 0);
  std::ofstream(argv[2], std::ios::binary)
      .write(out.data(), static_cast<std::streamsize>(out.size()));
  return 0;
}
