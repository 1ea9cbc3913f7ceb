// Writes the shaped samples into a folder, one file each, for the builder's
// benchmark: `make_shaped_data FOLDER`.
#include <stdio.h>

#include <string>

#include "support/shaped_data.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_shaped_data FOLDER\n");
    return 2;
  }
  for (const test_support::ShapedSample& sample :
       test_support::ShapedSamples()) {
    std::string path = std::string(argv[1]) + "/" + sample.name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr ||
        fwrite(sample.bytes.data(), 1, sample.bytes.size(), file) !=
            sample.bytes.size() ||
        fclose(file) != 0) {
      perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
