/*
 * Runs the decoders on in-memory data and records what they wrote, in which pieces, and which
 * reads they asked for. RunUnshrink and RunExplode build new guarded buffers, a new source and a
 * new sink for each call, then move the recordings into a Decoded, so no recording carries over to
 * the next run. The ZIP code, the two digests and the README table supply entries and the values
 * to check them against. An archive built by MakeZip can be saved and given to ExtractWith, to
 * compare with a program from outside.
 */
#include "test_support.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "decompress/explode.h"
#include "decompress/unshrink.h"

namespace decompress_test {

uint32_t MemorySource::Read(uint8_t* buffer, uint32_t count) {
  // Recorded before any shortening, so requests.size() - 1 below is this read's own number,
  // counted from 0.
  requests.push_back(count);
  uint32_t n =
      static_cast<uint32_t>(std::min<size_t>(count, data_.size() - position_));
  for (const auto& [read_number, limit] : short_reads) {
    if (read_number == requests.size() - 1 && n > limit) n = limit;
  }
  memcpy(buffer, data_.data() + position_, n);
  // A shortened read moves on only by what it delivered, so the next one continues at the
  // following byte and no data is lost.
  position_ += n;
  delivered.push_back(n);
  return n;
}

GuardedBuffers::GuardedBuffers(uint32_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages, since protection works by page. With 4,096-byte pages, a size of
  // 6,144 gives a body of 8,192 and an area of 16,384 with the guard page on each side.
  const size_t body = (size + page - 1) / page * page;
  area_size_ = body + 2 * page;
  auto make = [&](void** area) {
    *area = mmap(nullptr, area_size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS,
                 -1, 0);
    uint8_t* base = static_cast<uint8_t*>(*area);
    mprotect(base + page, body, PROT_READ | PROT_WRITE);
    // Only the end is flush with a guard page. In the example of 6,144 bytes the buffer starts
    // 2,048 bytes into the body, so an access shortly before its start would not fault.
    return base + page + body - size;  // ends at the upper guard page
  };
  buffers_.input = make(&input_area_);
  buffers_.window = make(&window_area_);
  buffers_.size = size;
}

// Unmapping needs the start of each area, not the pointers in buffers_, which lie further in;
// hence the separate area fields.
GuardedBuffers::~GuardedBuffers() {
  munmap(input_area_, area_size_);
  munmap(window_area_, area_size_);
}

// The width may be at most 32, the limit of the shift. On an empty writer, Put(0x141, 9) gives the
// bytes 0x41 and 0x01: the low eight bits fill the first byte and bit 8 becomes bit 0 of the
// second.
BitWriter& BitWriter::Put(uint32_t value, uint32_t width) {
  for (uint32_t i = 0; i < width; ++i) {
    // A new byte starts as zero, so zero bits need no write and the padding of the last byte is
    // there already when Finish copies it.
    if (bit_count_ % 8 == 0) bytes_.push_back(0);
    if ((value >> i) & 1) bytes_.back() |= uint8_t(1u << (bit_count_ % 8));
    ++bit_count_;
  }
  return *this;
}

Bytes BitWriter::Finish() const { return bytes_; }

Decoded RunUnshrink(const Bytes& data, uint32_t work_size, bool step_by_step) {
  GuardedBuffers buffers(work_size);
  MemorySource source(data);
  RecordingSink sink;
  const uint32_t size = static_cast<uint32_t>(data.size());
  decompress::UnshrinkResult result =
      step_by_step ? decompress::internal::UnshrinkStepByStep(
                         source, sink, buffers.buffers(), size)
                   : decompress::Unshrink(source, sink, buffers.buffers(), size,
                                          UINT32_MAX);
  // Must come before the sink's vectors are moved out and while the buffers still exist: the last
  // piece of output reaches the sink only here.
  decompress::FinishUnshrink();
  Decoded d;
  d.result = static_cast<int>(result);
  d.bytes = std::move(sink.bytes);
  d.pieces = std::move(sink.pieces);
  d.reads = std::move(source.requests);
  return d;
}

// Unlike unshrinking, this needs no finishing call, and the stated output size comes from the
// caller.
Decoded RunExplode(const Bytes& data, uint16_t flags, uint32_t uncompressed,
                   uint32_t work_size) {
  GuardedBuffers buffers(work_size);
  MemorySource source(data);
  RecordingSink sink;
  decompress::ExplodeResult result = decompress::ExplodeEntry(
      source, sink, buffers.buffers(), flags,
      static_cast<uint32_t>(data.size()), uncompressed);
  Decoded d;
  d.result = static_cast<int>(result);
  d.bytes = std::move(sink.bytes);
  d.pieces = std::move(sink.pieces);
  d.reads = std::move(source.requests);
  return d;
}

namespace {

// Little-endian; a position past the end reads as 0, so the signature checks in ReadZip fail there
// instead of reading outside the vector.
uint32_t Get16(const Bytes& b, size_t at) {
  return at + 2 <= b.size() ? b[at] | b[at + 1] << 8 : 0;
}
uint32_t Get32(const Bytes& b, size_t at) {
  return Get16(b, at) | Get16(b, at + 2) << 16;
}
void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

}  // namespace

std::vector<ZipMember> ReadZip(const std::string& path) {
  const Bytes zip = ReadFile(path);
  std::vector<ZipMember> members;
  // The end record takes 22 bytes without its comment, so the search starts 22 from the end and
  // goes backwards past any comment.
  size_t end = zip.size() >= 22 ? zip.size() - 22 : 0;
  while (end > 0 && Get32(zip, end) != 0x06054b50) --end;
  // Also catches files shorter than the record and files that could not be opened, which ReadFile
  // returns as empty: the result is then an empty list.
  if (Get32(zip, end) != 0x06054b50) return members;
  const uint32_t count = Get16(zip, end + 10);
  size_t at = Get32(zip, end + 16);
  for (uint32_t i = 0; i < count && Get32(zip, at) == 0x02014b50; ++i) {
    ZipMember m;
    m.flags = static_cast<uint16_t>(Get16(zip, at + 8));
    m.method = static_cast<uint16_t>(Get16(zip, at + 10));
    m.crc32 = Get32(zip, at + 16);
    const uint32_t compressed = Get32(zip, at + 20);
    m.uncompressed_size = Get32(zip, at + 24);
    const uint32_t name_length = Get16(zip, at + 28);
    const uint32_t extra_length = Get16(zip, at + 30);
    const uint32_t comment_length = Get16(zip, at + 32);
    const uint32_t local = Get32(zip, at + 42);
    m.name.assign(zip.begin() + at + 46, zip.begin() + at + 46 + name_length);
    // The local header has its own name and extra lengths, which can differ from the central ones,
    // so the data's start is worked out from it. With the header at 0, a 5-byte name and no extra
    // field, the data starts at 35.
    const size_t data =
        local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    // An entry whose data would run past the end of the file is still listed, with empty data.
    if (data + compressed <= zip.size()) {
      m.data.assign(zip.begin() + data, zip.begin() + data + compressed);
    }
    members.push_back(std::move(m));
    at += 46 + name_length + extra_length + comment_length;
  }
  return members;
}

// The CRC and the uncompressed size come from `content`, the compressed size from `data`; nothing
// here checks that one decodes to the other.
Bytes MakeZip(const std::string& name, uint16_t method, uint16_t flags,
              const Bytes& data, const Bytes& content) {
  const uint32_t crc = Crc32(content);
  Bytes zip;
  // Both headers share most fields in the same order, so one lambda writes both. Positions follow
  // from the order of the calls alone: moving one shifts every field after it.
  auto header = [&](bool central) {
    Put32(zip, central ? 0x02014b50 : 0x04034b50);
    if (central) Put16(zip, 0x000B);  // made by
    Put16(zip, 10);                   // needed
    Put16(zip, flags);
    Put16(zip, method);
    Put16(zip, 0);     // time
    Put16(zip, 0x21);  // date: 1980-01-01
    Put32(zip, crc);
    Put32(zip, static_cast<uint32_t>(data.size()));
    Put32(zip, static_cast<uint32_t>(content.size()));
    Put16(zip, static_cast<uint32_t>(name.size()));
    Put16(zip, 0);  // extra
    if (central) {
      Put16(zip, 0);  // comment
      Put16(zip, 0);  // disk
      Put16(zip, 0);  // internal attributes
      Put32(zip, 0);  // external attributes
      Put32(zip, 0);  // local header offset
    }
    zip.insert(zip.end(), name.begin(), name.end());
  };
  header(false);
  zip.insert(zip.end(), data.begin(), data.end());
  // Taken before the central header is added, as the end record needs its offset and size. A
  // 5-byte name and 100 bytes of data give offset 135 and size 51.
  const uint32_t central_start = static_cast<uint32_t>(zip.size());
  header(true);
  const uint32_t central_size =
      static_cast<uint32_t>(zip.size()) - central_start;
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, 1);
  Put16(zip, 1);
  Put32(zip, central_size);
  Put32(zip, central_start);
  Put16(zip, 0);
  return zip;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

uint32_t Crc32(const Bytes& data) {
  static uint32_t table[256];
  // Entry 1 is nonzero once the table is filled, so it serves as the mark; entry 0 stays 0 and
  // could not.
  if (table[1] == 0) {
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : data) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string Sha256Hex(const Bytes& data) {
  static const uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1,
      0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
      0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786,
      0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
      0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147,
      0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
      0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
      0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a,
      0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
      0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
  uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  Bytes m = data;
  const uint64_t bit_length = uint64_t{data.size()} * 8;
  // Padding leaves exactly 8 bytes of the last block for the length, which goes in high byte
  // first. 55 bytes of data fit in one block; 56 need a second, as the 0x80 byte already passes
  // position 56.
  m.push_back(0x80);
  while (m.size() % 64 != 56) m.push_back(0);
  for (int i = 7; i >= 0; --i) m.push_back(uint8_t(bit_length >> (8 * i)));
  auto rotate = [](uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (size_t block = 0; block < m.size(); block += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
      // The top byte is widened first because shifting it by 24 as an int could reach the sign
      // bit.
      w[i] = uint32_t{m[block + 4 * i]} << 24 | m[block + 4 * i + 1] << 16 |
             m[block + 4 * i + 2] << 8 | m[block + 4 * i + 3];
    }
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 =
          rotate(w[i - 15], 7) ^ rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 =
          rotate(w[i - 2], 17) ^ rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5],
             g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t s1 = rotate(e, 6) ^ rotate(e, 11) ^ rotate(e, 25);
      const uint32_t choice = (e & f) ^ (~e & g);
      const uint32_t t1 = hh + s1 + choice + k[i] + w[i];
      const uint32_t s0 = rotate(a, 2) ^ rotate(a, 13) ^ rotate(a, 22);
      const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
      const uint32_t t2 = s0 + majority;
      // The order matters: each variable takes its neighbour's value before that neighbour is
      // overwritten, and t1 and t2 were computed from the old values.
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
  }
  std::string hex;
  // Eight digits and the terminator. The zero-padded format keeps leading zeros, so the result is
  // always 64 digits long.
  char part[9];
  for (uint32_t word : h) {
    snprintf(part, sizeof part, "%08x", word);
    hex += part;
  }
  return hex;
}

static std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  const size_t last = s.find_last_not_of(" \t\r");
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// Each line is split at its bars. A row starts with one, so cells[0] is empty and the archive is
// cells[1]; headings and prose are skipped for lack of an archive name. A CRC or size that is not
// a number makes std::stoul throw.
std::vector<FixtureRow> ReadFixtureTable() {
  const Bytes readme = ReadFile(FixturePath("README.md"));
  std::istringstream lines(std::string(readme.begin(), readme.end()));
  std::vector<FixtureRow> rows;
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> cells;
    std::istringstream fields(line);
    std::string cell;
    while (std::getline(fields, cell, '|')) cells.push_back(Trim(cell));
    // | archive | entry | made by | needed | flags | method | CRC-32 |
    // compressed | size | SHA-256 prefix |
    const bool archive_row =
        cells.size() >= 11 && (cells[1].find(".zip") != std::string::npos ||
                               cells[1].find(".ZIP") != std::string::npos);
    if (!archive_row) continue;
    FixtureRow row;
    row.archive = cells[1];
    row.entry = cells[2];
    row.crc = static_cast<uint32_t>(std::stoul(cells[7], nullptr, 16));
    row.size = static_cast<uint32_t>(std::stoul(cells[9]));
    row.sha_prefix = cells[10];
    rows.push_back(row);
  }
  return rows;
}

std::vector<const IndependentDecoder*> InstalledIndependentDecoders() {
  // Static, because the returned pointers refer to these elements after the call.
  static const IndependentDecoder kDecoders[] = {{"unzip", "-p"},
                                                 {"7zz", "e -so"}};
  std::vector<const IndependentDecoder*> installed;
  for (const IndependentDecoder& decoder : kDecoders) {
    const std::string probe =
        std::string("command -v ") + decoder.program + " >/dev/null 2>&1";
    if (system(probe.c_str()) == 0) installed.push_back(&decoder);
  }
  return installed;
}

// The path is put in single quotes for the shell, so it may hold spaces but no single quote. When
// the program fails partway, *out keeps what had arrived and the result is false.
bool ExtractWith(const IndependentDecoder& decoder, const std::string& zip_path,
                 Bytes* out) {
  const std::string command = std::string(decoder.program) + " " +
                              decoder.extract_to_stdout + " '" + zip_path +
                              "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  out->clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    out->insert(out->end(), buffer, buffer + n);
  }
  // popen succeeds even if the shell cannot find the program; only the exit status shows that, or
  // an error during extraction.
  return pclose(pipe) == 0;
}

}  // namespace decompress_test
