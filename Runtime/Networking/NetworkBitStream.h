#pragma once
// The one object through which state updates and remote-call arguments are read or written:
// the same call sequence reads (fills the caller's variables) or writes (sends them). In delta
// mode (a new-state buffer is given) each value is compared with the previous state and only
// changed values travel, each behind a changed bit; bools always cost one bit. The previous and
// new state are process-private byte records, one entry per value in call order.
//
// Reads never throw: running out of bits clears ok (delta mode then yields the previous value).
// A view id the compact wire form cannot hold is refused when written: an error is logged, ok is
// cleared and the unassigned id goes in its place so that the stream stays readable.

#include <cstdint>
#include <string>
#include <vector>

namespace netpeer {
class BitStream;
}
struct NetworkViewID;
struct Vector3f;
struct Quaternionf;

class NetworkBitStream {
 public:
  /// With previous-state tracking; `newState` null turns it off.
  NetworkBitStream(netpeer::BitStream& stream, std::vector<uint8_t>* newState, const uint8_t* previousData,
                   int32_t previousSize, bool reading);
  /// Plain: no changed bits anywhere.
  NetworkBitStream(netpeer::BitStream& stream, bool reading);

  void SerializeBool(uint8_t* value);
  void SerializeChar(char* value);
  void SerializeShort(int16_t* value);
  void SerializeInt(int32_t* value);
  void SerializeFloat(float* value, float maxDelta);
  void SerializeVector3(Vector3f* value, float maxDelta);
  void SerializeQuaternion(Quaternionf* value, float maxDelta);
  void SerializeViewID(NetworkViewID* value);
  void SerializeString(std::string* value);
  /// Exactly `length` raw bytes, always plain.
  void SerializeByteArray(uint8_t* data, uint32_t length);

  bool IsReading() const { return m_Reading; }
  bool IsWriting() const { return !m_Reading; }
  /// After writing: whether anything but unchanged bits was written.
  bool GetChanged() const { return m_Changed; }
  /// After reading: whether every value was present.
  bool GetOk() const { return m_Ok; }
  int32_t GetNewWritePosition() const { return m_NewWritePosition; }

 private:
  bool DeltaMode() const { return m_NewState != nullptr; }
  void TakePrevious(void* destination, int32_t size);
  std::string TakePreviousString();
  void AppendNew(const void* source, int32_t size);
  void AppendNewString(const std::string& value);
  // Serialises one fixed-size value (char, short, int, float, view id) in either mode.
  template <typename T, typename Changed, typename WriteWire, typename ReadWire>
  void SerializeValue(T* value, Changed changed, WriteWire writeWire, ReadWire readWire, const T& onFailedRead,
                      bool failedReadKeepsPlain);
  // Short and int: network byte order.
  template <typename T>
  void SerializeInteger(T* value);

  netpeer::BitStream* m_Stream;
  int32_t m_PreviousReadPosition = 0;
  const uint8_t* m_PreviousData = nullptr;
  int32_t m_PreviousSize = 0;
  std::vector<uint8_t>* m_NewState = nullptr;
  int32_t m_NewWritePosition = 0;
  bool m_Changed = false;
  bool m_Reading;
  bool m_Ok = true;
};
