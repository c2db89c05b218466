/*
 * Collects rows, externals, script types and type trees, and lays them out as one serialized file
 * in memory. Build turns the rows into bytes, orders them, assigns their byte starts and then has
 * BuildMetadata describe them, with WriteTypes and WritePathID handling the parts that vary by
 * format. The format version decides both which fields exist and whether the metadata comes before
 * or after the object data. Building can add type trees to the writer's own table, while the
 * stored rows stay as they were added.
 */
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Files/SerializedFile.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "tests/TestSupport/Serialization/TypeTreeBlobWriter.h"
#include "tools/SerializedFileWriter/ObjectRows.h"

namespace {

// Overwrites four bytes already present in the buffer. The header's 32-bit fields go through here
// and are big-endian whatever byte order the rest of the file uses.
void WriteBigEndian32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = uint8_t(value >> 24);
  out[at + 1] = uint8_t(value >> 16);
  out[at + 2] = uint8_t(value >> 8);
  out[at + 3] = uint8_t(value);
}

}  // namespace

SerializedFileWriter::SerializedFileWriter(int32_t formatVersion, ByteOrder order)
    : m_Version(formatVersion), m_Order(order), m_EngineVersion(kSerializedFileEngineVersion) {}

int32_t SerializedFileWriter::AddExternal(const std::string& path, int32_t type, const uint32_t (&guid)[4]) {
  External external;
  external.path = path;
  external.type = type;
  std::copy(guid, guid + 4, external.guid);
  m_Externals.push_back(external);
  // The size after the push is the id, so the first external gets 1; 0 stands for the file itself
  // in references.
  return int32_t(m_Externals.size());
}

int16_t SerializedFileWriter::AddScriptType(int32_t localFileIndex, int64_t pathID) {
  m_ScriptTypes.emplace_back(localFileIndex, pathID);
  // Unlike external ids, script type indices count from 0, which leaves -1 free to mean no script
  // type.
  return int16_t(m_ScriptTypes.size() - 1);
}

void SerializedFileWriter::AddObjectBytes(int64_t pathID, int32_t classID, std::vector<uint8_t> bytes, int32_t typeID,
                                          int16_t scriptTypeIndex, const TypeTree* tree) {
  Row row;
  row.pathID = pathID;
  row.classID = classID;
  row.typeID = typeID;
  row.scriptTypeIndex = scriptTypeIndex;
  row.bytes = std::move(bytes);
  m_Rows.push_back(std::move(row));
  // A tree given here replaces the one already held for the type id, so among rows sharing an id
  // the last tree added is the one stored.
  if (tree) SetTypeTree(typeID, *tree);
}

void SerializedFileWriter::SetTypeTree(int32_t typeID, const TypeTree& tree) {
  // Emplace alone would leave an existing entry untouched, so the old tree has to go first.
  m_Trees.erase(typeID);
  m_Trees.emplace(typeID, tree);
}

void SerializedFileWriter::WritePathID(ByteStreamWriter& out, int64_t pathID) {
  // From format 14 on, path ids are 64-bit and aligned. In format 15 an object row ends with a
  // single byte, so without the alignment the next row's id would start off a 4-byte boundary.
  if (m_Version >= 14) {
    out.Align4();
    out.I64(pathID);
  } else {
    out.I32(int32_t(pathID));
  }
}

