/*
 * Turns a serialized file into in-memory tables and then fills objects from it on demand. Open
 * creates the cached reader, validates the header and copies the metadata into a temporary buffer,
 * which the Parse methods walk in file order with one shared cursor. Types, rows, script types and
 * externals must all be in place before the last step, which rewrites class ids. ReadObject later
 * finds a row by path id, picks a transfer from the stored type tree and byte order, and checks
 * how many bytes were consumed.
 */
#include "Runtime/Files/SerializedFile.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Streams/FileCacherRead.h"
#include "Runtime/Core/Streams/ResourceImage.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/ByteSwap.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TypeTreeBlob.h"

namespace {

// Four 32-bit words, then the endianness byte at index 16, which is used from format 9 on. The
// remaining three bytes are not interpreted.
constexpr uint32_t kHeaderSize = 20;

// Null until a host installs the hook; ReportSizeMismatch then reports the script as unknown.
BehaviourScriptNameFunction g_BehaviourScriptName = nullptr;

/// Bounded reads of metadata values in the file's byte order.
class MetadataCursor {
 public:
  // The cursor is held by reference, so this object, the parser that made it and the free
  // functions reading strings and identifiers all advance the same position.
  MetadataCursor(const uint8_t*& cursor, const uint8_t* end, bool swap) : m_Cursor(cursor), m_End(end), m_Swap(swap) {}
  template <class T>
  bool Read(T& value) {
    // Comparing with the bytes that remain avoids forming a pointer past the end. A failed read
    // moves nothing, and the memcpy allows values at unaligned positions.
    if (size_t(m_End - m_Cursor) < sizeof(T)) return false;
    memcpy(&value, m_Cursor, sizeof(T));
    if (m_Swap && sizeof(T) > 1) SwapEndianBytes(value);
    m_Cursor += sizeof(T);
    return true;
  }
  bool Skip(size_t n) {
    if (size_t(m_End - m_Cursor) < n) return false;
    m_Cursor += n;
    return true;
  }
  // A failure part way leaves the cursor behind the words already read, so the caller has to give
  // up on the metadata.
  bool ReadGUID(uint32_t (&words)[4]) {
    for (uint32_t& word : words)
      if (!Read(word)) return false;
    return true;
  }
  /// A count of records of at least `minRecordSize` bytes that must fit in what remains.
  bool ReadCount(int32_t& count, size_t minRecordSize) {
    // The division is evaluated after the count itself has been consumed, and cannot overflow as a
    // product could. With 100 bytes left and records of at least 18, a count of 5 passes and 6
    // fails. This also limits what callers reserve on the word of the file.
    return Read(count) && count >= 0 && size_t(count) <= size_t(m_End - m_Cursor) / minRecordSize;
  }

 private:
  const uint8_t*& m_Cursor;
  const uint8_t* m_End;
  bool m_Swap;
};

// Assembled from single bytes, so the result does not depend on the host's byte order.
uint32_t ReadBigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

void SetBehaviourScriptNameFunction(BehaviourScriptNameFunction function) { g_BehaviourScriptName = function; }

SerializedFile::SerializedFile() = default;

SerializedFile::~SerializedFile() {
  if (m_Reader) DeleteWithLabel(m_Reader, kMemFile);
  for (ResourceImage*& image : m_ResourceImages) {
    if (image) DeleteWithLabel(image, kMemFile);
    image = nullptr;
  }
  for (auto& [typeID, entry] : m_Types)
    if (entry.tree) DeleteWithLabel(entry.tree, kMemTypeTree);
}

// The creator holds the first reference, since the count starts at 1. Acquire-release ordering
// makes the other holders' earlier writes visible to the thread that destroys the file.
void SerializedFile::Release() {
  if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) DeleteWithLabel(this, kMemSerialization);
}

