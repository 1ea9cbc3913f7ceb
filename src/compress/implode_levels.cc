#include "compress/implode_levels.h"

namespace compress {

ImplodeEffort EffortForLevel(int level) {
  // keep: how close to the best quick estimate a variant must come to be
  // parsed at all; the estimate is rough, so the higher levels look wider.
  static const struct {
    int chain, nice, parses, short_lengths;
    double keep;
    int restarts;
  } kLevels[10] = {{4, 16, 1, 2, 0, 0},       {4, 16, 1, 2, 0, 0},
                   {8, 24, 1, 4, 0, 0},       {12, 32, 1, 4, 0, 0},
                   {16, 48, 1, 8, 0.01, 0},   {24, 64, 1, 8, 0.02, 0},
                   {32, 64, 2, 16, 0.02, 0},  {48, 96, 2, 16, 0.02, 0},
                   {64, 128, 2, 16, 0.02, 0}, {128, 256, 4, 32, 0.05, 20}};
  ImplodeEffort effort;
  effort.match.chain_limit = kLevels[level].chain;
  effort.match.nice_length = kLevels[level].nice;
  effort.parses_per_block = kLevels[level].parses;
  effort.short_lengths = kLevels[level].short_lengths;
  effort.keep_within = kLevels[level].keep;
  effort.restarts = kLevels[level].restarts;
  effort.lazy_after_trial = level <= kDefaultLevel;
  return effort;
}

ImplodeEffort EffortForEntry(int level, uint64_t size) {
  if (level >= kDefaultLevel && level < 8 && size <= kSmallEntry)
    return EffortForLevel(8);
  ImplodeEffort effort = EffortForLevel(level);
  // Once the first block has settled the variant, the trial's shortest
  // paths cost a long entry up to a quarter of its time and save it at most
  // half a percent (4 MB of text), far less the longer it is; where several
  // variants are still close the trial goes on.
  if (effort.lazy_after_trial && size >= kLongEntry)
    effort.lone_trial = MatchFinder::kBlockSize;
  return effort;
}

}  // namespace compress
