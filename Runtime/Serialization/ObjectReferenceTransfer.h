#pragma once
// What the transfer kinds need to turn an object reference (an instance id in memory) into its
// stored form and back. In a persistent file a reference is (file id, path id) relative to the
// file; the persistent manager answers those queries by installing a resolver. Without one,
// persistent references are written as (0, 0) and read as the null reference.

#include <cstdint>

struct LocalIdentifier {
  int32_t fileID = 0;
  int64_t pathID = 0;
};

class LocalIdentifierResolver {
 public:
  virtual ~LocalIdentifierResolver();
  /// (file id, path id) of the object in the terms of the file being written; (0, 0) when the
  /// id belongs to no file.
  virtual LocalIdentifier InstanceIDToLocalIdentifier(int32_t instanceID) = 0;
  /// The instance id of the object at that place, allocating one for a pair not seen yet; 0
  /// for the null reference.
  virtual int32_t LocalIdentifierToInstanceID(const LocalIdentifier& identifier) = 0;
};

LocalIdentifierResolver* GetLocalIdentifierResolver();
void SetLocalIdentifierResolver(LocalIdentifierResolver* resolver);

LocalIdentifier InstanceIDToLocalIdentifier(int32_t instanceID);
int32_t LocalIdentifierToInstanceID(const LocalIdentifier& identifier);