int32_t SerializedFile::Open(const char* path, ResourceImage* const resourceImages[3], uint32_t blockSize,
                             uint32_t options, uint32_t offset, int64_t length) {
  m_Path = path;
  m_Reader = NewWithLabel<FileCacherRead>(kMemFile, path, blockSize);
  uint64_t streamLength = length < 0 ? m_Reader->GetFileLength() : uint64_t(length);
  // Offsets inside a serialized file are 32-bit; a longer stream is clipped to what they reach.
  m_StreamLength = uint32_t(std::min<uint64_t>(streamLength, UINT32_MAX));
  m_BaseOffset = offset;
  // A null array stands for three null images. From here on the destructor frees them, even if the
  // open fails.
  for (int i = 0; i < 3; ++i) m_ResourceImages[i] = resourceImages ? resourceImages[i] : nullptr;
  m_Options = options | kSerializedFileOpened;
  // A provisional value: once the header is accepted, the file's own endianness byte replaces it.
  m_Swapped = (m_Options & kSerializedFileSwapped) != 0;
  m_FailureReason = "";
  m_FormatVersion = 0;
  m_NewerFormat = false;
  if (!ReadHeaderAndMetadata()) return m_NewerFormat ? kSerializedFileOpenNewerVersion : kSerializedFileOpenFailed;
  return kSerializedFileOpenSuccess;
}

bool SerializedFile::ReadHeaderAndMetadata() {
  // The first test keeps the subtraction from wrapping. The stream length is measured from the
  // start of the underlying file, not from the base offset: a stream of 100 bytes allows a base
  // offset of 80 at most.
  if (m_StreamLength < kHeaderSize || m_StreamLength - kHeaderSize < m_BaseOffset || !m_Reader)
    return Fail("the stream is shorter than the header");
  // The caller may have passed a length larger than the real file, so the reader's own length is
  // tested too.
  if (uint64_t(m_BaseOffset) + kHeaderSize > m_Reader->GetFileLength())
    return Fail("the file is shorter than the header");
  uint8_t header[kHeaderSize];
  m_Reader->DirectRead(header, m_BaseOffset, kHeaderSize);
  uint32_t metadataSize = ReadBigEndian32(header);
  uint32_t fileSize = ReadBigEndian32(header + 4);
  uint32_t version = ReadBigEndian32(header + 8);
  uint32_t dataOffset = ReadBigEndian32(header + 12);
  // Clamped so that a huge version stays a large positive number in the signed field.
  m_FormatVersion = int32_t(std::min<uint32_t>(version, INT32_MAX));
  if (metadataSize == 0xFFFFFFFFu || version == 1) return Fail("the header is invalid");
  if (version > uint32_t(kSerializedFileMaxVersion)) {
    // Only a header that is otherwise sound is "newer" (its sizes fit the stream as a current
    // header's must); random bytes fail as a damaged header.
    const uint64_t end = uint64_t(m_BaseOffset) + fileSize;
    if (fileSize == 0 || fileSize == 0xFFFFFFFFu || end > m_StreamLength || dataOffset > fileSize ||
        uint64_t(kHeaderSize) + metadataSize > fileSize)
      return Fail("the header's sizes do not fit the stream");
    m_NewerFormat = true;
    return Fail("the format version is newer than 15");
  }

  uint8_t endianness = 0;
  uint64_t metadataStart = 0;
  uint32_t metadataLength = 0;
  uint32_t dataBound = 0;
  uint64_t streamEnd = uint64_t(m_BaseOffset) + fileSize;
  if (version >= 9) {
    // Checked before any metadata is read, because fileSize becomes the bound for every object's
    // bytes below.
    if (dataOffset > fileSize || streamEnd > m_StreamLength || fileSize == 0 || fileSize == 0xFFFFFFFFu)
      return Fail("the header's sizes do not fit the stream");
    if (uint64_t(kHeaderSize) + metadataSize > fileSize) return Fail("the metadata reaches past the file");
    endianness = header[16];
    metadataStart = uint64_t(m_BaseOffset) + kHeaderSize;
    metadataLength = metadataSize;
    dataBound = fileSize;
  } else {
    // Older formats end with the metadata. With base offset 0, file size 1000 and metadata size
    // 200, the endianness byte is at 800, the metadata fills the 199 bytes from 801 to 999, and
    // objects must end by 800.
    if (metadataSize == 0 || fileSize < metadataSize || streamEnd > m_StreamLength)
      return Fail("the header's sizes do not fit the stream");
    uint64_t endiannessPosition = uint64_t(m_BaseOffset) + fileSize - metadataSize;
    m_Reader->DirectRead(&endianness, endiannessPosition, 1);
    metadataStart = endiannessPosition + 1;
    metadataLength = metadataSize - 1;
    // Rows of these formats are taken as relative to the start of the serialized file, so the
    // header's data offset word is disregarded.
    dataOffset = 0;
    dataBound = fileSize - metadataSize;
  }
  if (metadataStart + metadataLength > m_Reader->GetFileLength()) return Fail("the metadata reaches past the file");
  if (endianness > 1) return Fail("the endianness byte is invalid");
  // From here the file's byte decides how metadata is read and which transfer ReadObject picks.
  m_Swapped = endianness == 1;
  if (m_Swapped) m_Options |= kSerializedFileSwapped;

  // This buffer is gone when the function returns, so nothing that is kept may point into it.
  dynamic_array<uint8_t> metadata(kMemSerialization);
  metadata.resize_uninitialized(metadataLength);
  if (metadataLength) m_Reader->DirectRead(metadata.data(), metadataStart, metadataLength);
  if (!ParseMetadata(metadata.data(), metadata.data() + metadataLength, dataOffset, dataBound)) return false;
  // Formats up to 10 get their script-type list from the objects themselves, which needs the type
  // trees and rows just parsed. RemapClassIDs follows because it looks up both that list and the
  // externals.
  if (m_FormatVersion <= 10 && !ExtractScriptTypes()) return false;
  RemapClassIDs();
  return true;
}