void SerializedFileWriter::WriteTypes(ByteStreamWriter& out, const std::vector<Row>& rows) {
  // Each type id is listed once, in the order the rows first use it; a tree set for an id that no
  // row uses is not written.
  std::vector<int32_t> typeIDs;
  for (const Row& row : rows)
    if (std::find(typeIDs.begin(), typeIDs.end(), row.typeID) == typeIDs.end()) typeIDs.push_back(row.typeID);
  // From format 13 on, the type entries are written even when trees are off, with a leading flag
  // telling which case it is.
  if (m_Version >= 13) {
    out.U8(m_TypeTrees ? 1 : 0);
    out.I32(int32_t(typeIDs.size()));
    for (int32_t typeID : typeIDs) {
      out.I32(typeID);
      auto tree = m_Trees.find(typeID);
      const TypeTree* stored = m_TypeTrees && tree != m_Trees.end() ? &tree->second : nullptr;
      // With trees on, every entry needs one, so a type without a tree gets an empty one. It is
      // kept in the map, whose elements do not move, so the pointer stays valid for the call
      // below.
      if (m_TypeTrees && !stored) stored = &m_Trees.emplace(typeID, TypeTree(kMemTypeTree)).first->second;
      WriteTypeEntry(typeID, Hash128(), Hash128(), stored, m_Version, out);
    }
    return;
  }
  // Before format 13 an entry is just an id and its tree, so without trees the list is empty and
  // type ids appear only in the object table.
  if (!m_TypeTrees) {
    out.I32(0);
    return;
  }
  out.I32(int32_t(typeIDs.size()));
  for (int32_t typeID : typeIDs) {
    out.I32(typeID);
    auto tree = m_Trees.find(typeID);
    WriteTypeTreeBlob(tree != m_Trees.end() ? tree->second : TypeTree(kMemTypeTree), m_Version, out);
  }
}

