// Build-time tool: turns the stub executable into a C++ source file holding
// its bytes, so that the builder carries the stub inside it.
//
//   vordex_embed_stub STUB OUTPUT.cc
#include <stdio.h>

#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s STUB OUTPUT.cc\n", argv[0]);
    return 2;
  }
  FILE* in = fopen(argv[1], "rb");
  if (in == nullptr) {
    perror(argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  unsigned char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof(block), in)) > 0) bytes.insert(bytes.end(), block, block + n);
  bool read_failed = ferror(in);
  fclose(in);
  if (read_failed || bytes.empty()) {
    fprintf(stderr, "%s: cannot read the stub\n", argv[1]);
    return 1;
  }
  FILE* out = fopen(argv[2], "wb");
  if (out == nullptr) {
    perror(argv[2]);
    return 1;
  }
  fprintf(out,
          "// Generated at build time from the stub executable; not edited by hand.\n"
          "#include \"pack/embedded_stub.h\"\n\n"
          "namespace pack {\n\n"
          "alignas(16) const unsigned char kEmbeddedStub[] = {\n");
  for (size_t i = 0; i < bytes.size(); ++i) {
    fprintf(out, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
  }
  fprintf(out,
          "\n};\nconst size_t kEmbeddedStubSize = sizeof(kEmbeddedStub);\n\n"
          "}  // namespace pack\n");
  if (fclose(out) != 0) {
    perror(argv[2]);
    return 1;
  }
  return 0;
}
