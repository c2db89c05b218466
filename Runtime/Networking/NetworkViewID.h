#pragma once
// The name by which peers refer to one network view: scene ids (kind 1, with the level prefix
// current when the scene was loaded) and allocated ids (from the batches the server hands out).
// The wire form is compact: 16 bits for small ids, 32 bits for the rest.
//
// Scene and allocated ids, their text and equality, and the compact 16- or 32-bit wire form; an id
// the form cannot hold is refused with an error when written.

#include <cstdint>
#include <string>

namespace netpeer {
class BitStream;
}

struct NetworkViewID {
  static constexpr uint32_t kSceneKind = 1;
  static constexpr uint32_t kAllocatedKind = 0;
  /// The largest values the 32-bit wire form holds.
  static constexpr uint32_t kMaxSceneID = 16383;
  static constexpr uint32_t kMaxLevelPrefix = 32767;
  static constexpr uint32_t kMaxAllocatedID = 536870911;

  uint32_t levelPrefix = 0;
  uint32_t id = 0;
  uint32_t kind = kAllocatedKind;

  static NetworkViewID Unassigned() { return {}; }
  bool IsSceneID() const { return kind == kSceneKind; }

  std::string ToString() const;
  bool Equals(const NetworkViewID& other) const {
    return levelPrefix == other.levelPrefix && id == other.id && kind == other.kind;
  }
  bool operator==(const NetworkViewID& other) const { return Equals(other); }

  /// Whether the compact form can hold this id.
  bool FitsWireForm() const;
  /// Appends the compact form. An id the form cannot hold is refused with an error and
  /// nothing is written.
  bool Write(netpeer::BitStream& stream) const;
  /// Reads the compact form; false, with `result` all zero, when too few bits remain.
  static bool Read(netpeer::BitStream& stream, NetworkViewID& result);
};

static_assert(sizeof(NetworkViewID) == 12);
