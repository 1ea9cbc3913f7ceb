// vordex-pack: writes a self-extracting file, the stub followed by a ZIP
// archive of the given files (or of another archive's entries), packed with
// our own shrink and implode encoders.
//
// Exit status: 0 written; 1 an error (memory running out included),
// nothing written; 2 a wrong command line; 3 written, but inputs were passed
// over (each named on standard error).
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "pack/byte_source.h"
#include "pack/embedded_stub.h"
#include "pack/from_archive.h"
#include "pack/options.h"
#include "pack/output_file.h"
#include "pack/pack_all.h"
#include "pack/pack_items.h"
#include "pack/pack_os.h"
#include "pack/progress.h"
#include "pack/shown.h"
#include "pack/zip_writer.h"
#include "zip/crc32.h"
#include "zip/zip_format.h"

namespace pack {
namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSkipped = 3;
constexpr uint8_t kConfirmByte = 0x13;
// Stubs and comment files are small; anything larger is a wrong argument.
constexpr size_t kMaxSmallFile = 64u << 20;

int Fail(const std::string& message) {
  fprintf(stderr, "vordex-pack: %s\n", message.c_str());
  return kExitError;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes,
                   std::string* error) {
  std::unique_ptr<ByteSource> source = FileSource(path);
  if (!source->Open()) return (*error = source->error(), false);
  uint8_t block[1 << 16];
  for (;;) {
    size_t n;
    if (!source->Read(block, sizeof(block), &n))
      return (*error = source->error(), false);
    if (n == 0) break;
    bytes->insert(bytes->end(), block, block + n);
    if (bytes->size() > kMaxSmallFile)
      return (*error = Shown(path) + " is too large", false);
  }
  return true;
}

// The program in front of the archive: the one built in for the target, or
// --stub's file.
bool LoadStub(const Options& options, std::vector<uint8_t>* stub,
              std::string* error) {
  if (options.stub.empty() && options.target == Target::kWindows) {
    if (kEmbeddedWindowsStubSize == 0) {
      *error =
          "--target windows: this vordex-pack was built without the Windows "
          "stub (build it with the mingw-w64 cross compiler installed, or "
          "-DVORDEX_WINDOWS=ON to require it)";
      return false;
    }
    stub->assign(kEmbeddedWindowsStub,
                 kEmbeddedWindowsStub + kEmbeddedWindowsStubSize);
    return true;
  }
  if (options.stub.empty()) {
    stub->assign(kEmbeddedStub, kEmbeddedStub + kEmbeddedStubSize);
    return true;
  }
  if (!ReadWholeFile(options.stub, stub, error)) return false;
  if (stub->empty())
    return (*error = Shown(options.stub) + " is empty; a stub is a program",
            false);
  return true;
}

// The comment becomes part of the end record, which the stub finds as the
// last end-record signature in the file: a signature inside the comment would
// be taken for the record itself.
bool CheckComment(const std::vector<uint8_t>& comment, std::string* error) {
  if (comment.size() > kMaxCommentSize) {
    return (*error = "the comment is longer than 65,535 bytes", false);
  }
  uint32_t signature =
      zip::Signature(zip::SignatureKind::kEndRecord, zip::kSignatureMask);
  for (size_t i = 0; i + zip::kSignatureSize <= comment.size(); ++i) {
    if (memcmp(&comment[i], &signature, zip::kSignatureSize) == 0) {
      return (*error =
                  "the comment holds the bytes of a ZIP end record (PK 05 06), "
                  "which would hide the real one",
              false);
    }
  }
  return true;
}

// -c or --comment-file replace the comment of a --from archive; --confirm
// adds the byte that makes the stub ask before extracting.
bool MakeComment(const Options& options, std::vector<uint8_t>* comment,
                 std::string* error) {
  if (options.has_comment) {
    comment->assign(options.comment.begin(), options.comment.end());
  } else if (!options.comment_file.empty()) {
    comment->clear();
    if (!ReadWholeFile(options.comment_file, comment, error)) return false;
  }
  if (options.confirm && std::find(comment->begin(), comment->end(),
                                   kConfirmByte) == comment->end()) {
    comment->push_back(kConfirmByte);
  }
  return CheckComment(*comment, error);
}

// What is known of the output before anything is written.
struct OutputPlan {
  OutputSeen seen;
  uint32_t mode = 0;  // of the new file
};

bool HasProgramInFront(const std::string& path) {
  std::vector<uint8_t> head(4);
  std::unique_ptr<ByteSource> source = FileSource(path);
  size_t got = 0;
  if (!source->Open() || !source->Read(head.data(), head.size(), &got) ||
      got < 2) {
    return false;
  }
  return !(head[0] == 'P' && head[1] == 'K');
}

// An earlier self-extracting file: a program with an archive behind it.
bool IsSelfExtractor(const std::string& path) {
  if (!HasProgramInFront(path)) return false;
  std::vector<ArchiveEntry> entries;
  std::vector<uint8_t> comment;
  std::string error;
  return ReadArchive(path, &entries, &comment, &error);
}

// Only a regular file is ever replaced, and the new one keeps its
// permission bits; a new output is executable for whoever may read it.
bool PlanOutput(const Options& options, OutputPlan* plan, std::string* error) {
  const std::string shown = Shown(options.output);
  FileInfo info;
  std::string reason;
  if (!Inspect(options.output, false, &info, &reason))
    return (*error = "cannot write " + shown + ": " + reason, false);
  switch (info.kind) {
    case FileKind::kMissing: {
      uint32_t mode = DefaultFileMode();
      plan->mode = mode | (mode & 0444) >> 2;
      return true;
    }
    case FileKind::kRegular:
      plan->mode = info.mode & 07777;
      plan->seen.id = info.id;
      plan->seen.is_self_extractor =
          options.recurse && IsSelfExtractor(options.output);
      return true;
    case FileKind::kFolder:
      return (*error = "cannot write " + shown + ": it is a folder", false);
    case FileKind::kLink:
      *error = "cannot write " + shown +
               ": it is a symbolic link, and only a regular file is replaced";
      return false;
    default:
      *error = "cannot write " + shown +
               ": it is not a regular file, and only a regular file is "
               "replaced";
      return false;
  }
}

// A file the run reads must not be the output it replaces.
bool CheckNotOutput(const OutputPlan& plan, const std::string& path,
                    const char* role, std::string* error) {
  if (!plan.seen.id || path.empty()) return true;
  FileInfo info;
  std::string reason;
  if (Inspect(path, true, &info, &reason) && info.kind == FileKind::kRegular &&
      info.id == *plan.seen.id) {
    *error = Shown(path) + " is " + role + " and the output; it would be lost";
    return false;
  }
  return true;
}

struct Written {
  PackTotals totals;
  uint64_t file_size = 0;
};

// The stub, every item and the comment into a temporary file, renamed to
// the output only when all of it is written.
bool WriteOutput(const Options& options, const OutputPlan& plan,
                 const std::vector<uint8_t>& stub, std::vector<PackItem>& items,
                 const std::vector<uint8_t>& comment, Written* written,
                 std::string* error) {
  OutputFile output;
  if (!output.Create(options.output, plan.mode))
    return (*error = output.error(), false);
  ArchiveWriter writer(&output);
  if (!writer.WritePrefix(stub.data(), stub.size()))
    return (*error = writer.error(), false);
  PackSettings settings;
  settings.method = options.method;
  settings.level = options.level;
  uint64_t total = 0;
  for (const PackItem& item : items) total += item.size_hint;
  Progress progress(options.quiet, total);
  int threads = options.threads > 0 ? options.threads : DefaultThreadCount();
  if (!PackAll(items, settings, threads, writer, progress, &written->totals,
               error)) {
    return false;
  }
  progress.End();
  if (!writer.Finish(comment)) return (*error = writer.error(), false);
  if (!output.Commit()) return (*error = output.error(), false);
  written->file_size = writer.position();
  return true;
}

void PrintSummary(const Options& options, size_t entries, size_t skipped,
                  const Written& written) {
  std::string passed_over =
      skipped == 0 ? std::string()
                   : "; " + std::to_string(skipped) +
                         (skipped == 1 ? " input" : " inputs") + " skipped";
  printf(
      "vordex-pack: %s: %zu %s, %llu bytes packed into %llu (%s), %llu bytes "
      "with the stub%s\n",
      Shown(options.output).c_str(), entries,
      entries == 1 ? "entry" : "entries",
      static_cast<unsigned long long>(written.totals.uncompressed),
      static_cast<unsigned long long>(written.totals.packed),
      Percent(written.totals.packed, written.totals.uncompressed).c_str(),
      static_cast<unsigned long long>(written.file_size), passed_over.c_str());
}

void Tell(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    fprintf(stderr, "vordex-pack: %s\n", line.c_str());
}

int Run(int argc, char** argv) {
  // From here on, whatever ends the process takes the temporary file along.
  OnTerminatingSignals(RemovePendingOutput);
  zip::BuildCrcTable();
  Options options;
  std::string error;
  if (!ParseOptions(argc, argv, &options, &error)) {
    fprintf(stderr,
            "vordex-pack: %s\nTry 'vordex-pack --help' for more "
            "information.\n",
            error.c_str());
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

  // Everything that can be refused is refused before the output is created.
  OutputPlan plan;
  if (!PlanOutput(options, &plan, &error)) return Fail(error);
  if (!CheckNotOutput(plan, options.stub, "the stub", &error) ||
      !CheckNotOutput(plan, options.comment_file, "the comment file", &error) ||
      !CheckNotOutput(plan, options.from_archive, "the archive of --from",
                      &error)) {
    return Fail(error);
  }
  std::vector<uint8_t> stub;
  if (!LoadStub(options, &stub, &error)) return Fail(error);
  std::vector<PackItem> items;
  std::vector<uint8_t> comment;
  Notices notices;
  if (!options.from_archive.empty() &&
      !ItemsFromArchive(options, &items, &comment, &notices, &error)) {
    return Fail(error);
  }
  bool files_read =
      ItemsFromFiles(options, plan.seen, &items, &notices, &error);
  Tell(notices.skipped);
  if (!files_read) return Fail(error);
  if (!options.quiet) Tell(notices.cleaned);
  if (items.empty()) return Fail("nothing to pack: no file was found to store");
  if (!CheckItems(items, &error)) return Fail(error);
  if (!MakeComment(options, &comment, &error)) return Fail(error);

  Written written;
  if (!WriteOutput(options, plan, stub, items, comment, &written, &error))
    return Fail(error);
  if (!options.quiet)
    PrintSummary(options, items.size(), notices.skipped.size(), written);
  return notices.skipped.empty() ? 0 : kExitSkipped;
}

}  // namespace
}  // namespace pack

int main(int argc, char** argv) {
  // Caught here, memory running out anywhere unwinds the run as any error
  // does: the temporary output goes, and an old output stays as it was. The
  // message is written without taking memory.
  try {
    return pack::Run(argc, argv);
  } catch (const std::bad_alloc&) {
    fputs("vordex-pack: out of memory\n", stderr);
  } catch (const std::exception& failure) {
    fprintf(stderr, "vordex-pack: %s\n", failure.what());
  }
  return pack::kExitError;
}