// The sections have no directory: each one starts where the previous one stopped, so every field
// must be consumed in order, including those whose value is dropped.
bool SerializedFile::ParseMetadata(const uint8_t* start, const uint8_t* end, uint32_t dataOffset, uint32_t dataBound) {
  const uint8_t* cursor = start;
  MetadataCursor in(cursor, end, m_Swapped);
  if (m_FormatVersion >= 7) ReadMetadataString(m_EngineVersion, cursor, end);
  if (m_FormatVersion >= 8) {
    if (!in.Read(m_TargetPlatform)) return Fail("the metadata ends inside the platform");
    // Refused before the types and objects are parsed.
    if (m_TargetPlatform != kSerializedFileTargetPlatform) {
      ErrorString(
          FormatString("The file can not be loaded because it was created for another build target that is "
                       "not compatible with "
                       "this platform.\nPlease make sure to build AssetBundles using the build target "
                       "platform that it is used "
                       "by.\nFile's Build target is: %d\n",
                       m_TargetPlatform));
      return Fail("the file was built for another platform");
    }
  }
  if (!ParseTypes(cursor, end)) return false;
  // Formats 7 to 13 have four bytes between the types and the object table; leaving them unread
  // would shift every later field.
  if (m_FormatVersion >= 7 && m_FormatVersion <= 13 && !in.Skip(4)) return Fail("the metadata ends after the types");
  if (!ParseObjectTable(start, cursor, end, dataOffset, dataBound)) return false;
  // Has to wait for the types and the object table, since the check depends on whether there are
  // objects and type trees.
  if (!CheckEngineVersion()) return false;

  if (m_FormatVersion >= 11) {
    int32_t count = 0;
    if (!in.ReadCount(count, 8)) return Fail("the script-type count is invalid");
    m_ScriptTypes.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      ScriptTypeReference reference;
      if (!in.Read(reference.localFileIndex) ||
          !ReadLocalIdentifier(reference.pathID, m_FormatVersion, start, cursor, end, m_Swapped))
        return Fail("the metadata ends inside the script types");
      m_ScriptTypes.push_back(reference);
    }
  }
  if (!ParseExternals(cursor, end)) return false;
  // The closing string is consumed but not kept.
  if (m_FormatVersion >= 5) {
    CoreString ignored;
    ReadMetadataString(ignored, cursor, end);
  }
  return true;
}

