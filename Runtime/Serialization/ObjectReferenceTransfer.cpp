#include "Runtime/Serialization/ObjectReferenceTransfer.h"

static LocalIdentifierResolver* g_Resolver = nullptr;

LocalIdentifierResolver::~LocalIdentifierResolver() = default;
LocalIdentifierResolver* GetLocalIdentifierResolver() { return g_Resolver; }
void SetLocalIdentifierResolver(LocalIdentifierResolver* resolver) { g_Resolver = resolver; }

LocalIdentifier InstanceIDToLocalIdentifier(int32_t instanceID) {
  return g_Resolver ? g_Resolver->InstanceIDToLocalIdentifier(instanceID) : LocalIdentifier{};
}
int32_t LocalIdentifierToInstanceID(const LocalIdentifier& identifier) {
  return g_Resolver ? g_Resolver->LocalIdentifierToInstanceID(identifier) : 0;
}
