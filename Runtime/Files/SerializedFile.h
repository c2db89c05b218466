#pragma once
// The reader of one serialized file: scenes, the global managers, shared assets, builtin
// resources and the serialized files inside asset bundles all share this format.
//
// Layout: a 20-byte big-endian header (metadata size, file size, format version, data offset,
// endianness byte), then the metadata in the file's own byte order (engine version text,
// target platform, the types with their optional type trees, the object table, script types,
// externals), then each object's bytes. Versions before 9 keep the metadata at the end of the
// file, preceded by the endianness byte. Formats 5 to 15 are read.
//
// Files are untrusted input. Open reads header and metadata once, into memory, and checks
// everything it keeps: every field lies inside the metadata, every type tree is bounded, the
// object table's path ids strictly ascend (lookups bisect it), every object's byte range lies
// inside the file, and script references are read only inside their object's bytes. A bad
// file fails to open (GetFailureReason says why); nothing of it is read later.
//
// A SerializedFile has no lock: the persistent manager opens and reads it under its own.

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Hash/Hash128.h"
#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Core/Strings/CoreString.h"

class FileCacherRead;
class Object;
class ResourceImage;
class TypeTree;

/// The engine version text that files without type trees must carry.
inline constexpr const char* kSerializedFileEngineVersion = "1.0.0f1";
/// The only target platform this player loads.
inline constexpr int32_t kSerializedFileTargetPlatform = 9;
inline constexpr int32_t kSerializedFileMaxVersion = 15;
inline constexpr uint32_t kSerializedFileBlockSize = 7168;
/// Path of the player's builtin resource file, and of the editor's.
inline constexpr const char* kDefaultResourcesPath = "library/velto default resources";
inline constexpr const char* kEditorResourcesPath = "library/velto editor resources";

/// Options given by the opener; the base of the transfer flags of every object read.
enum : uint32_t {
  kSerializedFileSwapped = 0x200,
  kSerializedFileOpened = 0x100,
  kSerializedFileBuiltinResources = 0x1000000,
};

/// Results of SerializedFile::Open.
enum : int32_t {
  kSerializedFileOpenSuccess = 0,
  kSerializedFileOpenNewerVersion = 1,
  kSerializedFileOpenFailed = -1,
};

struct ObjectTableEntry {
  int64_t pathID = 0;
  /// Absolute within the serialized file (the data offset already added).
  uint32_t byteStart = 0;
  uint32_t byteSize = 0;
  int32_t typeID = 0;
  int16_t classID = 0;
  int16_t scriptTypeIndex = -1;
  uint8_t stripped = 0;
};

struct ScriptTypeReference {
  int32_t localFileIndex = -1;
  int64_t pathID = 0;
  friend bool operator==(const ScriptTypeReference&, const ScriptTypeReference&) = default;
};

struct ExternalFileReference {
  CoreString path;
  int32_t type = 0;
  uint32_t guid[4] = {0, 0, 0, 0};
};

struct TypeEntry {
  enum : int8_t { kNotCompared = -1, kSameLayout = 0, kDifferentLayout = 1 };
  Hash128 scriptHash;
  Hash128 typeHash;
  /// Owned (label TypeTree); null when the file stores no tree for the type.
  TypeTree* tree = nullptr;
  int8_t comparisonState = kNotCompared;
};

class SerializedFile {
 public:
  SerializedFile();
  SerializedFile(const SerializedFile&) = delete;
  SerializedFile& operator=(const SerializedFile&) = delete;

  /// Opens the file at `path`: `offset` is where the serialized file starts inside it and
  /// `length` the stream length (-1: the file's length). The three resource images (may be
  /// null) are owned by the file from now on. Returns 0, 1 (format newer than 15) or -1.
  int32_t Open(const char* path, ResourceImage* const resourceImages[3], uint32_t blockSize, uint32_t options,
               uint32_t offset = 0, int64_t length = -1);

  bool HasObject(int64_t pathID) const { return FindEntry(pathID) != nullptr; }
  /// The row's class id; -1 when there is no row.
  int32_t GetClassID(int64_t pathID) const;
  /// False when no row. The script type is {-1, 0} for a row without one.
  bool GetObjectInfo(int64_t pathID, int32_t& classID, ScriptTypeReference& scriptType, MemoryLabel& label) const;
  /// Appends the path id of every row whose class is registered with a factory, in table order.
  void ListObjectPathIDs(dynamic_array<int64_t>& out) const;
  /// Path id of the last row, 0 for an empty table.
  int64_t GetHighestPathID() const { return m_Objects.empty() ? 0 : m_Objects.back().pathID; }
  /// The type entry of a type id, created empty when absent.
  TypeEntry& GetTypeEntry(int32_t typeID);
  /// Appends an external; its local file index is the new count.
  void AddExternal(const ExternalFileReference& reference);