bool SerializedFile::ParseTypes(const uint8_t*& cursor, const uint8_t* end) {
  MetadataCursor in(cursor, end, m_Swapped);
  int32_t count = 0;
  // From format 13 on a flag says whether trees are stored. Earlier formats store a tree with
  // every type, so a nonzero count implies them.
  if (m_FormatVersion >= 13) {
    uint8_t flag = 0;
    if (!in.Read(flag)) return Fail("the metadata ends inside the types");
    m_TypeTreesPresent = flag != 0;
    if (!in.ReadCount(count, 20)) return Fail("the type count is invalid");
  } else {
    if (!in.ReadCount(count, 4)) return Fail("the type count is invalid");
    m_TypeTreesPresent = count > 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t typeID = 0;
    if (!in.Read(typeID)) return Fail("the metadata ends inside the types");
    TypeEntry& entry = GetTypeEntry(typeID);
    // A type id that occurs twice keeps the later tree; the earlier one is freed here, as the
    // entry was its only owner.
    if (entry.tree) {
      DeleteWithLabel(entry.tree, kMemTypeTree);
      entry.tree = nullptr;
    }
    if (m_FormatVersion >= 13) {
      SerializedTypeEntry stored;
      if (!ReadTypeEntry(stored, m_FormatVersion, m_TypeTreesPresent, typeID, cursor, end, m_Swapped))
        return Fail("a stored type is invalid");
      entry.scriptHash = stored.m_ScriptID;
      entry.typeHash = stored.m_TypeHash;
      entry.tree = stored.m_OldType;
      // Ownership has moved to the entry, so the temporary must let go of the pointer.
      stored.m_OldType = nullptr;
    } else {
      TypeTree* tree = NewWithLabel<TypeTree>(kMemTypeTree, kMemTypeTree);
      // The tree is attached to the entry only after it parsed completely. Until then nothing else
      // owns it, so a failure has to free it here.
      if (!ReadTypeTreeBlob(*tree, cursor, end, m_FormatVersion, m_Swapped)) {
        DeleteWithLabel(tree, kMemTypeTree);
        return Fail("a stored type tree is invalid");
      }
      entry.tree = tree;
    }
  }
  return true;
}

bool SerializedFile::ParseObjectTable(const uint8_t* start, const uint8_t*& cursor, const uint8_t* end,
                                      uint32_t dataOffset, uint32_t dataBound) {
  MetadataCursor in(cursor, end, m_Swapped);
  int32_t count = 0;
  // The 18 bytes only limit the count, and with it the reserve; each field is still bounds-checked
  // as it is read.
  if (!in.ReadCount(count, 18)) return Fail("the object count is invalid");
  m_Objects.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    ObjectTableEntry row;
    uint16_t classID = 0;
    uint16_t scriptIndex = 0;
    if (!ReadLocalIdentifier(row.pathID, m_FormatVersion, start, cursor, end, m_Swapped) || !in.Read(row.byteStart) ||
        !in.Read(row.byteSize) || !in.Read(row.typeID) || !in.Read(classID) || !in.Read(scriptIndex))
      return Fail("the metadata ends inside the object table");
    if (m_FormatVersion >= 15 && !in.Read(row.stripped)) return Fail("the metadata ends inside the object table");
    // Read unsigned and reinterpreted as signed, so a stored 0xFFFF becomes -1, which for the
    // script index means none. Before format 11 the stored index is ignored and ExtractScriptTypes
    // assigns one.
    row.classID = int16_t(classID);
    row.scriptTypeIndex = m_FormatVersion >= 11 ? int16_t(scriptIndex) : int16_t(-1);
    // Summed in 64 bits so that three large 32-bit values cannot wrap past the test. A row with
    // start 100 and size 50 under a data offset of 4096 ends at 4246, and its start is then stored
    // as 4196.
    uint64_t objectEnd = uint64_t(row.byteStart) + dataOffset + row.byteSize;
    if (objectEnd > UINT32_MAX || objectEnd > dataBound) return Fail("an object's bytes lie outside the file");
    row.byteStart += dataOffset;
    // Lookups bisect the table, so it must be strictly ascending by path id.
    if (!m_Objects.empty() && row.pathID <= m_Objects.back().pathID) {
      ErrorString(
          FormatString("The serialized file '%s' is corrupted: its object table is not in ascending path-id order.",
                       m_Path.c_str()));
      return Fail("the object table's path ids do not ascend");
    }
    m_Objects.push_back(row);
  }
  return true;
}

bool SerializedFile::ParseExternals(const uint8_t*& cursor, const uint8_t* end) {
  MetadataCursor in(cursor, end, m_Swapped);
  int32_t count = 0;
  if (!in.ReadCount(count, 1)) return Fail("the external count is invalid");
  for (int32_t i = 0; i < count; ++i) {
    ExternalFileReference reference;
    // Format 6 and later put an extra string before each external, which is read past. GUID and
    // type exist from format 5 on; older files keep the zero defaults.
    if (m_FormatVersion > 5) {
      CoreString ignored;
      ReadMetadataString(ignored, cursor, end);
    }
    if (m_FormatVersion >= 5 && (!in.ReadGUID(reference.guid) || !in.Read(reference.type)))
      return Fail("the metadata ends inside the externals");
    ReadMetadataString(reference.path, cursor, end);
    // File order matters: the first external pushed is the one GetExternal returns for index 1.
    m_Externals.push_back(std::move(reference));
  }
  return true;
}

