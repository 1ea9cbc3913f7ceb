/*
 * Turns entries of an existing archive and files on disk into one form: a PackItem with its header
 * filled in and a source for its data. ItemsFromArchive and ItemsFromFiles append to the list they
 * are given and note changed names; CheckItems then needs the complete list, since a clash can lie
 * between an entry and a file. A failure sets the error text and returns false, and items appended
 * before it stay in the list.
 */
#include "pack/pack_items.h"

#include <stdio.h>

#include <set>

#include "pack/check_entry.h"
#include "pack/from_archive.h"
#include "pack/inputs.h"
#include "pack/shown.h"
#include "platform/posix_platform.h"
#include "zip/zip_format.h"

namespace pack {
namespace {

// Returns false so that a caller can set the error and fail in one return statement.
bool Refuse(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// A path whose stored name had a leading '/' or a ".." level taken away:
// the name no longer says where the file came from.
bool LeavesItsFolder(const std::string& path) {
  if (!path.empty() && path[0] == '/') return true;
  // Compares whole levels: "a/../b" gives "a", then "..", and is true, while "a..b" is a single
  // level and is false. After a trailing slash `at` equals the size, which find and compare both
  // accept.
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    if (path.compare(at, slash - at, "..") == 0 && slash - at == 2) return true;
    at = slash + 1;
  }
  return false;
}

// An entry of another archive: its stored fields carried over, its data
// copied or inflated for packing again.
PackItem ItemFromEntry(const std::string& path, const ArchiveEntry& entry) {
  const zip::EntryRecord& record = entry.record;
  PackItem item;
  item.origin = Shown(path) + ": " + Shown(entry.name);
  item.header.version_made_by = record.versionMadeBy;
  item.header.mod_time = record.modTime;
  item.header.mod_date = record.modDate;
  item.header.external_attributes = record.externalAttributes;
  // The other flags describe how the old archive held the data; an imploded entry gets back the
  // two it needs below.
  item.header.flags = record.flags & zip::kFlagUtf8Name;
  item.size_hint = record.uncompressedSize;
  auto slice = SliceSource(path, entry.data_offset, record.compressedSize);
  // Packed anew, so the old method, CRC and sizes stay out of the header.
  if (record.method == zip::kMethodDeflated) {
    item.source = InflateSource(std::move(slice));
    return item;
  }
  item.copy_as_is = true;
  // The recorded CRC covers the unpacked contents, so copied bytes can be compared with it only
  // where they are those contents, as in a stored entry.
  item.check_crc = record.method == zip::kMethodStored;
  item.source = std::move(slice);
  item.header.method = record.method;
  // The imploded data does not itself say which dictionary size and how many trees it uses; a
  // decoder learns both from these flags.
  if (record.method == zip::kMethodImploded) {
    item.header.flags |=
        record.flags & (zip::kFlagEightKDictionary | zip::kFlagLiteralTree);
  }
  item.header.crc32 = record.crc32;
  item.header.compressed_size = record.compressedSize;
  item.header.uncompressed_size = record.uncompressedSize;
  return item;
}

}  // namespace

bool ItemsFromArchive(const Options& options, std::vector<PackItem>* items,
                      std::vector<uint8_t>* comment, Notices* notices,
                      std::string* error) {
  std::vector<ArchiveEntry> entries;
  if (!ReadArchive(options.from_archive, &entries, comment, error))
    return false;
  for (const ArchiveEntry& entry : entries) {
    if (!CheckEntryData(options.from_archive, entry, error)) return false;
    PackItem item = ItemFromEntry(options.from_archive, entry);
    item.header.name = StoredName(entry.name, options.junk_paths);
    if (item.header.name.empty())
      return Refuse(error, item.origin + ": leaves no name to store");
    // Dropping folders is what junk_paths asks for, so a changed name earns a notice only without
    // it.
    if (!options.junk_paths && item.header.name != entry.name) {
      notices->cleaned.push_back(item.origin + " is stored as " +
                                 Shown(item.header.name));
    }
    items->push_back(std::move(item));
  }
  return true;
}

bool ItemsFromFiles(const Options& options, const OutputSeen& output,
                    std::vector<PackItem>* items, Notices* notices,
                    std::string* error) {
  Collected collected;
  if (!CollectInputs(options.inputs, options.recurse, options.junk_paths,
                     output, &collected, error)) {
    return false;
  }
  // Replaces the list instead of adding to it; ItemsFromArchive fills only `cleaned`, so none of
  // its notices are lost.
  notices->skipped = collected.skipped;
  for (const InputFile& file : collected.files) {
    PackItem item;
    item.origin = Shown(file.path);
    item.header.name = file.stored_name;
    if (NeedsUtf8Flag(file.stored_name)) item.header.flags = zip::kFlagUtf8Name;
    if (!options.junk_paths && LeavesItsFolder(file.path)) {
      notices->cleaned.push_back(Shown(file.path) + " is stored as " +
                                 Shown(file.stored_name));
    }
    platform::ToFatDateTime(file.info.modified, &item.header.mod_date,
                            &item.header.mod_time);
    // Made on Unix: the mode in the upper half, as the common zip programs
    // write it, and the DOS read-only bit for readers that know only that.
    // For Windows the entry is one of the stub's own system, whose
    // attribute word the stub sets on the file: the archive bit, and
    // read-only where nobody may write.
    uint32_t mode = file.info.mode & 0xFFFF;
    // 0644 & 0222 is 0200, so someone may write; 0444 & 0222 is 0 and sets the bit.
    uint32_t read_only = (mode & 0222) == 0 ? zip::kDosReadOnly : 0u;
    if (options.target == Target::kWindows) {
      item.header.version_made_by =
          zip::VersionMadeBy(zip::kHostDos, zip::kVersionBase);
      item.header.external_attributes = zip::kDosArchive | read_only;
    } else {
      item.header.version_made_by =
          zip::VersionMadeBy(zip::kHostUnix, zip::kVersionBase);
      // The shift binds before the "or": a regular file with 0644 has mode 0x81A4 and gives
      // 0x81A40000.
      item.header.external_attributes = mode << zip::kUnixModeShift | read_only;
    }
    item.size_hint = file.info.size;
    if (file.info.size > kMaxEntrySize) {
      return Refuse(
          error,
          Shown(file.path) + ": 4 GiB or more; the format has no room for it");
    }
    item.source = FileSource(file.path, file.info.id);
    items->push_back(std::move(item));
  }
  return true;
}

bool CheckItems(const std::vector<PackItem>& items, std::string* error) {
  if (items.size() > kMaxEntries) {
    return Refuse(
        error,
        std::to_string(items.size()) +
            " entries: more than 65,535, and the format has no room for them");
  }
  std::set<std::string> names;
  for (const PackItem& item : items) {
    // Names are compared byte for byte, so "a" and "A" count as two. A name repeated within the
    // source archive is refused here too.
    if (!names.insert(item.header.name).second) {
      return Refuse(error, "two inputs would both be stored as " +
                               Shown(item.header.name));
    }
  }
  return true;
}

}  // namespace pack
