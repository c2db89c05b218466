#pragma once
// Fuzz entries over what the legacy networking reads from the wire: view ids, state records
// read in plain and delta mode (the previous state taken from the input too), the string coder
// and the library's remote-procedure frames with the handshake's messages 129 and 131. Shared
// by the libFuzzer targets and the corpus replay of the tests. Each answers false when a reader
// broke one of its own promises.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/Peer.h"
#include "Platform/NetPeer/StringCoder.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Networking/NetworkBitStream.h"
#include "Runtime/Networking/NetworkViewID.h"
#include "Runtime/Networking/PlayerHandshake.h"

inline bool FuzzViewIDs(const uint8_t* data, size_t size) {
  netpeer::BitStream stream(data, size, false);
  NetworkViewID id;
  while (NetworkViewID::Read(stream, id)) {
    netpeer::BitStream again;
    if (id.Write(again)) {
      NetworkViewID back;
      if (!NetworkViewID::Read(again, back) || !(back == id)) return false;
    }
  }
  return true;
}

inline void ReadStateRecord(NetworkBitStream& stream) {
  uint8_t flag = 0;
  char letter = 0;
  int16_t small = 0;
  int32_t number = 0;
  float value = 0;
  Vector3f position{0, 0, 0};
  Quaternionf rotation{0, 0, 0, 1};
  NetworkViewID view;
  std::string name;
  for (int pass = 0; pass < 2; ++pass) {
    stream.SerializeBool(&flag);
    stream.SerializeChar(&letter);
    stream.SerializeShort(&small);
    stream.SerializeInt(&number);
    stream.SerializeFloat(&value, 0.01f);
    stream.SerializeVector3(&position, 0.01f);
    stream.SerializeQuaternion(&rotation, 0.001f);
    stream.SerializeViewID(&view);
    stream.SerializeString(&name);
  }
  uint8_t bytes[16];
  stream.SerializeByteArray(bytes, sizeof bytes);
}

/// The first byte splits the input into a previous state and the stream bits.
inline bool FuzzStateRead(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  size_t previousSize = data[0] < size - 1 ? data[0] : size - 1;
  const uint8_t* previous = data + 1;
  netpeer::BitStream delta(previous + previousSize, size - 1 - previousSize, false);
  std::vector<uint8_t> next;
  NetworkBitStream deltaReader(delta, &next, previous, static_cast<int32_t>(previousSize), true);
  ReadStateRecord(deltaReader);
  netpeer::BitStream plain(data, size, false);
  NetworkBitStream plainReader(plain, true);
  ReadStateRecord(plainReader);
  // A delta read appends exactly what it took: the new state always holds every entry.
  return next.size() >= 2 * (1 + 1 + 2 + 4 + 4 + 12 + 16 + 12 + 4);
}

inline bool FuzzLibraryFrames(const uint8_t* data, size_t size) {
  netpeer::BitStream stream(data, size, false);
  std::string text;
  while (netpeer::DecodeString(text, netpeer::kStringCoderLimit, stream)) {
  }
  static netpeer::Peer peer;
  static bool registered = false;
  if (!registered) {
    peer.RegisterRPC("__RPCNetworkDestroy", [](const netpeer::RPCCallRecord& record) {
      netpeer::BitStream arguments(record.data, (record.bitCount + 7) / 8, true);
      NetworkViewID id;
      NetworkViewID::Read(arguments, id);
    });
    registered = true;
  }
  peer.RunRPC(data, static_cast<uint32_t>(size), netpeer::PeerAddress::Unassigned());
  // The handshake's readers: a message 129 is used only whole and within its batch bound.
  netpeer::BitStream handshake(data, size, false);
  PlayerIDMessage message;
  std::string error;
  if (ReadPlayerID(handshake, message, error) && message.batches.size() > kMaxBatchesPerMessage) return false;
  netpeer::BitStream init(data, size, false);
  int32_t version = 0;
  ReadClientInit(init, version);
  return true;
}
