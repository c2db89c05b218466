#pragma once
// The persistent manager's two-way mapping between persistent instance ids and the objects'
// places in serialized files (file index, path id), and the source of persistent ids: 2, 4,
// 6, ... The ids only grow and are never reused, so a file opened again gives its objects the
// same ids. For a file loaded as a whole, one contiguous range can describe all its ids
// (start + 2 x path id) without an entry per object.
//
// No lock of its own: every caller holds the persistent manager's lock.

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"

struct SerializedObjectIdentifier {
  int32_t serializedFileIndex = -1;
  int64_t localIdentifierInFile = 0;

  friend bool operator<(const SerializedObjectIdentifier& a, const SerializedObjectIdentifier& b) {
    if (a.serializedFileIndex != b.serializedFileIndex) return a.serializedFileIndex < b.serializedFileIndex;
    return a.localIdentifierInFile < b.localIdentifierInFile;
  }
  friend bool operator==(const SerializedObjectIdentifier&, const SerializedObjectIdentifier&) = default;
};

class InstanceIDRemapper {
 public:
  InstanceIDRemapper();

  /// The file place of a persistent id; (-1, 0) and false when it has none.
  bool InstanceIDToFileAndLocalID(int32_t instanceID, SerializedObjectIdentifier& out) const;
  /// The id of a file place, made on first request. File index -1 gives 0.
  int32_t GetOrCreateInstanceID(int32_t fileIndex, int64_t pathID);
  /// Forgets every pair of the file and appends their ids.
  void RemoveFile(int32_t fileIndex, dynamic_array<int32_t>& removedIDs);
  void RemoveInstanceID(int32_t instanceID);
  /// Adds the ids of the file's pairs that have a live object in the instance-id map.
  void CollectLiveInstanceIDs(int32_t fileIndex, std::set<int32_t>& out) const;

  /// Describes the file's ids as start + 2 x path id for ids start..end and sets the highest id.
  void SetContiguousRange(int32_t start, int32_t end, int32_t fileIndex, int32_t highestID);
  /// The range for a whole file whose largest path id is given: it starts at the highest id + 2
  /// and the highest id becomes its end. False (nothing changed) when the end would not fit
  /// in 32 bits.
  bool BeginContiguousRange(int32_t fileIndex, int64_t largestPathID);
  /// Clears the range (start 0, end 0, file -1); the highest id stays.
  void ClearContiguousRange();
  bool HasContiguousRange() const { return m_RangeFileIndex != -1; }
  int32_t GetRangeStart() const { return m_RangeStart; }
  int32_t GetRangeEnd() const { return m_RangeEnd; }

  /// Raises the highest id to 10000 when it is 9999 or less.
  void ReserveInstanceIDs();
  int32_t GetHighestInstanceID() const { return m_HighestInstanceID; }
  size_t GetPairCount() const { return m_PairToID.size(); }

 private:
  using PairMap = std::map<SerializedObjectIdentifier, int32_t, std::less<SerializedObjectIdentifier>,
                           StlAllocator<std::pair<const SerializedObjectIdentifier, int32_t>, kMemSerialization>>;
  using IDMap = std::map<int32_t, SerializedObjectIdentifier, std::less<int32_t>,
                         StlAllocator<std::pair<const int32_t, SerializedObjectIdentifier>, kMemSerialization>>;

  bool InRangeFile(int32_t fileIndex, int64_t pathID) const;

  PairMap m_PairToID;
  IDMap m_IDToPair;
  int32_t m_HighestInstanceID = 0;
  int32_t m_RangeStart = 0;
  int32_t m_RangeEnd = 0;
  int32_t m_RangeFileIndex = -1;
};
