#pragma once
// A 32-bit layer mask, serialized as "BitField" version 2 with its bits in "m_Bits" (meta
// flags 0x400001). Masks stored at version 1 with bit 5 set gain bits 16 to 31 when read.

#include <cstdint>

#include "Runtime/Serialization/ValueTransfers.h"

struct BitField {
  uint32_t m_Bits = 0;

  static constexpr TransferMetaFlags kBitsMetaFlags = 0x400001;
  static const char* GetTypeString() { return "BitField"; }
  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    TransferBitFieldFields(m_Bits, transfer, kBitsMetaFlags);
  }
};
