// Build-time tool: turns a stub executable into a C++ source file holding its
// bytes, so that the builder carries its stubs inside it.
//
//   vordex_embed_stub STUB OUTPUT.cc NAME   NAME[] and NAMESize: STUB's bytes
//   vordex_embed_stub - OUTPUT.cc NAME      NAMESize 0: no such stub built
#include <stdio.h>
#include <string.h>

#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s STUB|- OUTPUT.cc NAME\n", argv[0]);
    return 2;
  }
  const char* name = argv[3];
  std::vector<unsigned char> bytes;
  bool built = strcmp(argv[1], "-") != 0;
  if (built) {
    FILE* in = fopen(argv[1], "rb");
    if (in == nullptr) {
      perror(argv[1]);
      return 1;
    }
    unsigned char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof(block), in)) > 0)
      bytes.insert(bytes.end(), block, block + n);
    bool read_failed = ferror(in);
    fclose(in);
    if (read_failed || bytes.empty()) {
      fprintf(stderr, "%s: cannot read the stub\n", argv[1]);
      return 1;
    }
  }
  FILE* out = fopen(argv[2], "wb");
  if (out == nullptr) {
    perror(argv[2]);
    return 1;
  }
  fprintf(out,
          "// Generated at build time from the stub executable; not edited by "
          "hand.\n"
          "#include \"pack/embedded_stub.h\"\n\n"
          "namespace pack {\n\n"
          "alignas(16) const unsigned char %s[] = {\n",
          name);
  for (size_t i = 0; i < bytes.size(); ++i) {
    fprintf(out, "%u,%s", bytes[i], (i % 24 == 23) ? "\n" : "");
  }
  // An array cannot be empty: a stub that was not built holds one zero and
  // counts none.
  if (built) {
    fprintf(out, "\n};\nconst size_t %sSize = sizeof(%s);\n", name, name);
  } else {
    fprintf(out, "0\n};\nconst size_t %sSize = 0;\n", name);
  }
  fprintf(out, "\n}  // namespace pack\n");
  if (fclose(out) != 0) {
    perror(argv[2]);
    return 1;
  }
  return 0;
}
