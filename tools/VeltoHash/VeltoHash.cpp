// velto-hash FILE...: prints each file's SpookyHash V2 128 with both seeds 0, as 32 lowercase
// hex digits (the two 64-bit halves, each least significant byte first), two spaces and the
// file name. Exit status 1 when a file cannot be read.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Core/Hash/Hash128.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
      status = 1;
      continue;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const Hash128 hash = ComputeHash128(bytes.data(), bytes.size());
    std::printf("%s  %s\n", FormatHash128Hex(hash).c_str(), argv[i]);
  }
  return status;
}
