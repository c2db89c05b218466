/*
 * Turns view ids into text and into their compact bit form and back. Write picks the shortest
 * layout that fits, and its leading bits tell Read which one follows. The two must therefore agree
 * on the field widths, and on the level prefix coming before the id.
 */
#include "Runtime/Networking/NetworkViewID.h"

#include <cstdio>

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Core/Logging/Log.h"

namespace {

// A field of n bits is the low n bits of the value as the library's raw bit write emits them
// from little-endian memory.
void WriteField(netpeer::BitStream& stream, uint32_t value, uint32_t bits) {
  // Split by shifts, so the low byte comes first on any host: 1000 gives E8 03 00 00.
  uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 24)};
  stream.WriteBits(bytes, bits);
}

uint32_t ReadField(netpeer::BitStream& stream, uint32_t bits) {
  // Starts at zero because a short field doesn't touch the upper bytes.
  uint8_t bytes[4] = {0, 0, 0, 0};
  stream.ReadBits(bytes, bits);  // callers have checked the bits left
  return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

}  // namespace

std::string NetworkViewID::ToString() const {
  char text[64];
  if (IsSceneID())
    std::snprintf(text, sizeof text, "SceneID: %u Level Prefix: %u", id, levelPrefix);
  else
    std::snprintf(text, sizeof text, "AllocatedID: %u", id);
  return text;
}

bool NetworkViewID::FitsWireForm() const {
  if (IsSceneID()) return id <= kMaxSceneID && levelPrefix <= kMaxLevelPrefix;
  return id <= kMaxAllocatedID;
}

bool NetworkViewID::Write(netpeer::BitStream& stream) const {
  // Without this test a scene id of 16384 would lose its top bit in the 14-bit field and arrive as
  // 0.
  if (!FitsWireForm()) {
    ErrorString("Network view ID " + ToString() + " is too large to be sent");
    return false;
  }
  if (IsSceneID()) {
    // Both values have to fit: 2 + 4 + 10 = 16 bits. Id 5 with prefix 16 already needs the long
    // layout, 3 + 15 + 14 = 32 bits.
    if (id <= 1023 && levelPrefix <= 15) {
      stream.Write0();
      stream.Write0();
      WriteField(stream, levelPrefix, 4);
      WriteField(stream, id, 10);
    } else {
      stream.Write1();
      stream.Write0();
      stream.Write0();
      WriteField(stream, levelPrefix, 15);
      WriteField(stream, id, 14);
    }
  } else if (id <= 16383) {
    stream.Write0();
    stream.Write1();
    WriteField(stream, id, 14);
  } else {
    // The leading bits are long, not wide, allocated; 3 + 29 = 32 bits.
    stream.Write1();
    stream.Write0();
    stream.Write1();
    WriteField(stream, id, 29);
  }
  return true;
}

bool NetworkViewID::Read(netpeer::BitStream& stream, NetworkViewID& result) {
  result = NetworkViewID{};
  if (stream.GetNumberOfUnreadBits() < 16) return false;
  bool longForm = false, wideForm = false, allocated = false;
  stream.ReadBit(longForm);
  if (longForm) {
    stream.ReadBit(wideForm);
    // Two bits are gone by now, so 30 remain of a 32-bit id: the kind bit and 29 bits of fields.
    // Checked here because ReadField doesn't test for the end.
    if (stream.GetNumberOfUnreadBits() < (wideForm ? 62u : 30u)) {
      result = NetworkViewID{};
      return false;
    }
  }
  stream.ReadBit(allocated);
  NetworkViewID read;
  read.kind = allocated ? kAllocatedKind : kSceneKind;
  if (!wideForm) {
    if (allocated) {
      read.id = ReadField(stream, longForm ? 29 : 14);
    } else {
      read.levelPrefix = ReadField(stream, longForm ? 15 : 4);
      read.id = ReadField(stream, longForm ? 14 : 10);
    }
  }
  result = read;
  return true;
}
