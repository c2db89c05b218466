#pragma once
// The wire forms of the player initialisation handshake: the client's message 131 (its protocol
// version) and the server's answer 129 (the server's and the new player's ids and the new
// player's first view-id batches). Multi-byte values in network byte order. A reader refuses a
// message that is cut short or whose batch count exceeds what its bytes can hold or
// kMaxBatchesPerMessage, answering the error to log; nothing of such a message is used.

#include <cstdint>
#include <string>
#include <vector>

namespace netpeer {
class BitStream;
}
class ViewIDAllocator;

constexpr uint8_t kClientInitMessageID = 131;
constexpr uint8_t kPlayerIDMessageID = 129;
constexpr int32_t kNetworkProtocolVersion = 1;
/// The most batches one message 129 may carry (a server gives each player a handful).
constexpr uint32_t kMaxBatchesPerMessage = 4096;

struct PlayerIDMessage {
  int32_t protocolVersion = 0;
  int32_t serverPlayer = 0;
  int32_t clientPlayer = 0;
  uint32_t batchSize = 0;
  std::vector<uint32_t> batches;
};

/// How many batches a new player gets so that it holds at least `minimumViewIDs` ids: 1 when
/// the batch size is 0.
int32_t InitialBatchCount(int32_t minimumViewIDs, uint32_t batchSize);

void WriteClientInit(netpeer::BitStream& stream);
/// Reads id and version from the stream's read position; false when either is missing.
bool ReadClientInit(netpeer::BitStream& stream, int32_t& protocolVersion);

/// Writes message 129 for a new player, taking its batches from the server's allocator;
/// answers the number of batches.
int32_t WritePlayerID(netpeer::BitStream& stream, int32_t serverPlayer, int32_t clientPlayer,
                      ViewIDAllocator& allocator, int32_t minimumViewIDs);
/// Reads message 129 from the stream's read position (its id byte first). False with `error`
/// set when the message is cut short or its batch count is out of bounds.
bool ReadPlayerID(netpeer::BitStream& stream, PlayerIDMessage& message, std::string& error);
