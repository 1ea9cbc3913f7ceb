// The stub built with this program, carried inside it so that the builder is
// one file. The bytes are generated from the stub executable at build time.
#ifndef VORDEX_PACK_EMBEDDED_STUB_H_
#define VORDEX_PACK_EMBEDDED_STUB_H_

#include <stddef.h>

namespace pack {

extern const unsigned char kEmbeddedStub[];
extern const size_t kEmbeddedStubSize;

}  // namespace pack

#endif  // VORDEX_PACK_EMBEDDED_STUB_H_
