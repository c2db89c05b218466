// Packs what stdin asks for with the mesh codec's bit-packed vector and prints the result, for
// the python3 cross-check (tests/tools/mesh_bitpack_crosscheck.py). One request per line:
//   ints <v>...                              -> "<bits> <hex bytes>"
//   floats <bits> <adjust 0|1> <components> <v as float bits in hex>...
//                                            -> "<bits> <start bits> <range bits> <hex bytes>"
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Core/Runtime/RuntimeInitialize.h"
#include "Runtime/Meshes/CompressedMesh.h"

namespace {
uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
void PrintBytes(const PackedBitVector& v) {
  std::printf(" ");
  for (uint8_t b : v.m_Data) std::printf("%02x", b);
  if (v.m_Data.empty()) std::printf("-");
  std::printf("\n");
}
}  // namespace

int main() {
  InitializeRuntime();
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string kind;
    in >> kind;
    PackedBitVector v;
    if (kind == "ints") {
      std::vector<uint32_t> values;
      for (uint32_t x; in >> x;) values.push_back(x);
      v.PackInts(values.data(), uint32_t(values.size()));
      std::printf("%d", v.m_BitSize);
      PrintBytes(v);
    } else if (kind == "floats") {
      int bits = 0, adjust = 0, components = 1;
      in >> bits >> adjust >> components;
      std::vector<float> values;
      for (std::string hex; in >> hex;) {
        uint32_t u = uint32_t(std::stoul(hex, nullptr, 16));
        float f;
        std::memcpy(&f, &u, 4);
        values.push_back(f);
      }
      v.PackFloats(values.data(), components, uint32_t(components * sizeof(float)),
                   uint32_t(values.size() / size_t(components)), bits, adjust != 0);
      std::printf("%d %08x %08x", v.m_BitSize, Bits(v.m_Start), Bits(v.m_Range));
      PrintBytes(v);
    }
    std::fflush(stdout);
  }
  CleanupRuntime();
  return 0;
}
