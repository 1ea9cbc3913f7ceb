/*
 * Turns the command line into an Options record, driven by a single table of options. ParseOptions
 * walks the arguments once, collecting plain ones as inputs and handing the rest to ParseLong or
 * ParseShort, which look up the table entry, settle its value and call its apply function. A
 * failure travels back as false with the message in `error`, and fields set by earlier arguments
 * keep their values. Rules that involve several options wait until the last argument has been
 * read, so the order of options does not affect them.
 */
#include "pack/options.h"

#include <string.h>

namespace pack {
namespace {

// What an option does with its value (empty for an option that takes none).
// `spelling` is the option as written ("-T", "--threads") for messages.
using Apply = bool (*)(Options* options, const std::string& spelling,
                       const std::string& value, std::string* error);

struct OptionSpec {
  char letter;       // the short form; 0 when there is none
  const char* name;  // the long form without "--"; nullptr when none
  // Decides whether the parser may consume the following argument, so a wrong setting here would
  // also misread what comes after the option.
  bool takes_value;
  Apply apply;
};

// Returns false so that a caller can set the message and fail in a single return statement.
bool Refuse(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

bool SetMethod(Options* options, const std::string&, const std::string& value,
               std::string* error) {
  static const struct {
    const char* name;
    Method method;
  } kMethods[] = {{"best", Method::kBest},
                  {"implode", Method::kImplode},
                  {"shrink", Method::kShrink},
                  {"store", Method::kStore}};
  for (const auto& known : kMethods) {
    // The comparison is exact, so "Best" is refused, and `method` stays untouched on refusal.
    if (value == known.name) {
      options->method = known.method;
      return true;
    }
  }
  return Refuse(
      error, "unknown method '" + value + "' (best, implode, shrink or store)");
}

bool SetThreads(Options* options, const std::string& spelling,
                const std::string& value, std::string* error) {
  int n = 0;
  // Limiting the text to three digits before converting keeps `n` at 999 or less, so the sum
  // cannot overflow. Signs and spaces are refused; "007" passes as 7, but "0256" is too long.
  bool digits = !value.empty() && value.size() <= 3 &&
                value.find_first_not_of("0123456789") == std::string::npos;
  if (digits) {
    // "128" builds up as 1, 12, 128.
    for (char c : value) n = 10 * n + (c - '0');
  }
  if (!digits || n < 1 || n > 256) {
    return Refuse(
        error, spelling + " needs a number from 1 to 256, not '" + value + "'");
  }
  options->threads = n;
  return true;
}

bool SetTarget(Options* options, const std::string&, const std::string& value,
               std::string* error) {
  if (value == "linux") {
    options->target = Target::kLinux;
  } else if (value == "windows") {
    options->target = Target::kWindows;
  } else {
    return Refuse(error, "unknown target '" + value + "' (linux or windows)");
  }
  // Records that a target was named at all, so that CheckTogether can refuse even "--target linux"
  // beside --stub.
  options->has_target = true;
  return true;
}

// Options that set a field and nothing else.
template <std::string Options::*field>
bool SetText(Options* options, const std::string&, const std::string& value,
             std::string*) {
  // An empty value is stored as it is, and CheckTogether treats an empty field as not given:
  // "--output=" ends in "no output given".
  options->*field = value;
  return true;
}
// The field is a template argument, so each instantiation is an ordinary function that fits the
// Apply pointer in the table.
template <bool Options::*field>
bool SetFlag(Options* options, const std::string&, const std::string&,
             std::string*) {
  options->*field = true;
  return true;
}

// The flag tells an explicitly empty comment from none: with -c "" the comment of a --from archive
// is replaced by an empty one.
bool SetComment(Options* options, const std::string&, const std::string& value,
                std::string*) {
  options->comment = value;
  options->has_comment = true;
  return true;
}

// Lookups return the first match, so letters and names must stay unique. The digits 1 to 9 cannot
// serve as letters here, because ParseShort takes them as levels before it searches the table.
constexpr OptionSpec kOptions[] = {
    {'o', "output", true, SetText<&Options::output>},
    {'m', "method", true, SetMethod},
    {'T', "threads", true, SetThreads},
    {'c', "comment", true, SetComment},
    {0, "comment-file", true, SetText<&Options::comment_file>},
    {0, "from", true, SetText<&Options::from_archive>},
    {0, "stub", true, SetText<&Options::stub>},
    {0, "target", true, SetTarget},
    {'r', nullptr, false, SetFlag<&Options::recurse>},
    {'j', nullptr, false, SetFlag<&Options::junk_paths>},
    {'q', "quiet", false, SetFlag<&Options::quiet>},
    {0, "confirm", false, SetFlag<&Options::confirm>},
    {'h', "help", false, SetFlag<&Options::help>},
    {0, "version", false, SetFlag<&Options::version>},
};

const OptionSpec* FindLetter(char letter) {
  for (const OptionSpec& spec : kOptions) {
    if (spec.letter != 0 && spec.letter == letter) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindName(const std::string& name) {
  for (const OptionSpec& spec : kOptions) {
    // The null test must come first, since comparing a std::string with a null pointer is
    // undefined. Names must match in full; abbreviations are not recognised.
    if (spec.name != nullptr && name == spec.name) return &spec;
  }
  return nullptr;
}

// One "--name" or "--name=value" argument; the value may also be the next
// argument, taken through `next`.
bool ParseLong(const std::string& arg, int argc, const char* const* argv,
               int* next, Options* options, std::string* error) {
  std::string name = arg.substr(2), value;
  size_t equals = name.find('=');
  bool has_value = equals != std::string::npos;
  if (has_value) {
    // The value is cut out before `name` is shortened, which would discard it. Only the first '='
    // splits, so "--comment=a=b" gives the value "a=b".
    value = name.substr(equals + 1);
    name = name.substr(0, equals);
  }
  const OptionSpec* spec = FindName(name);
  if (spec == nullptr) return Refuse(error, "unknown option " + arg);
  std::string spelling = "--" + name;
  if (spec->takes_value && !has_value) {
    if (*next >= argc) return Refuse(error, spelling + " needs a value");
    // Advancing the caller's index keeps the value from being parsed again as an argument. It is
    // taken even when it starts with a dash: "--output -q" names the output "-q".
    value = argv[(*next)++];
  } else if (!spec->takes_value && has_value) {
    return Refuse(error, spelling + " takes no value");
  }
  return spec->apply(options, spelling, value, error);
}

// Short options, which may be grouped ("-rjq"); a value follows in the same
// argument ("-ofile") or in the next one.
bool ParseShort(const std::string& arg, int argc, const char* const* argv,
                int* next, Options* options, std::string* error) {
  // "-rjofile" sets two flags, then takes "file" as the output.
  for (size_t k = 1; k < arg.size(); ++k) {
    char letter = arg[k];
    std::string spelling = std::string("-") + letter;
    // The last digit wins, so "-19" leaves level 9. A '0' falls through to the table and is
    // refused as unknown.
    if (letter >= '1' && letter <= '9') {
      options->level = letter - '0';
      continue;
    }
    const OptionSpec* spec = FindLetter(letter);
    if (spec == nullptr) return Refuse(error, "unknown option " + spelling);
    if (!spec->takes_value) {
      if (!spec->apply(options, spelling, std::string(), error)) return false;
      continue;
    }
    std::string value;
    if (k + 1 < arg.size()) {
      value = arg.substr(k + 1);
    } else if (*next < argc) {
      value = argv[(*next)++];
    } else {
      return Refuse(error, spelling + " needs a value");
    }
    // The value used up the rest of the argument, so the group ends here.
    return spec->apply(options, spelling, value, error);
  }
  return true;
}

// What the options together must satisfy.
bool CheckTogether(const Options& options, std::string* error) {
  // Help and version need neither output nor inputs, so the remaining checks would wrongly refuse
  // a lone "--help".
  if (options.help || options.version) return true;
  if (options.output.empty())
    return Refuse(error, "no output given (-o OUTPUT)");
  if (options.inputs.empty() && options.from_archive.empty())
    return Refuse(error, "nothing to pack: give INPUT files or --from ARCHIVE");
  if (options.has_comment && !options.comment_file.empty())
    return Refuse(error, "-c and --comment-file cannot be used together");
  if (options.has_target && !options.stub.empty())
    return Refuse(error, "--target and --stub cannot be used together");
  return true;
}

}  // namespace

// This text is written by hand, not built from kOptions, so a change to the table must be repeated
// here.
const char* UsageText() {
  return "usage: vordex-pack -o OUTPUT [options] INPUT...\n"
         "       vordex-pack -o OUTPUT [options] --from ARCHIVE [INPUT...]\n"
         "\n"
         "Writes OUTPUT: the self-extracting stub followed by a ZIP archive of "
         "the\n"
         "INPUT files. Run OUTPUT to extract them (OUTPUT -h lists its "
         "options).\n"
         "\n"
         "  -o OUTPUT          the self-extracting file to write\n"
         "  -m METHOD          best (default), implode, shrink or store\n"
         "  -1 ... -9          effort of the implode search (default 6)\n"
         "  -T N, --threads N  pack with N threads (default: one per "
         "processor)\n"
         "  -r                 recurse into folders\n"
         "  -j                 store names without their folders\n"
         "  -c TEXT            archive comment, shown when OUTPUT runs\n"
         "  --comment-file FILE  take the comment from FILE\n"
         "  --confirm          ask the user to confirm before extracting\n"
         "  --from ARCHIVE     take the entries of an existing ZIP archive\n"
         "  --target SYSTEM    the stub for linux (default) or windows: where "
         "OUTPUT runs\n"
         "  --stub FILE        put FILE in front instead of the built-in stub\n"
         "  -q                 quiet: no progress, no line per entry, no "
         "summary\n"
         "  -h, --help         show this text\n"
         "  --version          show the version\n";
}

bool ParseOptions(int argc, const char* const* argv, Options* options,
                  std::string* error) {
  bool options_ended = false;
  for (int i = 1; i < argc;) {
    std::string arg = argv[i++];
    // A lone "-" and an empty argument are too short to be options and become inputs, as does
    // everything after "--", a second "--" included.
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      options->inputs.push_back(arg);
    } else if (arg == "--") {
      options_ended = true;
    } else if (arg[1] == '-') {
      if (!ParseLong(arg, argc, argv, &i, options, error)) return false;
    } else if (!ParseShort(arg, argc, argv, &i, options, error)) {
      return false;
    }
  }
  return CheckTogether(*options, error);
}

}  // namespace pack
