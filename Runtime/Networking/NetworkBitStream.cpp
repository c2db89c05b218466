/*
 * Moves one sequence of values between the caller's variables and a bit stream, and in delta mode
 * also walks two byte records: the previous state, consumed by TakePrevious, and the new state,
 * built by AppendNew. SerializeValue holds the logic shared by fixed-size values, and the typed
 * methods hand it a comparison, a wire writer and a wire reader. Bools and strings follow their
 * own paths, and raw byte arrays bypass the records. Neither the stream nor the records carry type
 * tags, so reader and writer must make the same calls in the same order.
 */
#include "Runtime/Networking/NetworkBitStream.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "Platform/NetPeer/BitStream.h"
#include "Platform/NetPeer/StringCoder.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Networking/NetworkViewID.h"

// A null previous block counts as size 0, so the range check in TakePrevious fails and a first
// update is compared with zeros.
NetworkBitStream::NetworkBitStream(netpeer::BitStream& stream, std::vector<uint8_t>* newState,
                                   const uint8_t* previousData, int32_t previousSize, bool reading)
    : m_Stream(&stream),
      m_PreviousData(previousData),
      m_PreviousSize(previousData ? previousSize : 0),
      m_NewState(newState),
      m_Reading(reading) {}

NetworkBitStream::NetworkBitStream(netpeer::BitStream& stream, bool reading) : m_Stream(&stream), m_Reading(reading) {}

void NetworkBitStream::TakePrevious(void* destination, int32_t size) {
  // With a 10-byte block, a 4-byte read at position 6 passes (6 <= 6) and one at 7 yields zeros.
  // Subtracting the size keeps the test free of an overflowing sum.
  if (m_PreviousReadPosition >= 0 && m_PreviousReadPosition <= m_PreviousSize - size)
    std::memcpy(destination, m_PreviousData + m_PreviousReadPosition, static_cast<size_t>(size));
  else
    std::memset(destination, 0, static_cast<size_t>(size));
  // Advances even when zeros were given; otherwise a smaller value read later could pick up bytes
  // that belong to this entry.
  m_PreviousReadPosition += size;
}

std::string NetworkBitStream::TakePreviousString() {
  if (m_PreviousReadPosition < 0 || m_PreviousReadPosition > m_PreviousSize - 4) return {};
  int32_t length = 0;
  std::memcpy(&length, m_PreviousData + m_PreviousReadPosition, 4);
  m_PreviousReadPosition += 4;
  if (length < 0) return {};
  std::string value;
  if (length > m_PreviousSize - m_PreviousReadPosition) {
    // A length past the block's end: the rest of the block is spent, later reads give zeros.
    m_PreviousReadPosition = m_PreviousSize;
    return value;
  }
  value.assign(reinterpret_cast<const char*>(m_PreviousData + m_PreviousReadPosition), static_cast<size_t>(length));
  m_PreviousReadPosition += length;
  return value;
}

void NetworkBitStream::AppendNew(const void* source, int32_t size) {
  size_t end = static_cast<size_t>(m_NewWritePosition) + static_cast<size_t>(size);
  // Grows the buffer but does not shorten it: a reused, longer buffer keeps its old tail, and
  // GetNewWritePosition tells how much is valid.
  if (m_NewState->size() < end) m_NewState->resize(end, 0);
  std::memcpy(m_NewState->data() + m_NewWritePosition, source, static_cast<size_t>(size));
  m_NewWritePosition += size;
}

// Stores a 4-byte length in machine byte order, then the bytes without a terminator, as
// TakePreviousString expects: "abc" takes 7 bytes, an empty text 4.
void NetworkBitStream::AppendNewString(const std::string& value) {
  auto length = static_cast<int32_t>(value.size());
  AppendNew(&length, 4);
  if (length > 0) AppendNew(value.data(), length);
}

