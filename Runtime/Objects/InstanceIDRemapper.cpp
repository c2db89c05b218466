/*
 * Translates in both directions by trying the contiguous range first and then two ordered maps
 * that mirror each other. An id made on demand is written to both maps and a removal takes it out
 * of both, so neither may be changed alone. The range exists only as its bounds and file index, so
 * the removal and collection functions, which walk the maps, do not see its ids.
 */
#include "Runtime/Objects/InstanceIDRemapper.h"

#include <limits>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Objects/ObjectRegistry.h"

InstanceIDRemapper::InstanceIDRemapper() = default;

// A path id of the range's file maps arithmetically only inside the range; anything else
// (a stray or hostile path id) goes through the maps rather than wrapping into other ids.
bool InstanceIDRemapper::InRangeFile(int32_t fileIndex, int64_t pathID) const {
  // The last term is the range's largest path id, (110 - 102) / 2 = 4 for ids 102 to 110. Testing
  // the path id before it is doubled keeps a huge one from overflowing.
  return m_RangeFileIndex != -1 && fileIndex == m_RangeFileIndex && pathID >= 0 &&
         pathID <= (int64_t(m_RangeEnd) - int64_t(m_RangeStart)) / 2;
}

bool InstanceIDRemapper::InstanceIDToFileAndLocalID(int32_t instanceID, SerializedObjectIdentifier& out) const {
  // Both bounds belong to the range: with ids 102 to 110, id 106 gives path id 2 and id 110 gives
  // 4.
  if (m_RangeFileIndex != -1 && instanceID >= m_RangeStart && instanceID <= m_RangeEnd) {
    out.serializedFileIndex = m_RangeFileIndex;
    out.localIdentifierInFile = (int64_t(instanceID) - int64_t(m_RangeStart)) / 2;
    return true;
  }
  auto found = m_IDToPair.find(instanceID);
  if (found == m_IDToPair.end()) {
    out = SerializedObjectIdentifier{};
    return false;
  }
  out = found->second;
  return true;
}

int32_t InstanceIDRemapper::GetOrCreateInstanceID(int32_t fileIndex, int64_t pathID) {
  if (fileIndex == -1) return 0;
  if (InRangeFile(fileIndex, pathID)) return int32_t(int64_t(m_RangeStart) + 2 * pathID);
  SerializedObjectIdentifier key{fileIndex, pathID};
  auto found = m_PairToID.find(key);
  if (found != m_PairToID.end()) return found->second;
  // Ids advance by 2, so a higher value would overflow the signed addition below. Neither map has
  // been touched at this point.
  if (m_HighestInstanceID > std::numeric_limits<int32_t>::max() - 2) {
    ErrorString("Persistent instance ids are exhausted.");
    return 0;
  }
  m_HighestInstanceID += 2;
  m_PairToID.emplace(key, m_HighestInstanceID);
  m_IDToPair.emplace(m_HighestInstanceID, key);
  return m_HighestInstanceID;
}

void InstanceIDRemapper::RemoveFile(int32_t fileIndex, dynamic_array<int32_t>& removedIDs) {
  // Pairs sort by file index and then path id, so a file's pairs are adjacent and end where the
  // next file index would begin. The largest index has no successor, hence end() in that case.
  auto first = m_PairToID.lower_bound(SerializedObjectIdentifier{fileIndex, std::numeric_limits<int64_t>::min()});
  auto last =
      fileIndex == std::numeric_limits<int32_t>::max()
          ? m_PairToID.end()
          : m_PairToID.lower_bound(SerializedObjectIdentifier{fileIndex + 1, std::numeric_limits<int64_t>::min()});
  for (auto i = first; i != last; ++i) {
    if (i->first.serializedFileIndex != fileIndex) ErrorString("i->first.serializedFileIndex != serializedFileIndex");
    m_IDToPair.erase(i->second);
    removedIDs.push_back(i->second);
  }
  m_PairToID.erase(first, last);
}

void InstanceIDRemapper::RemoveInstanceID(int32_t instanceID) {
  auto found = m_IDToPair.find(instanceID);
  if (found == m_IDToPair.end()) return;
  // The reverse entry holds the key of the forward one, so it must be read before it is erased.
  m_PairToID.erase(found->second);
  m_IDToPair.erase(found);
}

void InstanceIDRemapper::CollectLiveInstanceIDs(int32_t fileIndex, std::set<int32_t>& out) const {
  auto i = m_PairToID.lower_bound(SerializedObjectIdentifier{fileIndex, std::numeric_limits<int64_t>::min()});
  for (; i != m_PairToID.end() && i->first.serializedFileIndex == fileIndex; ++i)
    if (InstanceIDToObjectIfLive(i->second)) out.insert(i->second);
}

void InstanceIDRemapper::SetContiguousRange(int32_t start, int32_t end, int32_t fileIndex, int32_t highestID) {
  m_RangeStart = start;
  m_RangeEnd = end;
  m_RangeFileIndex = fileIndex;
  m_HighestInstanceID = highestID;
}

bool InstanceIDRemapper::BeginContiguousRange(int32_t fileIndex, int64_t largestPathID) {
  if (largestPathID < 0) largestPathID = 0;
  int64_t start = int64_t(m_HighestInstanceID) + 2;
  if (largestPathID > (int64_t(std::numeric_limits<int32_t>::max()) - start) / 2) return false;
  int64_t end = start + 2 * largestPathID;
  // Passing the end as the highest id makes later ids start beyond the range. From a highest id of
  // 100 and a largest path id of 4, the range is 102 to 110 and the next id made is 112.
  SetContiguousRange(int32_t(start), int32_t(end), fileIndex, int32_t(end));
  return true;
}

void InstanceIDRemapper::ClearContiguousRange() {
  m_RangeStart = 0;
  m_RangeEnd = 0;
  // The file index alone switches the range off, since both lookups test it against -1 before
  // using the bounds.
  m_RangeFileIndex = -1;
}

void InstanceIDRemapper::ReserveInstanceIDs() {
  if (m_HighestInstanceID <= 9999) m_HighestInstanceID = 10000;
}
