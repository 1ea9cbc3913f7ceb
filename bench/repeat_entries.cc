// Writes a self-extracting file whose entries are those of a plain ZIP, each
// copied N times under new names, compressed data untouched: a large archive
// of real-world shrunk and imploded streams.
//   repeat_entries STUB ZIP COPIES OUTPUT
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "cannot read %s\n", path);
    exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

uint32_t U16(const std::string& s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | U16(s, at + 2) << 16; }
void Put16(std::string* s, uint32_t v) {
  s->push_back(static_cast<char>(v));
  s->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s STUB ZIP COPIES OUTPUT\n", argv[0]);
    return 2;
  }
  std::string stub = ReadAll(argv[1]);
  std::string zip = ReadAll(argv[2]);
  int copies = atoi(argv[3]);
  size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return 1;
  uint32_t count = U16(zip, end + 10);
  size_t central = U32(zip, end + 16);

  std::string out = stub, directory;
  uint32_t entries = 0;
  for (int copy = 0; copy < copies; ++copy) {
    size_t at = central;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t name_length = U16(zip, at + 28);
      uint32_t extra_length = U16(zip, at + 30);
      uint32_t comment_length = U16(zip, at + 32);
      std::string name = std::to_string(copy) + "/" + zip.substr(at + 46, name_length);
      size_t local = U32(zip, at + 42);
      uint32_t packed = U32(zip, at + 20);
      size_t data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);

      uint32_t offset = static_cast<uint32_t>(out.size());
      out += zip.substr(local, 26);
      Put16(&out, static_cast<uint32_t>(name.size()));
      Put16(&out, 0);
      out += name;
      out += zip.substr(data, packed);

      directory += zip.substr(at, 28);
      Put16(&directory, static_cast<uint32_t>(name.size()));
      Put16(&directory, 0);
      Put16(&directory, 0);
      directory += zip.substr(at + 34, 8);
      Put32(&directory, offset);
      directory += name;
      at += 46 + name_length + extra_length + comment_length;
      ++entries;
    }
  }
  if (entries > 65535) {
    fprintf(stderr, "too many entries\n");
    return 1;
  }
  uint32_t directory_offset = static_cast<uint32_t>(out.size());
  out += directory;
  out += std::string("PK\x05\x06\0\0\0\0", 8);
  Put16(&out, entries);
  Put16(&out, entries);
  Put32(&out, static_cast<uint32_t>(directory.size()));
  Put32(&out, directory_offset);
  Put16(&out, 0);
  std::ofstream(argv[4], std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
  return 0;
}