// The starts run parallel to the rows and are written as given, so the caller must already have
// them in the form the format expects.
std::vector<uint8_t> SerializedFileWriter::BuildMetadata(const std::vector<Row>& rows,
                                                         const std::vector<uint32_t>& starts) {
  ByteStreamWriter out(m_Order);
  if (m_Version >= 7) out.CString(m_EngineVersion);
  if (m_Version >= 8) out.I32(m_Platform);
  WriteTypes(out, rows);
  if (m_Version >= 7 && m_Version <= 13) out.I32(0);
  out.I32(int32_t(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    WritePathID(out, rows[i].pathID);
    out.U32(starts[i]);
    out.U32(uint32_t(rows[i].bytes.size()));
    out.I32(rows[i].typeID);
    out.U16(uint16_t(rows[i].classID));
    // Formats before 11 have no script type table, so the field is filled with 0xFFFF, the same
    // bits that an index of -1 gives.
    out.U16(m_Version >= 11 ? uint16_t(rows[i].scriptTypeIndex) : uint16_t(0xFFFF));
    if (m_Version >= 15) out.U8(0);
  }
  if (m_Version >= 11) {
    out.I32(int32_t(m_ScriptTypes.size()));
    for (const auto& [fileIndex, pathID] : m_ScriptTypes) {
      out.I32(fileIndex);
      WritePathID(out, pathID);
    }
  }
  out.I32(int32_t(m_Externals.size()));
  for (const External& external : m_Externals) {
    if (m_Version > 5) out.CString("");
    // Format 5 already stores the guid and type, but not the text that later formats put before
    // them.
    if (m_Version >= 5) {
      for (uint32_t word : external.guid) out.U32(word);
      out.I32(external.type);
    }
    out.CString(external.path);
  }
  if (m_Version >= 5) out.CString("");
  return out.Bytes();
}

std::vector<uint8_t> SerializedFileWriter::Build() {
  std::vector<Row> rows;
  rows.reserve(m_Rows.size());
  {
    // The null instance id always stays the null reference.
    ObjectPlaces places;
    // Explicit references are mapped first, so an object that is also a row of this file ends up
    // at its own row's place.
    for (const auto& [instanceID, place] : m_References)
      if (instanceID != 0) places.MapInstanceID(instanceID, place.first, place.second);
    for (const Row& row : m_Rows)
      if (row.object && row.object->GetInstanceID() != 0) places.Map(*row.object, 0, row.pathID);
    LocalIdentifierResolver* previous = GetLocalIdentifierResolver();
    // The write callbacks below look references up through this global resolver, so it must be set
    // before the first one runs.
    SetLocalIdentifierResolver(&places);
    for (const Row& source : m_Rows) {
      Row row;
      row.pathID = source.pathID;
      row.classID = source.classID;
      row.typeID = source.typeID;
      row.scriptTypeIndex = source.scriptTypeIndex;
      // Objects are serialized at this point, not when they were added, so they must still be
      // alive and their current state is what gets stored. Raw rows are copied, which leaves them
      // in place for another build.
      row.bytes = source.write ? source.write(m_Order == ByteOrder::kBig) : source.bytes;
      // A tree that is already present wins, whether it was set by the caller or built from an
      // earlier object of the same type.
      if (source.object && m_TypeTrees && !m_Trees.count(source.typeID)) {
        TypeTree tree(kMemTypeTree);
        BuildTypeTreeForObject(*source.object, tree, 0);
        m_Trees.emplace(source.typeID, tree);
      }
      rows.push_back(std::move(row));
    }
    // Must happen before the block ends, because the table of places is destroyed there.
    SetLocalIdentifierResolver(previous);
  }
  // Sorting comes before the starts are computed, so both lists share one order. Rows with equal
  // path ids keep the order they were added in.
  if (!m_PreserveOrder)
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.pathID < b.pathID; });

  // Object data: each object starts at a multiple of 8 from the data offset.
  std::vector<uint8_t> data;
  std::vector<uint32_t> starts;
  for (const Row& row : rows) {
    // Rounds up to the next multiple of 8: after a 5-byte first object, the second one starts at
    // 8.
    data.resize((data.size() + 7) & ~size_t(7), 0);
    starts.push_back(uint32_t(data.size()));
    data.insert(data.end(), row.bytes.begin(), row.bytes.end());
  }

  // The header: 20 bytes from format 9 on, 24 before (its endianness byte follows the data).
  std::vector<uint8_t> file(m_Version >= 9 ? 20 : 24, 0);
  if (m_Version >= 9) {
    // Starts are relative to the data offset here, so the metadata can be built before its own
    // size, and with it that offset, is known.
    std::vector<uint8_t> metadata = BuildMetadata(rows, starts);
    file.insert(file.end(), metadata.begin(), metadata.end());
    // Pads so that the data begins on a 16-byte boundary: 100 bytes of metadata end at 120, so the
    // data offset becomes 128.
    file.resize((file.size() + 15) & ~size_t(15), 0);
    uint32_t dataOffset = uint32_t(file.size());
    file.insert(file.end(), data.begin(), data.end());
    WriteBigEndian32(file, 0, uint32_t(metadata.size()));
    WriteBigEndian32(file, 4, uint32_t(file.size()));
    WriteBigEndian32(file, 8, uint32_t(m_Version));
    WriteBigEndian32(file, 12, dataOffset);
    file[16] = m_Order == ByteOrder::kBig ? 1 : 0;
  } else {
    // Before format 9 the data offset is 0: byte starts count from the file's start, and the
    // metadata, after its endianness byte, ends the file.
    for (uint32_t& start : starts) start += 24;
    // The 24 header bytes come first, so objects at 0 and 8 in the data are now recorded at 24 and
    // 32.
    file.insert(file.end(), data.begin(), data.end());
    std::vector<uint8_t> metadata = BuildMetadata(rows, starts);
    file.push_back(m_Order == ByteOrder::kBig ? 1 : 0);
    file.insert(file.end(), metadata.begin(), metadata.end());
    // The stored size counts the endianness byte as well, so file size minus this value gives the
    // position of that byte.
    WriteBigEndian32(file, 0, uint32_t(metadata.size() + 1));
    WriteBigEndian32(file, 4, uint32_t(file.size()));
    WriteBigEndian32(file, 8, uint32_t(m_Version));
  }
  return file;
}

bool SerializedFileWriter::WriteToFile(const std::string& path) {
  std::vector<uint8_t> bytes = Build();
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    fprintf(stderr, "Cannot write '%s'\n", path.c_str());
    return false;
  }
  bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The close runs first so that the file is closed even after a short write, and its result
  // counts because buffered bytes may only reach the disk then.
  return fclose(file) == 0 && written;
}
