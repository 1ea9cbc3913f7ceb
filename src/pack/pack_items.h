// What goes into the archive, gathered before anything is written: the
// entries of an existing archive (--from) and the input files, each as a
// PackItem with its header and its source, and checked together.
#ifndef VORDEX_PACK_PACK_ITEMS_H_
#define VORDEX_PACK_PACK_ITEMS_H_

#include <stdint.h>

#include <string>
#include <vector>

#include "pack/inputs.h"
#include "pack/options.h"
#include "pack/pack_entry.h"

namespace pack {

// What the run tells the user besides errors, each a line without the
// program's name.
struct Notices {
  std::vector<std::string> skipped;  // inputs passed over, with the reason
  std::vector<std::string> cleaned;  // names stored other than given
};

// The entries of options.from_archive, each decoded and checked first, to be
// copied as they are (stored, shrunk, imploded) or packed again (deflated),
// and the archive's comment.
[[nodiscard]] bool ItemsFromArchive(const Options& options,
                                    std::vector<PackItem>* items,
                                    std::vector<uint8_t>* comment,
                                    Notices* notices, std::string* error);

// The input files named by options.inputs, walked into with -r.
[[nodiscard]] bool ItemsFromFiles(const Options& options,
                                  const OutputSeen& output,
                                  std::vector<PackItem>* items,
                                  Notices* notices, std::string* error);

// The format's limit on entries, and no name stored twice.
[[nodiscard]] bool CheckItems(const std::vector<PackItem>& items,
                              std::string* error);

}  // namespace pack

#endif  // VORDEX_PACK_PACK_ITEMS_H_
