#include "Runtime/Serialization/SafeReadTransfer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"

static constexpr int64_t kNoCachedIndex = 2147483647;

SafeReadTransfer::SafeReadTransfer() : m_Frames(kMemTempAlloc), m_ArrayFrames(kMemTempAlloc) {
  m_Frames.reserve(64);
  m_ArrayFrames.reserve(64);
}

void SafeReadTransfer::SetupReading(TypeTreeIterator storedRoot, uint64_t startPosition, TransferOptions options,
                                    MemoryLabel label) {
  m_OldBaseType = storedRoot;
  m_StartPosition = int64_t(startPosition);
  m_Options = options;
  m_MemoryLabel = label;
  m_Frames.clear();
  m_ArrayFrames.clear();
  uint64_t end = m_Cache.GetCacher() ? std::min(m_Cache.GetWindowEnd(), m_Cache.GetCacher()->GetFileLength()) : 0;
  m_DataEnd = int64_t(std::min<uint64_t>(end, uint64_t(INT64_MAX)));
}

void SafeReadTransfer::SetupReading(const TypeTree& storedTree, CacheReaderBase* source, uint64_t start, uint64_t size,
                                    TransferOptions options, MemoryLabel label) {
  m_Cache.Init(source, start, size);
  SetupReading(storedTree.Root(), start, options, label);
}

uint64_t SafeReadTransfer::FinishReading() {
  uint64_t end = m_Cache.End();
  return end >= uint64_t(m_StartPosition) ? end - uint64_t(m_StartPosition) : 0;
}

void SafeReadTransfer::ReportDamaged(int64_t position, uint64_t size) {
  if (!m_Cache.GetCacher()) return;
  m_Cache.CheckBounds(position < 0 ? 0 : uint64_t(position), size ? size : 1);
  if (!m_Cache.IsOutOfBounds()) {
    // The range lies inside the source but outside this object's data.
    EmitLogEntry("The serialized data is corrupted: a field lies outside the object's data.", 0, __FILE__, __LINE__,
                 kLogModeSeriousErrorReport, 0, 0, 0);
  }
}

void SafeReadTransfer::ReadRaw(int64_t position, void* destination, size_t size) {
  if (size == 0) return;
  bool inside = position >= m_StartPosition && position <= m_DataEnd && uint64_t(m_DataEnd - position) >= size;
  if (!inside || m_Cache.IsOutOfBounds()) {
    if (!inside && !m_Cache.IsOutOfBounds()) ReportDamaged(position, size);
    memset(destination, 0, size);
    return;
  }
  m_Cache.ReadAt(destination, uint64_t(position), size);
}

int32_t SafeReadTransfer::ReadInt32At(int64_t position) {
  int32_t value = 0;
  ReadRaw(position, &value, 4);
  if (NeedsSwap()) SwapEndianBytes(value);
  return value;
}

static bool IsFlatNode(const TypeTreeNode& n) {
  return n.m_ByteSize >= 0 && !(n.m_MetaFlag & (kMetaAlignBytes | kMetaAnyChildAligned));
}

// Advances a position past a stored node's data. Stops early once past the data's end, so a
// corrupt count cannot make it spin.
int64_t SafeReadTransfer::SkipNode(TypeTreeIterator it, int64_t position) {
  const TypeTreeNode& node = it.Node();
  if (node.m_ByteSize >= 0 && !(node.m_MetaFlag & kMetaAnyChildAligned)) {
    position += node.m_ByteSize;
  } else if (node.m_IsArray) {
    int32_t count = ReadInt32At(position);
    position += 4;
    TypeTreeIterator size = it.FirstChild();
    TypeTreeIterator element = size ? size.NextSibling() : TypeTreeIterator();
    if (element && count > 0) {
      const TypeTreeNode& e = element.Node();
      if (IsFlatNode(e)) {
        position += int64_t(count) * e.m_ByteSize;
      } else {
        for (int32_t i = 0; i < count && position <= m_DataEnd; ++i) {
          int64_t next = SkipNode(element, position);
          if (next == position) break;  // empty elements: the rest are empty too
          position = next;
        }
      }
    }
  } else {
    for (TypeTreeIterator child = it.FirstChild(); child && position <= m_DataEnd; child = child.NextSibling())
      position = SkipNode(child, position);
  }
  if (node.m_MetaFlag & kMetaAlignBytes) position = (position + 3) & ~int64_t(3);
  return position;
}