template <typename T, typename Changed, typename WriteWire, typename ReadWire>
void NetworkBitStream::SerializeValue(T* value, Changed changed, WriteWire writeWire, ReadWire readWire,
                                      const T& onFailedRead, bool failedReadKeepsPlain) {
  if (!DeltaMode()) {
    if (!m_Reading) {
      writeWire(*value);
      m_Changed = true;
    } else {
      T read{};
      if (readWire(read))
        *value = read;
      else {
        m_Ok = false;
        // The flag chooses what a failed plain read leaves: the caller's old value, or
        // onFailedRead, which view ids use.
        if (!failedReadKeepsPlain) *value = onFailedRead;
      }
    }
    return;
  }
  T previous{};
  // From here each path takes one entry and appends one, failed reads included, so both records
  // stay in step with the calls. T is copied as raw bytes and must allow that.
  TakePrevious(&previous, static_cast<int32_t>(sizeof(T)));
  if (!m_Reading) {
    if (changed(*value, previous)) {
      m_Stream->Write1();
      writeWire(*value);
      AppendNew(value, static_cast<int32_t>(sizeof(T)));
      m_Changed = true;
    } else {
      m_Stream->Write0();
      // Stores the last sent value, not the current one, so that small drifts add up. With
      // maxDelta 0.1 and 1.0 sent, 1.06 counts as unchanged and 1.0 is kept; 1.12 then differs by
      // 0.12 and travels.
      AppendNew(&previous, static_cast<int32_t>(sizeof(T)));
    }
    return;
  }
  T result = previous;
  bool bit = false;
  if (!m_Stream->ReadBit(bit)) {
    m_Ok = false;
  } else if (bit) {
    T read{};
    if (readWire(read))
      result = read;
    else {
      m_Ok = false;
      result = failedReadKeepsPlain ? previous : onFailedRead;
    }
  }
  *value = result;
  AppendNew(&result, static_cast<int32_t>(sizeof(T)));
}

void NetworkBitStream::SerializeBool(uint8_t* value) {
  uint8_t previous = 0;
  if (DeltaMode()) TakePrevious(&previous, 1);
  if (!m_Reading) {
    // No changed bit goes in front, since it would cost as much as the value itself; the previous
    // value only decides m_Changed.
    m_Stream->WriteBit(*value != 0);
    if (DeltaMode()) {
      AppendNew(value, 1);
      if (*value != previous) m_Changed = true;
    } else {
      m_Changed = true;
    }
    return;
  }
  bool bit = false;
  if (m_Stream->ReadBit(bit))
    *value = bit ? 1 : 0;
  else
    m_Ok = false;
  if (DeltaMode()) AppendNew(value, 1);
}

void NetworkBitStream::SerializeChar(char* value) {
  SerializeValue<char>(
      value, [](char a, char b) { return a != b; },
      [this](char v) {
        auto byte = static_cast<uint8_t>(v);
        m_Stream->WriteBits(&byte, 8);
      },
      [this](char& v) {
        uint8_t byte = 0;
        if (!m_Stream->ReadBits(&byte, 8)) return false;
        v = static_cast<char>(byte);
        return true;
      },
      char{}, true);
}

template <typename T>
void NetworkBitStream::SerializeInteger(T* value) {
  SerializeValue<T>(
      value, [](T a, T b) { return a != b; },
      [this](T v) {
        if constexpr (sizeof(T) == 2)
          m_Stream->WriteUInt16(static_cast<uint16_t>(v));
        else
          m_Stream->WriteUInt32(static_cast<uint32_t>(v));
      },
      [this](T& v) {
        // The wire calls take unsigned types, and casting back restores the sign: a short of -2
        // travels as 65534.
        std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t> raw = 0;
        bool read = false;
        if constexpr (sizeof(T) == 2)
          read = m_Stream->ReadUInt16(raw);
        else
          read = m_Stream->ReadUInt32(raw);
        if (read) v = static_cast<T>(raw);
        return read;
      },
      T{}, true);
}

void NetworkBitStream::SerializeShort(int16_t* value) { SerializeInteger(value); }

