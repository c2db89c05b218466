/*
 * Turns live objects into object rows by running each one's binary write while a table of places
 * answers its reference lookups. WriteObjectsToFile fills that table first, then has AddObjectRow
 * serialize the objects one by one into a writer, which produces the file at the end.
 */
#include "tools/SerializedFileWriter/ObjectRows.h"

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tools/SerializedFileWriter/SerializedFileWriter.h"

void ObjectPlaces::Map(const Object& object, int32_t fileID, int64_t pathID) {
  MapInstanceID(object.GetInstanceID(), fileID, pathID);
}

void ObjectPlaces::MapInstanceID(int32_t instanceID, int32_t fileID, int64_t pathID) {
  m_Places[instanceID] = {fileID, pathID};
}

LocalIdentifier ObjectPlaces::InstanceIDToLocalIdentifier(int32_t instanceID) {
  auto found = m_Places.find(instanceID);
  // An id that was not mapped gives a default identifier instead of an error.
  return found == m_Places.end() ? LocalIdentifier{} : found->second;
}

void AddObjectRow(SerializedFileWriter& writer, int64_t pathID, Object& object, ObjectPlaces& places,
                  int16_t scriptTypeIndex) {
  // The resolver is global state, so the current one is put back once the bytes are made.
  LocalIdentifierResolver* previous = GetLocalIdentifierResolver();
  SetLocalIdentifierResolver(&places);
  SerializedByteBuffer buffer(kMemTempAlloc);
  WriteObjectToBuffer(object, buffer, kTransferPersistentFile);
  SetLocalIdentifierResolver(previous);
  TypeTree tree;
  BuildTypeTreeForObject(object, tree, 0);
  // A script behaviour's layout depends on its script: each script type has a type entry (and
  // tree) of its own, under a negative type id, as the reader expects.
  const int32_t typeID = object.GetClassID() == kGameBehaviourClassID && scriptTypeIndex >= 0
                             ? ScriptBehaviourTypeID(scriptTypeIndex)
                             : object.GetClassID();
  // With script type index 1, a script behaviour goes in under type id -2 but keeps its own class
  // id.
  writer.AddObjectBytes(pathID, object.GetClassID(), std::vector<uint8_t>(buffer.begin(), buffer.end()), typeID,
                        scriptTypeIndex, &tree);
}

bool WriteObjectsToFile(const std::string& path, const std::vector<ObjectRow>& rows) {
  ObjectPlaces places;
  // All places are mapped before the first object is written, so a row can refer to a later one.
  for (const auto& [pathID, object] : rows) places.Map(*object, 0, pathID);
  SerializedFileWriter writer;
  for (const auto& [pathID, object] : rows) AddObjectRow(writer, pathID, *object, places);
  return writer.WriteToFile(path);
}