void SafeReadTransfer::PushFrame(TypeTreeIterator node, const char* expectedType, int64_t position) {
  ReadFrame frame;
  frame.node = node;
  frame.expectedType = expectedType;
  frame.position = position;
  frame.version = 1;
  frame.scanNode = node.FirstChild();
  frame.scanPosition = position;
  m_Frames.push_back(frame);
}

int SafeReadTransfer::BeginField(const char* name, const char* expectedType, SafeReadConverter* converter, bool force) {
  m_FieldRead = false;
  if (converter) *converter = nullptr;
  if (!m_OldBaseType) return kNotFound;

  if (m_Frames.empty()) {
    if (!TypeTreeStringEquals(m_OldBaseType.GetName(), name)) ErrorString("name != m_OldBaseType.Name ()");
    PushFrame(m_OldBaseType, expectedType, m_StartPosition);
    return kMatchesType;
  }

  TypeTreeIterator found;
  int64_t foundPosition = 0;
  {
    ReadFrame& frame = m_Frames.back();
    int64_t position = frame.scanPosition;
    for (TypeTreeIterator child = frame.scanNode; child; child = child.NextSibling()) {
      if (TypeTreeStringEquals(child.GetName(), name)) {
        found = child;
        foundPosition = position;
        break;
      }
      position = SkipNode(child, position);
    }
    if (!found) {
      const RenamedFieldSet* oldNames = LookupRenamedField(GetRenamedFieldRegistry(), frame.expectedType, name);
      position = frame.position;
      for (TypeTreeIterator child = frame.node.FirstChild(); child; child = child.NextSibling()) {
        const char* childName = child.GetName();
        if (TypeTreeStringEquals(childName, name) || (oldNames && oldNames->Contains(childName))) {
          found = child;
          foundPosition = position;
          break;
        }
        position = SkipNode(child, position);
      }
    }
    if (!found) return kNotFound;
    frame.scanNode = found;
    frame.scanPosition = foundPosition;

    // An array's "data" child: locate element number i.
    if (frame.node.Node().m_IsArray && !(found == frame.node.FirstChild()) && !m_ArrayFrames.empty()) {
      ArrayFrame& array = m_ArrayFrames.back();
      const int64_t index = array.elementIndex;
      const TypeTreeNode& element = found.Node();
      if (IsFlatNode(element)) {
        foundPosition += index * element.m_ByteSize;
      } else {
        int64_t i = 0;
        int64_t position2 = foundPosition;
        if (array.cachedIndex <= index) {
          i = array.cachedIndex;
          position2 = array.cachedPosition;
        }
        for (; i < index && position2 <= m_DataEnd; ++i) position2 = SkipNode(found, position2);
        array.cachedIndex = index;
        array.cachedPosition = position2;
        foundPosition = position2;
      }
      ++array.elementIndex;
    }
  }

  PushFrame(found, expectedType, foundPosition);
  const TypeTreeNode& node = found.Node();
  if (force || TypeTreeStringEquals(found.GetTypeName(), expectedType)) {
    if (node.m_ByteSize == -1) return kMatchesType;
    return IsFlatNode(node) ? kFastReadable : kMatchesType;
  }
  if (converter) *converter = FindSafeReadConverter(found.GetTypeName(), expectedType);
  return kNeedsConversion;
}

