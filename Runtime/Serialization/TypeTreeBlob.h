#pragma once
// Stored type trees and type entries inside a serialized file's metadata. A stored tree is in
// the compact form (file version 10, or 12 and later: node records and a string buffer) or the
// older recursive form (other versions). Metadata is untrusted: every count, level and name
// reference is checked against the bytes that remain before anything is sized or read, and a
// bad tree is refused (false), never read past the metadata's end.

#include <cstdint>

#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Serialization/TypeTree.h"

/// Which form a file version stores its trees in.
inline bool UsesCompactTypeTreeFormat(int32_t fileVersion) { return fileVersion == 10 || fileVersion >= 12; }

/// Reads one stored tree into `tree` (reset first), advancing the cursor past it.
bool ReadTypeTreeBlob(TypeTree& tree, const uint8_t*& cursor, const uint8_t* end, int32_t fileVersion, bool swap);

/// What a serialized file keeps per class: script id, type hash (each stored as four 4-byte
/// words, kept in memory in word order), the stored tree (owned, under
/// the "TypeTree" label) and whether the stored layout differs from the current one.
class SerializedTypeEntry {
 public:
  SerializedTypeEntry() = default;
  ~SerializedTypeEntry();
  SerializedTypeEntry(const SerializedTypeEntry&) = delete;
  SerializedTypeEntry& operator=(const SerializedTypeEntry&) = delete;

  int32_t m_ClassID = 0;
  Hash128 m_ScriptID;
  Hash128 m_TypeHash;
  TypeTree* m_OldType = nullptr;
  bool m_LayoutDiffers = true;

  /// Sets the differs flag: no stored tree, no current tree, or trees not equal.
  void CompareWithCurrent(const TypeTree* current);
  void DestroyTree();
};

/// File version 13 and later; the class id that precedes the entry was read by the caller.
bool ReadTypeEntry(SerializedTypeEntry& entry, int32_t fileVersion, bool typeTreesPresent, int32_t classID,
                   const uint8_t*& cursor, const uint8_t* end, bool swap);

/// Copies characters up to the terminator or the end, then steps past the terminator.
bool ReadMetadataString(CoreString& text, const uint8_t*& cursor, const uint8_t* end);

/// An object's path id: 32-bit below file version 14; from 14 aligned to 4 from the metadata
/// start, then 64-bit. False when the value would pass the end.
bool ReadLocalIdentifier(int64_t& identifier, int32_t fileVersion, const uint8_t* metadataStart, const uint8_t*& cursor,
                         const uint8_t* end, bool swap);