// The text matters only when objects would be read without a stored tree. Their layout cannot be
// compared then, so ReadObject has to assume the current one.
bool SerializedFile::CheckEngineVersion() {
  if (m_Objects.empty() || m_TypeTreesPresent || IsBuiltinResourceFile()) return true;
  size_t lineFeed = m_EngineVersion.find('\n');
  // Without a line feed the whole text must equal the expected version. With one, only what
  // follows the first line feed counts, and it must be exactly "2": a text ending in "\n2" passes
  // whatever precedes it, while "\n3" fails.
  bool matches = lineFeed == CoreString::npos ? m_EngineVersion == kSerializedFileEngineVersion
                                              : m_EngineVersion.compare(lineFeed + 1, CoreString::npos, "2") == 0;
  if (matches) return true;
  ErrorString(std::string("Invalid serialized file version. File: \"") + m_Path.c_str() + "\". Expected version: " +
              kSerializedFileEngineVersion + ". Actual version: " + m_EngineVersion.c_str() + ".");
  return Fail("the engine version text does not match");
}

// Finds each behaviour's script reference by adding up the stored sizes of the root's direct
// children until m_Script is reached, then reads it from the object's bytes. Distinct references
// are collected in m_ScriptTypes, and the row receives the index.
bool SerializedFile::ExtractScriptTypes() {
  for (ObjectTableEntry& row : m_Objects) {
    if (row.classID != kGameBehaviourClassID) continue;
    auto found = m_Types.find(row.typeID);
    const TypeTree* tree = found != m_Types.end() ? found->second.tree : nullptr;
    uint64_t offset = 0;
    bool located = false;
    if (tree) {
      for (TypeTreeIterator child = tree->Root().FirstChild(); child; child = child.NextSibling()) {
        const TypeTreeNode& node = child.Node();
        // A child of size -1 has no fixed length, so the offset of anything after it is unknown
        // and the search ends unsuccessfully.
        if (node.m_ByteSize == -1) break;
        if (strcmp(child.GetName(), "m_Script") == 0) {
          located = true;
          break;
        }
        offset += uint32_t(node.m_ByteSize);
        // This flag pads the position after the field to a multiple of four: a one-byte field at
        // offset 0 moves it to 1, which becomes 4.
        if (node.m_MetaFlag & 0x4000u) offset = (offset + 3) & ~uint64_t(3);
      }
    }
    // The reference is read only inside the object's own bytes.
    if (!located || offset + 8 > row.byteSize) {
      ErrorString("Script extraction failure");
      return Fail("a behaviour's script reference could not be found");
    }
    int32_t reference[2] = {0, 0};
    // The row's start already includes the data offset, so only the base offset is added. The
    // reference is two 32-bit values here, and the second is widened to a 64-bit path id.
    m_Reader->DirectRead(reference, uint64_t(m_BaseOffset) + row.byteStart + offset, 8);
    if (m_Swapped) {
      SwapEndianBytes(reference[0]);
      SwapEndianBytes(reference[1]);
    }
    ScriptTypeReference script{reference[0], int64_t(reference[1])};
    auto existing = std::find(m_ScriptTypes.begin(), m_ScriptTypes.end(), script);
    if (existing == m_ScriptTypes.end()) {
      // The index must fit a signed 16-bit field; with this limit the highest one is 0x7FFE.
      if (m_ScriptTypes.size() >= 0x7FFF) return Fail("too many script types");
      m_ScriptTypes.push_back(script);
      // Looked up again because push_back may have moved the storage.
      existing = m_ScriptTypes.end() - 1;
    }
    row.scriptTypeIndex = int16_t(existing - m_ScriptTypes.begin());
  }
  return true;
}

