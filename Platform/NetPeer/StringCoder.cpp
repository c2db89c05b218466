/*
 * Writes and reads length-prefixed strings on a bit stream, with the limit counting one more than
 * the characters allowed.
 */
#include "Platform/NetPeer/StringCoder.h"

#include <algorithm>

#include "Platform/NetPeer/BitStream.h"

namespace netpeer {

void EncodeString(const std::string& text, uint32_t limit, BitStream& stream, int /*language*/) {
  // The 0xFFFF cap keeps the length within its 16-bit prefix; limit 0 writes an empty string,
  // which DecodeString with limit 0 refuses.
  uint32_t maximum = std::min<uint32_t>(limit == 0 ? 0 : limit - 1, 0xFFFF);
  auto count = static_cast<uint16_t>(std::min<size_t>(text.size(), maximum));
  stream.WriteUInt16(count);
  stream.WriteBytes(text.data(), count);
}

bool DecodeString(std::string& text, uint32_t limit, BitStream& stream, int /*language*/) {
  uint32_t start = stream.GetReadOffset();
  uint16_t count = 0;
  if (!stream.ReadUInt16(count)) return false;
  if (limit == 0 || count > limit - 1 || count > stream.GetNumberOfUnreadBits() / 8) {
    stream.Rewind();
    stream.SkipBits(start);
    return false;
  }
  std::string decoded(count, '\0');
  stream.ReadBytes(decoded.data(), count);
  text = std::move(decoded);
  return true;
}

}  // namespace netpeer
