// The builder's command line.
#ifndef VORDEX_PACK_OPTIONS_H_
#define VORDEX_PACK_OPTIONS_H_

#include <string>
#include <vector>

#include "pack/pack_entry.h"

namespace pack {

struct Options {
  std::string output;
  Method method = Method::kBest;
  bool recurse = false;
  bool junk_paths = false;
  bool has_comment = false;
  std::string comment;
  std::string comment_file;
  bool confirm = false;
  std::string from_archive;
  std::string stub;
  bool quiet = false;
  bool help = false;
  bool version = false;
  int level = 6;
  int threads = 0;  // 0: one per processor
  std::vector<std::string> inputs;
};

// Reads argv[1..]. False with `error` for a bad command line; -h and
// --version succeed without the other requirements.
[[nodiscard]] bool ParseOptions(int argc, const char* const* argv, Options* options,
                                std::string* error);

// The -h text.
const char* UsageText();

// The match finder and parser effort of a level from 1 to 9.
ImplodeEffort EffortForLevel(int level);

// The effort for an entry of about `size` bytes at `level`: from the default
// level on, entries up to kSmallEntry bytes get at least the effort of
// level 8, which costs them little time and pays most where the trees are a
// large share of the output.
inline constexpr uint64_t kSmallEntry = 256 << 10;
ImplodeEffort EffortForEntry(int level, uint64_t size);

}  // namespace pack

#endif  // VORDEX_PACK_OPTIONS_H_