void SafeReadTransfer::EndField() {
  if (!m_Frames.empty()) m_Frames.pop_back();
  m_FieldRead = true;
}

bool SafeReadTransfer::BeginArray(const char* name, const char* expectedType, int32_t* count) {
  if (BeginField(name, expectedType, nullptr, false) == kNotFound) return false;
  SafeReadConverter converter = nullptr;
  int result = BeginField(CommonString::size, CommonString::int_, &converter, false);
  if (result != kNotFound) {
    if (result > 0) {
      int32_t value = ReadInt32At(GetCurrentPosition());
      if (count) *count = value;
    } else if (converter && count) {
      converter(count, *this);
    }
    EndField();
  }
  m_ArrayFrames.push_back(ArrayFrame{0, -1, kNoCachedIndex});
  return true;
}

void SafeReadTransfer::EndArray() {
  if (!m_ArrayFrames.empty()) m_ArrayFrames.pop_back();
  EndField();
}

int64_t SafeReadTransfer::GetArrayDataPosition() const {
  if (m_Frames.empty()) return m_StartPosition;
  const ReadFrame& frame = m_Frames.back();
  TypeTreeIterator size = frame.node.FirstChild();
  if (!size) return frame.position;
  const TypeTreeNode& n = size.Node();
  return frame.position + (n.m_ByteSize > 0 ? n.m_ByteSize : 4);
}

uint32_t SafeReadTransfer::BoundCount(int64_t count, int64_t dataPosition, uint64_t minElementSize) {
  if (count <= 0) return 0;
  if (minElementSize == 0) minElementSize = 1;
  uint64_t remaining = dataPosition < m_DataEnd ? uint64_t(m_DataEnd - dataPosition) : 0;
  if (uint64_t(count) > remaining / minElementSize) {
    if (!m_Cache.IsOutOfBounds()) ReportDamaged(dataPosition, uint64_t(count) * minElementSize);
    return 0;
  }
  return uint32_t(count);
}

bool SafeReadTransfer::VersionIsCurrent() const {
  if (m_Frames.empty()) return true;
  return m_Frames.back().node.Node().m_Version == m_Frames.back().version;
}
bool SafeReadTransfer::VersionEquals(int32_t version) const {
  return !m_Frames.empty() && m_Frames.back().node.Node().m_Version == version;
}
bool SafeReadTransfer::VersionAtMost(int32_t version) const {
  return !m_Frames.empty() && m_Frames.back().node.Node().m_Version <= version;
}

void SafeReadTransfer::TransferTypelessDataHeader(uint32_t& size, const char* name, TransferMetaFlags) {
  int32_t stored = 0;
  size = 0;
  if (!BeginArray(name, CommonString::TypelessData, &stored)) return;
  m_TypelessDataPosition = GetArrayDataPosition();
  size = BoundCount(stored, m_TypelessDataPosition, 1);
  EndArray();
}

void SafeReadTransfer::TransferTypelessDataBody(uint32_t size, void* destination) {
  if (size != 0 && destination) ReadRaw(m_TypelessDataPosition, destination, size);
}

void SafeReadTransfer::TransferStreamingInfo(const char* name, StreamingInfo& info) {
  SafeReadConverter converter = nullptr;
  int result = BeginField(name, "StreamingInfo", &converter, false);
  if (result == kNotFound) return;
  if (result < 0) {
    if (converter) converter(&info, *this);
  } else {
    Transfer(info.offset, "offset");
    Transfer(info.size, CommonString::size);
    Transfer(info.path, "path");
  }
  EndField();
}

void SafeReadTransfer::TransferPPtr(int32_t& instanceID) {
  LocalIdentifier stored;
  Transfer(stored.fileID, "m_FileID");
  Transfer(stored.pathID, "m_PathID");
  if (m_Options & kTransferPersistentFile)
    instanceID = LocalIdentifierToInstanceID(stored);
  else
    instanceID = stored.fileID;
}
