// The stubs built with this program, carried inside it so that the builder
// is one file. The bytes are generated from the stub executables at build
// time.
#ifndef VORDEX_PACK_EMBEDDED_STUB_H_
#define VORDEX_PACK_EMBEDDED_STUB_H_

#include <stddef.h>

namespace pack {

// The Linux stub, vordex.
extern const unsigned char kEmbeddedStub[];
extern const size_t kEmbeddedStubSize;
// The Windows stub, vordex.exe; kEmbeddedWindowsStubSize is 0 in a build
// that did not make it.
extern const unsigned char kEmbeddedWindowsStub[];
extern const size_t kEmbeddedWindowsStubSize;

}  // namespace pack

#endif  // VORDEX_PACK_EMBEDDED_STUB_H_