void SerializedFile::RemapClassIDs() {
  for (ObjectTableEntry& row : m_Objects) {
    // From format 11 on the index comes straight from the file and was not compared with the
    // list's size, so it is bounded here before use.
    if (row.classID == kGameBehaviourClassID && row.scriptTypeIndex >= 0 &&
        size_t(row.scriptTypeIndex) < m_ScriptTypes.size()) {
      const ScriptTypeReference& script = m_ScriptTypes[size_t(row.scriptTypeIndex)];
      const ExternalFileReference* external = script.localFileIndex >= 1 ? GetExternal(script.localFileIndex) : nullptr;
      // A behaviour whose script is object 12000 of the default resources, recognized by path or
      // by GUID, becomes class 218 without a script. It thereby loses the leniency ReadObject
      // grants to behaviours: a size mismatch now counts as damage.
      if (external && script.pathID == 12000) {
        bool builtin = external->path == kDefaultResourcesPath || (external->guid[0] == 0 && external->guid[1] == 0 &&
                                                                   external->guid[2] == 14 && external->guid[3] == 0);
        if (builtin) {
          row.classID = 218;
          row.scriptTypeIndex = -1;
        }
      }
    }
    // Only the class id changes. The type id still leads to the stored tree, and because it then
    // differs from the object's class, such a row does not trigger the layout comparison in
    // ReadObject.
    switch (row.classID) {
      case 241: row.classID = 240; break;
      case 243: row.classID = 273; break;
      case 245: row.classID = 272; break;
      case 1012: row.classID = 1011; break;
      default: break;
    }
  }
}

const ObjectTableEntry* SerializedFile::FindEntry(int64_t pathID) const {
  // Rows are strictly ascending by path id, and most files number their objects without gaps:
  // then the row sits at its id's distance from the first, found without a search.
  if (!m_Objects.empty()) {
    // Unsigned arithmetic handles ids below the first one: with a first id of 1, id 5 gives index
    // 4, while id 0 wraps to a huge value and fails the range test. Where ids have gaps, the
    // comparison fails and the search below takes over.
    const uint64_t index = uint64_t(pathID) - uint64_t(m_Objects.front().pathID);
    if (index < m_Objects.size() && m_Objects[size_t(index)].pathID == pathID) return &m_Objects[size_t(index)];
  }
  auto it = std::lower_bound(m_Objects.begin(), m_Objects.end(), pathID,
                             [](const ObjectTableEntry& row, int64_t id) { return row.pathID < id; });
  return it != m_Objects.end() && it->pathID == pathID ? &*it : nullptr;
}

int32_t SerializedFile::GetClassID(int64_t pathID) const {
  const ObjectTableEntry* row = FindEntry(pathID);
  return row ? row->classID : -1;
}

bool SerializedFile::GetObjectInfo(int64_t pathID, int32_t& classID, ScriptTypeReference& scriptType,
                                   MemoryLabel& label) const {
  const ObjectTableEntry* row = FindEntry(pathID);
  if (!row) return false;
  classID = row->classID;
  scriptType = ScriptTypeReference{-1, 0};
  if (row->scriptTypeIndex >= 0 && size_t(row->scriptTypeIndex) < m_ScriptTypes.size())
    scriptType = m_ScriptTypes[size_t(row->scriptTypeIndex)];
  label = m_ObjectLabel;
  return true;
}

void SerializedFile::ListObjectPathIDs(dynamic_array<int64_t>& out) const {
  for (const ObjectTableEntry& row : m_Objects) {
    // Class ids are tested after remapping, so a row is judged by its replacement class.
    const TypeInfo* info = FindTypeInfo(row.classID);
    if (info && info->factory) out.push_back(row.pathID);
  }
}

// Looking up an unknown id inserts an empty entry. References stay valid as more types are added,
// since a map does not move its elements.
TypeEntry& SerializedFile::GetTypeEntry(int32_t typeID) { return m_Types[typeID]; }

void SerializedFile::AddExternal(const ExternalFileReference& reference) { m_Externals.push_back(reference); }

const ExternalFileReference* SerializedFile::GetExternal(int32_t localFileIndex) const {
  if (localFileIndex < 1 || size_t(localFileIndex) > m_Externals.size()) return nullptr;
  return &m_Externals[size_t(localFileIndex - 1)];
}

// --- reading one object --------------------------------------------------------------------------