  /// Reads the row of the path id into the object (nothing without a row), choosing the
  /// plain, byte-swapped or safe read and reporting a size mismatch. False when the object is
  /// damaged: a built-in class whose read did not consume its stored size (a script
  /// behaviour whose layout changed is reported but kept).
  bool ReadObject(int64_t pathID, bool persistent, Object& object);

  void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
  /// Drops one reference; the last one destroys the file.
  void Release();

  const std::vector<ObjectTableEntry, StlAllocator<ObjectTableEntry, kMemSerialization>>& GetObjects() const {
    return m_Objects;
  }
  const dynamic_array<ScriptTypeReference>& GetScriptTypes() const { return m_ScriptTypes; }
  /// Visits every stored type entry in type-id order: visit(typeID, entry).
  template <class Visit>
  void ForEachTypeEntry(Visit&& visit) const {
    for (const auto& [typeID, entry] : m_Types) visit(typeID, entry);
  }
  size_t GetExternalCount() const { return m_Externals.size(); }
  /// External k, 1-based as object references count them; null outside 1..count.
  const ExternalFileReference* GetExternal(int32_t localFileIndex) const;
  bool IsSwapped() const { return m_Swapped; }
  bool HasTypeTrees() const { return m_TypeTreesPresent; }
  int32_t GetTargetPlatform() const { return m_TargetPlatform; }
  int32_t GetFormatVersion() const { return m_FormatVersion; }
  uint32_t GetOptions() const { return m_Options; }
  const CoreString& GetEngineVersion() const { return m_EngineVersion; }
  const CoreString& GetPath() const { return m_Path; }
  bool IsBuiltinResourceFile() const { return (m_Options & kSerializedFileBuiltinResources) != 0; }
  bool IsOpenedAsExternalStream() const { return m_OpenedAsExternalStream; }
  void SetOpenedAsExternalStream(bool value) { m_OpenedAsExternalStream = value; }
  /// Why the last Open failed (empty after a success); for tools and diagnostics.
  const char* GetFailureReason() const { return m_FailureReason; }

  /// Use Release; the destructor is public only for the allocation helpers.
  ~SerializedFile();

 private:
  const ObjectTableEntry* FindEntry(int64_t pathID) const;
  bool Fail(const char* reason) {
    m_FailureReason = reason;
    return false;
  }
  bool ReadHeaderAndMetadata();
  bool ParseMetadata(const uint8_t* start, const uint8_t* end, uint32_t dataOffset, uint32_t dataBound);
  bool ParseTypes(const uint8_t*& cursor, const uint8_t* end);
  bool ParseObjectTable(const uint8_t* start, const uint8_t*& cursor, const uint8_t* end, uint32_t dataOffset,
                        uint32_t dataBound);
  bool ParseExternals(const uint8_t*& cursor, const uint8_t* end);
  bool CheckEngineVersion();
  bool ExtractScriptTypes();
  void RemapClassIDs();
  void ReportSizeMismatch(const ObjectTableEntry& entry, Object& object, uint64_t consumed);

  using TypeMap = std::map<int32_t, TypeEntry, std::less<int32_t>,
                           StlAllocator<std::pair<const int32_t, TypeEntry>, kMemSerialization>>;
  TypeMap m_Types;
  std::vector<ObjectTableEntry, StlAllocator<ObjectTableEntry, kMemSerialization>> m_Objects;
  dynamic_array<ScriptTypeReference> m_ScriptTypes{kMemDynamicArray};
  // A deque never moves its entries when appending.
  std::deque<ExternalFileReference, StlAllocator<ExternalFileReference, kMemSerialization>> m_Externals;
  CoreString m_Path;
  CoreString m_EngineVersion;
  uint32_t m_BaseOffset = 0;
  uint32_t m_StreamLength = 0;
  int32_t m_FormatVersion = 0;
  bool m_NewerFormat = false;  // the last open failed only because the format is newer
  bool m_Swapped = false;
  bool m_TypeTreesPresent = false;
  bool m_OpenedAsExternalStream = false;
  int32_t m_TargetPlatform = -2;
  uint32_t m_Options = 0;
  MemoryLabel m_ObjectLabel = kMemBaseObject;
  FileCacherRead* m_Reader = nullptr;
  ResourceImage* m_ResourceImages[3] = {nullptr, nullptr, nullptr};
  const char* m_FailureReason = "";
  std::atomic<int32_t> m_RefCount{1};
};

/// Hook for messages about behaviours: the full class name of the script a behaviour object
/// refers to, or null when unknown. Installed by the scripting host.
using BehaviourScriptNameFunction = const char* (*)(Object& behaviour);
void SetBehaviourScriptNameFunction(BehaviourScriptNameFunction function);
