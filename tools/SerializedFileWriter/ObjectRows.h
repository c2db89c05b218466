#pragma once
// Writing live objects into a serialized file as the engine's own binary write slots store them,
// each with its class's type tree. References go through a table of where each object is written
// ((0, path id) in the same file, (file id, path id) in an external); anything else is stored as
// the null reference.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Serialization/ObjectReferenceTransfer.h"

class Object;
class SerializedFileWriter;

/// Where the objects written into a file are, as the file's references store them.
class ObjectPlaces final : public LocalIdentifierResolver {
 public:
  void Map(const Object& object, int32_t fileID, int64_t pathID);
  void MapInstanceID(int32_t instanceID, int32_t fileID, int64_t pathID);
  LocalIdentifier InstanceIDToLocalIdentifier(int32_t instanceID) override;
  int32_t LocalIdentifierToInstanceID(const LocalIdentifier&) override { return 0; }

 private:
  std::map<int32_t, LocalIdentifier> m_Places;
};

/// The type id of script behaviours of one script type: -1 for the first, -2 for the next, ...
constexpr int32_t ScriptBehaviourTypeID(int16_t scriptTypeIndex) { return -1 - int32_t(scriptTypeIndex); }

/// Adds the object's row at `pathID`, its references stored through `places`; a script
/// behaviour with a script type gets that script type's type entry.
void AddObjectRow(SerializedFileWriter& writer, int64_t pathID, Object& object, ObjectPlaces& places,
                  int16_t scriptTypeIndex = -1);

using ObjectRow = std::pair<int64_t, Object*>;  // path id, object

/// Writes the rows, referring to each other, into a new file at the path; false when it cannot be
/// written.
bool WriteObjectsToFile(const std::string& path, const std::vector<ObjectRow>& rows);
