// libFuzzer targets over the response header text (VELTO_FUZZ_ENTRY picks the entry). Built
// with -DVELTO_FUZZ=ON and clang; run on the corpus folders beside this file:
//   build-fuzz/tests/Runtime/Platform/iOS/velto_header_lines_fuzzer tests/Runtime/Platform/iOS/Fuzz/header_lines_corpus
//   build-fuzz/tests/Runtime/Platform/iOS/velto_header_text_fuzzer tests/Runtime/Platform/iOS/Fuzz/header_text_corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/Runtime/Platform/iOS/Fuzz/HeaderFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!VELTO_FUZZ_ENTRY(data, size)) std::abort();
  return 0;
}
