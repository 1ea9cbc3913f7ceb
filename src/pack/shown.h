// Names and paths as the builder shows them: from an archive or from the
// file system, either may hold control bytes that a terminal would obey.
#ifndef VORDEX_PACK_SHOWN_H_
#define VORDEX_PACK_SHOWN_H_

#include <string>

#include "zip/shown_name.h"

namespace pack {

inline std::string Shown(const std::string& name) {
  std::string shown(zip::ShownLength(name.data(), name.size()), '\0');
  zip::ShowName(name.data(), name.size(), shown.data());
  return shown;
}

}  // namespace pack

#endif  // VORDEX_PACK_SHOWN_H_