void NetworkBitStream::SerializeInt(int32_t* value) { SerializeInteger(value); }

void NetworkBitStream::SerializeFloat(float* value, float maxDelta) {
  SerializeValue<float>(
      value,
      // A difference that is not a number counts as changed.
      [maxDelta](float a, float b) { return !(std::fabs(a - b) <= maxDelta); },
      [this](float v) {
        uint32_t raw = 0;
        std::memcpy(&raw, &v, 4);
        m_Stream->WriteUInt32(raw);
      },
      [this](float& v) {
        uint32_t raw = 0;
        if (!m_Stream->ReadUInt32(raw)) return false;
        std::memcpy(&v, &raw, 4);
        return true;
      },
      0.0f, true);
}

// Each component has its own changed bit in delta mode, so a move along x alone costs 35 bits
// instead of 99.
void NetworkBitStream::SerializeVector3(Vector3f* value, float maxDelta) {
  SerializeFloat(&value->x, maxDelta);
  SerializeFloat(&value->y, maxDelta);
  SerializeFloat(&value->z, maxDelta);
}

void NetworkBitStream::SerializeQuaternion(Quaternionf* value, float maxDelta) {
  SerializeFloat(&value->x, maxDelta);
  SerializeFloat(&value->y, maxDelta);
  SerializeFloat(&value->z, maxDelta);
  SerializeFloat(&value->w, maxDelta);
}

void NetworkBitStream::SerializeViewID(NetworkViewID* value) {
  // Tested before any changed bit is written, so the replacement forms one whole entry. The
  // default id must itself fit the wire form, or the nested call would not end.
  if (!m_Reading && !value->FitsWireForm()) {
    value->Write(*m_Stream);  // logs the refusal, writes nothing
    m_Ok = false;
    NetworkViewID unassigned;
    SerializeViewID(&unassigned);
    return;
  }
  SerializeValue<NetworkViewID>(
      value, [](const NetworkViewID& a, const NetworkViewID& b) { return !a.Equals(b); },
      [this](const NetworkViewID& v) { v.Write(*m_Stream); },
      [this](NetworkViewID& v) { return NetworkViewID::Read(*m_Stream, v); }, NetworkViewID{}, false);
}

void NetworkBitStream::SerializeString(std::string* value) {
  constexpr uint32_t kLimit = netpeer::kStringCoderLimit;
  if (!DeltaMode()) {
    if (!m_Reading) {
      netpeer::EncodeString(*value, kLimit, *m_Stream);
      m_Changed = true;
    } else if (!netpeer::DecodeString(*value, kLimit, *m_Stream)) {
      m_Ok = false;
      value->clear();
    }
    return;
  }
  std::string previous = TakePreviousString();
  if (!m_Reading) {
    // What travels is what the coder keeps, so compare and store the cut text.
    std::string sent = value->substr(0, kLimit - 1);
    // Compared uncut, a text over the limit would differ from its stored form and travel with
    // every update.
    if (sent != previous) {
      m_Stream->Write1();
      netpeer::EncodeString(sent, kLimit, *m_Stream);
      AppendNewString(sent);
      m_Changed = true;
    } else {
      m_Stream->Write0();
      AppendNewString(previous);
    }
    return;
  }
  std::string result = previous;
  bool bit = false;
  if (!m_Stream->ReadBit(bit)) {
    m_Ok = false;
  } else if (bit) {
    std::string read;
    if (netpeer::DecodeString(read, kLimit, *m_Stream))
      result = std::move(read);
    else
      m_Ok = false;
  }
  *value = result;
  AppendNewString(result);
}

void NetworkBitStream::SerializeByteArray(uint8_t* data, uint32_t length) {
  if (!m_Reading) {
    m_Stream->WriteBytes(data, length);
    // Raw bytes have no previous entry to compare with, so any write of them marks the update as
    // changed.
    m_Changed = true;
  } else if (!m_Stream->ReadBytes(data, length)) {
    m_Ok = false;
  }
}
