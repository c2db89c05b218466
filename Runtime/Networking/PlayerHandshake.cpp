/*
 * Writes and reads the two messages that open a connection between client and server. The server's
 * WritePlayerID draws the new player's batches from its allocator while writing, so each call uses
 * up ids. Each reader consumes fields in the exact order of its writer.
 */
#include "Runtime/Networking/PlayerHandshake.h"

#include "Platform/NetPeer/BitStream.h"
#include "Runtime/Networking/ViewIDAllocator.h"

namespace {

void WriteInt(netpeer::BitStream& stream, int32_t value) { stream.WriteUInt32(static_cast<uint32_t>(value)); }

bool ReadInt(netpeer::BitStream& stream, int32_t& value) {
  uint32_t raw = 0;
  if (!stream.ReadUInt32(raw)) return false;
  value = static_cast<int32_t>(raw);
  return true;
}

}  // namespace

int32_t InitialBatchCount(int32_t minimumViewIDs, uint32_t batchSize) {
  if (batchSize == 0) return 1;
  // Rounds up: with batches of 50, 100 ids give 99 / 50 + 1 = 2 and 101 give 3. The 64-bit
  // arithmetic keeps the unsigned batch size from turning a negative minimum into a huge number.
  return static_cast<int32_t>((static_cast<int64_t>(minimumViewIDs) - 1) / static_cast<int64_t>(batchSize) + 1);
}

void WriteClientInit(netpeer::BitStream& stream) {
  stream.WriteUInt8(kClientInitMessageID);
  WriteInt(stream, kNetworkProtocolVersion);
}

bool ReadClientInit(netpeer::BitStream& stream, int32_t& protocolVersion) {
  uint8_t id = 0;
  // Stops at the first failure, leaving protocolVersion unchanged.
  return stream.ReadUInt8(id) && id == kClientInitMessageID && ReadInt(stream, protocolVersion);
}

int32_t WritePlayerID(netpeer::BitStream& stream, int32_t serverPlayer, int32_t clientPlayer,
                      ViewIDAllocator& allocator, int32_t minimumViewIDs) {
  int32_t count = InitialBatchCount(minimumViewIDs, allocator.GetBatchSize());
  // A negative minimum can give a negative count (-100 with batches of 50 gives -1), which as
  // unsigned would announce billions of batches.
  if (count < 0) count = 0;
  stream.WriteUInt8(kPlayerIDMessageID);
  WriteInt(stream, kNetworkProtocolVersion);
  WriteInt(stream, serverPlayer);
  WriteInt(stream, clientPlayer);
  stream.WriteUInt32(allocator.GetBatchSize());
  stream.WriteUInt32(static_cast<uint32_t>(count));
  for (int32_t i = 0; i < count; ++i) stream.WriteUInt32(allocator.AssignBatch(clientPlayer));
  return count;
}

bool ReadPlayerID(netpeer::BitStream& stream, PlayerIDMessage& message, std::string& error) {
  // Filled locally and moved out at the end, so a refused message leaves the caller's unchanged.
  PlayerIDMessage read;
  uint8_t id = 0;
  uint32_t count = 0;
  if (!stream.ReadUInt8(id) || id != kPlayerIDMessageID || !ReadInt(stream, read.protocolVersion) ||
      !ReadInt(stream, read.serverPlayer) || !ReadInt(stream, read.clientPlayer) ||
      !stream.ReadUInt32(read.batchSize) || !stream.ReadUInt32(count)) {
    error = "Received a player ID message that is cut short; it was dropped.";
    return false;
  }
  // Tested before the resize, so a false count can't cause a large allocation; 64 bits left allow
  // 2 batches. It also means the reads below can't run out.
  if (count > kMaxBatchesPerMessage || count > stream.GetNumberOfUnreadBits() / 32) {
    error = "Received a player ID message claiming " + std::to_string(count) +
            " view ID batches, more than it holds; it was dropped.";
    return false;
  }
  read.batches.resize(count);
  for (uint32_t& batch : read.batches) stream.ReadUInt32(batch);
  message = std::move(read);
  return true;
}
