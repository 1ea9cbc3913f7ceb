// vordex-pack: writes a self-extracting file, the stub followed by a ZIP
// archive of the given files (or of another archive's entries), packed with
// our own shrink and implode encoders.
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "archive/entry_record.h"
#include "extract/crc32.h"
#include "pack/byte_source.h"
#include "pack/embedded_stub.h"
#include "pack/from_archive.h"
#include "pack/inputs.h"
#include "pack/options.h"
#include "pack/output_file.h"
#include "pack/pack_all.h"
#include "pack/pack_entry.h"
#include "pack/progress.h"
#include "pack/zip_writer.h"
#include "platform/platform.h"

namespace pack {
namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr uint8_t kConfirmByte = 0x13;

int Fail(const std::string& message) {
  fprintf(stderr, "vordex-pack: %s\n", message.c_str());
  return kExitError;
}

void OnSignal(int number) {
  RemovePendingOutput();
  signal(number, SIG_DFL);
  raise(number);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::unique_ptr<ByteSource> source = FileSource(path);
  if (!source->Open()) return (*error = source->error(), false);
  uint8_t block[1 << 16];
  for (;;) {
    size_t n;
    if (!source->Read(block, sizeof(block), &n)) return (*error = source->error(), false);
    if (n == 0) break;
    bytes->insert(bytes->end(), block, block + n);
    if (bytes->size() > (64u << 20)) return (*error = path + " is too large", false);
  }
  return true;
}

// The comment becomes part of the end record, which the stub finds as the
// last end-record signature in the file: a signature inside the comment would
// be taken for the record itself.
bool CheckComment(const std::vector<uint8_t>& comment, std::string* error) {
  if (comment.size() > kMaxCommentSize) {
    return (*error = "the comment is longer than 65,535 bytes", false);
  }
  static const uint8_t kSignature[4] = {0x50, 0x4B, 0x05, 0x06};
  for (size_t i = 0; i + 4 <= comment.size(); ++i) {
    if (memcmp(&comment[i], kSignature, 4) == 0) {
      return (*error = "the comment holds the bytes of a ZIP end record (PK 05 06), "
                       "which would hide the real one", false);
    }
  }
  return true;
}

int Run(int argc, char** argv) {
  extract::BuildCrcTable();
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "vordex-pack: %s\n%s", error.c_str(), UsageText());
    return kExitUsage;
  }
  if (options.help) {
    fputs(UsageText(), stdout);
    return 0;
  }
  if (options.version) {
    puts("vordex-pack 1.0.0");
    return 0;
  }
  std::error_code ec;
  if (std::filesystem::is_directory(options.output, ec)) {
    return Fail("cannot write " + options.output + ": it is a folder");
  }

  std::vector<uint8_t> stub;
  if (!options.stub.empty()) {
    if (!ReadWholeFile(options.stub, &stub, &error)) return Fail(error);
    if (stub.empty()) return Fail(options.stub + " is empty; a stub is a program");
  } else {
    stub.assign(kEmbeddedStub, kEmbeddedStub + kEmbeddedStubSize);
  }

  // Everything that can be refused is refused before the output is created.
  std::vector<PackItem> items;
  std::vector<uint8_t> comment;
  if (!options.from_archive.empty()) {
    std::vector<ArchiveEntry> entries;
    std::vector<uint8_t> archive_comment;
    if (!ReadArchive(options.from_archive, &entries, &archive_comment, &error)) return Fail(error);
    comment = archive_comment;
    for (const ArchiveEntry& entry : entries) {
      PackItem item;
      item.origin = options.from_archive + ": " + entry.name;
      item.header.name = StoredName(entry.name, options.junk_paths);
      if (item.header.name.empty()) return Fail(item.origin + ": leaves no name to store");
      item.header.version_made_by = entry.version_made_by;
      item.header.mod_time = entry.mod_time;
      item.header.mod_date = entry.mod_date;
      item.header.external_attributes = entry.external_attributes;
      item.header.flags = entry.flags & 0x0800;
      item.size_hint = entry.uncompressed_size;
      auto slice = SliceSource(options.from_archive, entry.data_offset, entry.compressed_size);
      if (entry.method == 8) {
        item.source = InflateSource(std::move(slice));
      } else {
        item.copy_as_is = true;
        item.check_crc = entry.method == archive::kMethodStored;
        item.source = std::move(slice);
        item.header.method = entry.method;
        if (entry.method == archive::kMethodImploded) item.header.flags |= entry.flags & 0x0006;
        item.header.crc32 = entry.crc32;
        item.header.compressed_size = entry.compressed_size;
        item.header.uncompressed_size = entry.uncompressed_size;
      }
      items.push_back(std::move(item));
    }
  }
  std::vector<InputFile> files;
  if (!CollectInputs(options.inputs, options.recurse, options.junk_paths, {options.output}, &files,
                     &error)) {
    return Fail(error);
  }
  for (const InputFile& file : files) {
    PackItem item;
    item.origin = file.path;
    item.header.name = file.stored_name;
    if (NeedsUtf8Flag(file.stored_name)) item.header.flags = 0x0800;
    if (file.stored_name != StoredName(file.path, false) && !options.junk_paths && !options.quiet) {
      fprintf(stderr, "vordex-pack: %s is stored as %s\n", file.path.c_str(), file.stored_name.c_str());
    }
    uint16_t attributes = 0;
    if (!platform::Os().FindFile(file.path.c_str(), &item.header.mod_date, &item.header.mod_time) ||
        !platform::Os().QueryAttributes(file.path.c_str(), &attributes)) {
      return Fail("cannot read " + file.path);
    }
    item.header.external_attributes = attributes & platform::kAttrReadOnly;
    item.size_hint = file.size;
    if (file.size > kMaxEntrySize) {
      return Fail(file.path + ": 4 GiB or more; the format has no room for it");
    }
    item.source = FileSource(file.path);
    items.push_back(std::move(item));
  }
  if (items.size() > kMaxEntries) {
    return Fail(std::to_string(items.size()) +
                " entries: more than 65,535, and the format has no room for them");
  }
  std::set<std::string> names;
  for (const PackItem& item : items) {
    if (!names.insert(item.header.name).second) {
      return Fail("two inputs would both be stored as " + item.header.name);
    }
  }

  if (options.has_comment) {
    comment.assign(options.comment.begin(), options.comment.end());
  } else if (!options.comment_file.empty()) {
    comment.clear();
    if (!ReadWholeFile(options.comment_file, &comment, &error)) return Fail(error);
  }
  if (options.confirm && std::find(comment.begin(), comment.end(), kConfirmByte) == comment.end()) {
    comment.push_back(kConfirmByte);
  }
  if (!CheckComment(comment, &error)) return Fail(error);

  OutputFile output;
  if (!output.Create(options.output)) return Fail(output.error());
  for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, OnSignal);

  ArchiveWriter writer(&output);
  if (!writer.WritePrefix(stub.data(), stub.size())) return Fail(writer.error());
  PackSettings settings;
  settings.method = options.method;
  settings.level = options.level;
  Progress progress(options.quiet);
  PackTotals totals;
  int threads = options.threads > 0 ? options.threads : DefaultThreadCount();
  if (!PackAll(items, settings, threads, writer, progress, &totals, &error)) return Fail(error);
  if (!writer.Finish(comment)) return Fail(writer.error());
  if (!output.Commit()) return Fail(output.error());
  if (!options.quiet) {
    printf("vordex-pack: %s: %zu %s, %llu bytes packed into %llu (%s), %llu bytes with the stub\n",
           options.output.c_str(), items.size(), items.size() == 1 ? "entry" : "entries",
           static_cast<unsigned long long>(totals.uncompressed),
           static_cast<unsigned long long>(totals.packed),
           Percent(totals.packed, totals.uncompressed).c_str(),
           static_cast<unsigned long long>(writer.position()));
  }
  return 0;
}

}  // namespace
}  // namespace pack

int main(int argc, char** argv) { return pack::Run(argc, argv); }
