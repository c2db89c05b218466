#include "tools/SerializedFileWriter/ObjectRows.h"

#include <map>

#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

namespace {
/// Where each object written into the file is, as the file's references store it.
class FileReferences final : public LocalIdentifierResolver {
 public:
  void Map(const Object& object, int64_t pathID) { m_Places[object.GetInstanceID()] = {0, pathID}; }
  LocalIdentifier InstanceIDToLocalIdentifier(int32_t instanceID) override {
    auto found = m_Places.find(instanceID);
    return found == m_Places.end() ? LocalIdentifier{} : found->second;
  }
  int32_t LocalIdentifierToInstanceID(const LocalIdentifier&) override { return 0; }

 private:
  std::map<int32_t, LocalIdentifier> m_Places;
};
}  // namespace

bool WriteObjectsToFile(const std::string& path, const std::vector<ObjectRow>& rows) {
  FileReferences references;
  for (const auto& [pathID, object] : rows) references.Map(*object, pathID);
  SerializedFileWriter writer;
  LocalIdentifierResolver* previous = GetLocalIdentifierResolver();
  SetLocalIdentifierResolver(&references);
  for (const auto& [pathID, object] : rows) {
    SerializedByteBuffer buffer(kMemTempAlloc);
    WriteObjectToBuffer(*object, buffer, kTransferPersistentFile);
    TypeTree tree;
    BuildTypeTreeForObject(*object, tree, 0);
    writer.AddObjectBytes(pathID, object->GetClassID(), std::vector<uint8_t>(buffer.begin(), buffer.end()),
                          object->GetClassID(), -1, &tree);
  }
  SetLocalIdentifierResolver(previous);
  return writer.WriteToFile(path);
}
