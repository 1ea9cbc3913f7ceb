// The implode effort of each level from 1 to 9, as the builder's -1 ... -9
// offer them, and the effort an entry of a given size gets at a level.
#ifndef VORDEX_COMPRESS_IMPLODE_LEVELS_H_
#define VORDEX_COMPRESS_IMPLODE_LEVELS_H_

#include <stdint.h>

#include "compress/implode.h"

namespace compress {

inline constexpr int kDefaultLevel = 6;

// The match finder and parser effort of a level from 1 to 9.
ImplodeEffort EffortForLevel(int level);

// The effort for an entry of `size` bytes at `level`: from the default
// level on, entries up to kSmallEntry bytes get at least the effort of
// level 8, which costs them little time and pays most where the trees are a
// large share of the output. At the levels that parse lazily past the
// trial, entries from kLongEntry bytes on turn lazy after the first block
// when its estimate leaves one variant.
inline constexpr uint64_t kSmallEntry = 256 << 10;
inline constexpr uint64_t kLongEntry = 4 << 20;
ImplodeEffort EffortForEntry(int level, uint64_t size);

}  // namespace compress

#endif  // VORDEX_COMPRESS_IMPLODE_LEVELS_H_
