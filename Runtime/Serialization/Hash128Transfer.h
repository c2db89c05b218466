#pragma once
// How a Hash128 is stored: a "Hash128" node of sixteen "UInt8" fields "bytes[0]" to
// "bytes[15]"; in the byte streams its sixteen bytes as they are in memory.

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Serialization/SerializeTraits.h"

template <>
struct SerializeTraits<Hash128> {
  static constexpr bool kIsBasicType = false;
  static constexpr bool kIsContainer = false;
  static constexpr bool kMightContainReference = false;
  static constexpr uint64_t kMinSerializedSize = 16;
  static const char* GetTypeString() { return "Hash128"; }
  template <class TransferFunction>
  static void Transfer(Hash128& hash, TransferFunction& transfer) {
    static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
                                           "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
                                           "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    uint8_t* bytes = hash.Bytes();
    for (int i = 0; i < 16; ++i) transfer.Transfer(bytes[i], kNames[i]);
  }
};
