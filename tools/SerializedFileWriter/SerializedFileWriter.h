#pragma once
// Writes serialized files in the layout the engine's reader takes: header, metadata (engine
// version text, platform, types with optional type trees in the compact or recursive form,
// object table, script types, externals), then the objects' bytes. Formats 5 to 15, either
// byte order. The engine only reads these files; this writer builds test fixtures and the
// game's data folder.
//
//   SerializedFileWriter writer(15, ByteOrder::kLittle);
//   int32_t shared = writer.AddExternal("sharedassets0.assets");
//   writer.AddObject(1, settings);                 // through the class's binary write transfer
//   writer.MapReference(texture->GetInstanceID(), shared, 7);
//   writer.WriteToFile("Data/level0");
//
// References to objects added to the same writer are stored as (0, their path id); others as
// given to MapReference; anything else as the null reference.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/TestSupport/Serialization/ByteStreamWriter.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

class Object;

class SerializedFileWriter {
 public:
  explicit SerializedFileWriter(int32_t formatVersion = 15, ByteOrder order = ByteOrder::kLittle);

  /// Whether the file stores type trees (default on). Without them, a file with objects loads
  /// only when its engine version text matches the engine's.
  void SetTypeTrees(bool present) { m_TypeTrees = present; }
  void SetTargetPlatform(int32_t platform) { m_Platform = platform; }
  void SetEngineVersion(const std::string& text) { m_EngineVersion = text; }
  /// Keep rows in the order added instead of sorting them by path id (to write bad files).
  void PreserveRowOrder(bool preserve) { m_PreserveOrder = preserve; }

  /// Appends an external file; returns its local file id (1 for the first).
  int32_t AddExternal(const std::string& path, int32_t type = 0, const uint32_t (&guid)[4] = kZeroGUID);
  /// Appends a script type; returns its index for AddObjectBytes.
  int16_t AddScriptType(int32_t localFileIndex, int64_t pathID);
  /// Stores a reference to the instance id as (file id, path id).
  void MapReference(int32_t instanceID, int32_t fileID, int64_t pathID) { m_References[instanceID] = {fileID, pathID}; }

  /// An object written, when the file is built, through its class's field walk in the file's
  /// byte order; its class's type tree is stored under its class id.
  template <class T>
  void AddObject(int64_t pathID, T& object, int16_t scriptTypeIndex = -1) {
    Row row;
    row.pathID = pathID;
    row.classID = object.GetClassID();
    row.typeID = row.classID;
    row.scriptTypeIndex = scriptTypeIndex;
    row.object = &object;
    row.write = [&object](bool swapped) { return TransferTest::Write(object, swapped, kTransferPersistentFile); };
    m_Rows.push_back(std::move(row));
  }
  /// A row with the given bytes (class 114 rows, older layouts, damaged data). A type tree,
  /// when given, is stored for the type id.
  void AddObjectBytes(int64_t pathID, int32_t classID, std::vector<uint8_t> bytes, int32_t typeID,
                      int16_t scriptTypeIndex = -1, const TypeTree* tree = nullptr);
  void AddObjectBytes(int64_t pathID, int32_t classID, std::vector<uint8_t> bytes) {
    AddObjectBytes(pathID, classID, std::move(bytes), classID);
  }
  /// Stores (or replaces) the type tree of a type id.
  void SetTypeTree(int32_t typeID, const TypeTree& tree);

  /// The file's bytes; empty (and logged to stderr) when an object cannot be written.
  std::vector<uint8_t> Build();
  bool WriteToFile(const std::string& path);

  int32_t GetFormatVersion() const { return m_Version; }
  static constexpr uint32_t kZeroGUID[4] = {0, 0, 0, 0};

 private:
  struct Row {
    int64_t pathID = 0;
    int32_t classID = 0;
    int32_t typeID = 0;
    int16_t scriptTypeIndex = -1;
    Object* object = nullptr;
    std::function<std::vector<uint8_t>(bool swapped)> write;
    std::vector<uint8_t> bytes;
  };
  struct External {
    std::string path;
    int32_t type = 0;
    uint32_t guid[4] = {0, 0, 0, 0};
  };
  std::vector<uint8_t> BuildMetadata(const std::vector<Row>& rows, const std::vector<uint32_t>& starts);
  void WriteTypes(ByteStreamWriter& out, const std::vector<Row>& rows);
  void WritePathID(ByteStreamWriter& out, int64_t pathID);

  int32_t m_Version;
  ByteOrder m_Order;
  bool m_TypeTrees = true;
  bool m_PreserveOrder = false;
  int32_t m_Platform = 9;
  std::string m_EngineVersion;
  std::vector<Row> m_Rows;
  std::vector<External> m_Externals;
  std::vector<std::pair<int32_t, int64_t>> m_ScriptTypes;
  std::map<int32_t, std::pair<int32_t, int64_t>> m_References;
  std::map<int32_t, TypeTree> m_Trees;
};
