#include "pack/options.h"

#include <string.h>

namespace pack {
namespace {

bool MethodNamed(const std::string& name, Method* method) {
  if (name == "best") *method = Method::kBest;
  else if (name == "implode") *method = Method::kImplode;
  else if (name == "shrink") *method = Method::kShrink;
  else if (name == "store") *method = Method::kStore;
  else return false;
  return true;
}

bool ThreadCount(const std::string& text, int* threads) {
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  int n = 0;
  for (char c : text) n = 10 * n + (c - '0');
  if (n < 1 || n > 256) return false;
  *threads = n;
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: vordex-pack -o OUTPUT [options] INPUT...\n"
         "       vordex-pack -o OUTPUT [options] --from ARCHIVE [INPUT...]\n"
         "\n"
         "Writes OUTPUT: the self-extracting stub followed by a ZIP archive of the\n"
         "INPUT files. Run OUTPUT to extract them (OUTPUT -h lists its options).\n"
         "\n"
         "  -o OUTPUT          the self-extracting file to write\n"
         "  -m METHOD          best (default), implode, shrink or store\n"
         "  -1 ... -9          effort of the implode search (default 6)\n"
         "  -T N, --threads N  pack with N threads (default: one per processor)\n"
         "  -r                 recurse into folders\n"
         "  -j                 store names without their folders\n"
         "  -c TEXT            archive comment, shown when OUTPUT runs\n"
         "  --comment-file FILE  take the comment from FILE\n"
         "  --confirm          ask the user to confirm before extracting\n"
         "  --from ARCHIVE     take the entries of an existing ZIP archive\n"
         "  --stub FILE        put FILE in front instead of the built-in stub\n"
         "  -q                 quiet: no progress line and no summary\n"
         "  -h, --help         show this text\n"
         "  --version          show the version\n";
}

ImplodeEffort EffortForLevel(int level) {
  // keep: how close to the best quick estimate a variant must come to be
  // parsed at all; the estimate is rough, so the higher levels look wider.
  static const struct {
    int chain, nice, parses, short_lengths;
    double keep;
  } kLevels[10] = {{4, 16, 1, 2, 0},       {4, 16, 1, 2, 0},       {8, 24, 1, 4, 0},
                   {12, 32, 1, 4, 0},      {16, 48, 1, 8, 0.01},   {24, 64, 1, 8, 0.02},
                   {32, 64, 2, 16, 0.02},  {48, 96, 2, 16, 0.02},  {64, 128, 2, 16, 0.02},
                   {128, 256, 4, 32, 0.05}};
  ImplodeEffort effort;
  effort.match.chain_limit = kLevels[level].chain;
  effort.match.nice_length = kLevels[level].nice;
  effort.parses_per_block = kLevels[level].parses;
  effort.short_lengths = kLevels[level].short_lengths;
  effort.keep_within = kLevels[level].keep;
  effort.lazy_after_trial = level <= 6;
  return effort;
}

ImplodeEffort EffortForEntry(int level, uint64_t size) {
  if (level >= 6 && level < 8 && size <= kSmallEntry) return EffortForLevel(8);
  return EffortForLevel(level);
}

bool ParseOptions(int argc, const char* const* argv, Options* options, std::string* error) {
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options->inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      std::string name = arg.substr(2), value;
      bool has_value = false;
      size_t equals = name.find('=');
      if (equals != std::string::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
        has_value = true;
      }
      bool takes_value = name == "comment-file" || name == "from" || name == "stub" ||
                         name == "output" || name == "method" || name == "comment" ||
                         name == "threads";
      if (takes_value && !has_value) {
        if (i + 1 >= argc) return (*error = "--" + name + " needs a value", false);
        value = argv[++i];
      } else if (!takes_value && has_value) {
        return (*error = "--" + name + " takes no value", false);
      }
      if (name == "help") options->help = true;
      else if (name == "version") options->version = true;
      else if (name == "confirm") options->confirm = true;
      else if (name == "quiet") options->quiet = true;
      else if (name == "comment-file") options->comment_file = value;
      else if (name == "from") options->from_archive = value;
      else if (name == "stub") options->stub = value;
      else if (name == "output") options->output = value;
      else if (name == "threads") {
        if (!ThreadCount(value, &options->threads)) {
          return (*error = "--threads needs a number from 1 to 256, not '" + value + "'", false);
        }
      }
      else if (name == "comment") {
        options->comment = value;
        options->has_comment = true;
      } else if (name == "method") {
        if (!MethodNamed(value, &options->method)) {
          return (*error = "unknown method '" + value + "' (best, implode, shrink or store)", false);
        }
      } else {
        return (*error = "unknown option " + arg, false);
      }
      continue;
    }
    // Short options, which may be grouped; a value follows in the same
    // argument or in the next one.
    for (size_t k = 1; k < arg.size(); ++k) {
      char letter = arg[k];
      if (letter == 'o' || letter == 'm' || letter == 'c' || letter == 'T') {
        std::string value;
        if (k + 1 < arg.size()) {
          value = arg.substr(k + 1);
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          return (*error = std::string("-") + letter + " needs a value", false);
        }
        if (letter == 'o') {
          options->output = value;
        } else if (letter == 'T') {
          if (!ThreadCount(value, &options->threads)) {
            return (*error = "-T needs a number from 1 to 256, not '" + value + "'", false);
          }
        } else if (letter == 'c') {
          options->comment = value;
          options->has_comment = true;
        } else if (!MethodNamed(value, &options->method)) {
          return (*error = "unknown method '" + value + "' (best, implode, shrink or store)", false);
        }
        break;
      }
      if (letter >= '1' && letter <= '9') options->level = letter - '0';
      else if (letter == 'r') options->recurse = true;
      else if (letter == 'j') options->junk_paths = true;
      else if (letter == 'q') options->quiet = true;
      else if (letter == 'h') options->help = true;
      else return (*error = std::string("unknown option -") + letter, false);
    }
  }
  if (options->help || options->version) return true;
  if (options->output.empty()) return (*error = "no output given (-o OUTPUT)", false);
  if (options->inputs.empty() && options->from_archive.empty()) {
    return (*error = "nothing to pack: give INPUT files or --from ARCHIVE", false);
  }
  if (options->has_comment && !options->comment_file.empty()) {
    return (*error = "-c and --comment-file cannot be used together", false);
  }
  return true;
}

}  // namespace pack