bool SerializedFile::ReadObject(int64_t pathID, bool persistent, Object& object) {
  const ObjectTableEntry* row = FindEntry(pathID);
  // A missing row is not treated as damage: the object stays untouched and the result is true, so
  // callers who need to know must ask HasObject.
  if (!row) return true;
  TypeEntry& type = GetTypeEntry(row->typeID);
  // The cached state first: once the type is compared, no object pays for the class lookup.
  if (m_TypeTreesPresent && type.comparisonState == TypeEntry::kNotCompared && object.GetClassID() == row->typeID) {
    TypeTree current(kMemTypeTree);
    BuildTypeTreeForObject(object, current, m_Options | 0x2000u);
    type.comparisonState = type.tree && TypeTreesEqual(type.tree->Root(), current.Root()) ? TypeEntry::kSameLayout
                                                                                          : TypeEntry::kDifferentLayout;
  }
  uint32_t flags = m_Options | kTransferPersistentFile | kTransferLoadingThread;
  if (m_Swapped) flags |= kTransferSwapEndianness;
  object.SetPersistent(persistent);

  uint64_t position = uint64_t(m_BaseOffset) + row->byteStart;
  uint64_t consumed = 0;
  bool mismatch = false;
  // A type that has a tree but was not compared also comes here; only a proven equal layout
  // permits the direct reads.
  if (type.tree && type.comparisonState != TypeEntry::kSameLayout) {
    SafeReadTransfer transfer;
    transfer.SetupReading(*type.tree, m_Reader, position, row->byteSize, flags, object.GetMemoryLabel());
    // Defaults go in first, so a member the stored layout does not supply does not keep an earlier
    // value.
    object.ResetToDefaults();
    object.TransferSafeRead(transfer);
    consumed = transfer.FinishReading();
    // Stored fields may go unused in this read, so consuming less than the stored size is
    // accepted; the two direct reads must match it exactly.
    mismatch = consumed > row->byteSize;
  } else if (m_Swapped) {
    SwappedBinaryReadTransfer transfer(flags, object.GetMemoryLabel());
    transfer.GetCache().Init(m_Reader, position, row->byteSize);
    object.TransferReadSwapped(transfer);
    // A read that ran past its object (the position is then pinned) is as damaged as a short one.
    const bool overran = transfer.GetCache().IsOutOfBounds();
    consumed = transfer.GetCache().End() - position;
    mismatch = overran || consumed != row->byteSize;
  } else {
    BinaryReadTransfer transfer(flags, object.GetMemoryLabel());
    transfer.GetCache().Init(m_Reader, position, row->byteSize);
    // Of the three reads, only this one hands over the resource images.
    transfer.GetCache().SetResourceImages(m_ResourceImages[0], m_ResourceImages[1], m_ResourceImages[2]);
    object.TransferRead(transfer);
    const bool overran = transfer.GetCache().IsOutOfBounds();
    // The distance from the object's first byte: a read that starts at 4196 and stops at 4246
    // consumed 50 bytes.
    consumed = transfer.GetCache().End() - position;
    mismatch = overran || consumed != row->byteSize;
  }
  if (mismatch) ReportSizeMismatch(*row, object, consumed);
  if (IsBuiltinResourceFile()) object.SetHideFlags(0x3Fu);
  // The row's class decides, after remapping: a behaviour with a mismatch is reported yet still
  // counts as read.
  return !mismatch || row->classID == kGameBehaviourClassID;
}

void SerializedFile::ReportSizeMismatch(const ObjectTableEntry& entry, Object& object, uint64_t consumed) {
  // Both sizes are capped because the messages print them as int.
  int read = int(std::min<uint64_t>(consumed, INT32_MAX));
  int expected = int(std::min<uint32_t>(entry.byteSize, INT32_MAX));
  if (entry.classID == kGameBehaviourClassID) {
    // The name is null both when no hook is installed and when the hook does not know the script.
    const char* scriptName = g_BehaviourScriptName ? g_BehaviourScriptName(object) : nullptr;
    std::string name = scriptName ? FormatString("probably %s?", scriptName) : "script unknown or not yet loaded";
    ErrorString(
        FormatString("A script behaviour (%s) has a different serialization layout when loading. (Read %d bytes "
                     "but expected %d bytes)\nDid you #ifdef VELTO_EDITOR a section of your serialized "
                     "properties in any of your scripts?",
                     name.c_str(), read, expected));
  } else {
    ErrorString(
        FormatString("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                     ClassIDToName(entry.classID), read, expected));
  }
}
