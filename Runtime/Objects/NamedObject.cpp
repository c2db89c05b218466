/*
 * Stores an object's name under that object's own memory label and generates the class's transfer
 * and registration code.
 */
#include "Runtime/Objects/NamedObject.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Serialization/Transfers.h"

NamedObject::NamedObject(MemoryLabel label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
NamedObject::~NamedObject() = default;

void NamedObject::SetName(const char* name) {
  // Null becomes the empty name, because strcmp needs a valid string.
  if (!name) name = "";
  if (std::strcmp(name, m_Name.c_str()) == 0) return;
  m_Name.Assign(name, GetMemoryLabel());
}

VELTO_IMPLEMENT_TRANSFER_SLOTS(NamedObject)
VELTO_IMPLEMENT_OBJECT_CLASS(NamedObject, nullptr, nullptr, nullptr)
