// The builder's command line.
#ifndef VORDEX_PACK_OPTIONS_H_
#define VORDEX_PACK_OPTIONS_H_

#include <string>
#include <vector>

#include "compress/implode_levels.h"
#include "pack/pack_entry.h"

namespace pack {

// The system whose stub goes in front: the self-extracting file runs there.
enum class Target { kLinux, kWindows };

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
  Target target = Target::kLinux;
  bool has_target = false;
  bool quiet = false;
  bool help = false;
  bool version = false;
  int level = compress::kDefaultLevel;
  int threads = 0;  // 0: one per processor
  std::vector<std::string> inputs;
};

// Reads argv[1..]. False with `error` for a bad command line; -h and
// --version succeed without the other requirements.
[[nodiscard]] bool ParseOptions(int argc, const char* const* argv,
                                Options* options, std::string* error);

// The -h text.
const char* UsageText();

}  // namespace pack

#endif  // VORDEX_PACK_OPTIONS_H_
