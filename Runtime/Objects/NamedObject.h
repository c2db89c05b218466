#pragma once
// Base of every asset that carries its own name (materials, textures, meshes, text assets,
// fonts, sprites, ...): one serialized field, "m_Name", which answers GetName and SetName.

#include <cstring>

#include "Runtime/Core/Strings/CommonString.h"
#include "Runtime/Core/Strings/CoreString.h"
#include "Runtime/Objects/AlignedString.h"
#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Serialization/TransferFlags.h"

class NamedObject : public EditorExtension {
  VELTO_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension)

 public:
  NamedObject(MemoryLabel label, ObjectCreationMode mode);
  ~NamedObject() override;

  const char* GetName() const override { return m_Name.c_str(); }
  /// Stores a different text under the object's own label; an equal text changes nothing.
  void SetName(const char* name) override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 protected:
  SharedNameString m_Name;
};

template <class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  // Read into a plain string first: a field the stored data lacks leaves the name as it was.
  AlignedString name(m_Name.c_str());
  transfer.Transfer(name, CommonString::m_Name, kMetaReferenceField);
  if constexpr (TransferFunction::IsReading())
    if (std::strcmp(name.text.c_str(), m_Name.c_str()) != 0) m_Name.Assign(name.text.c_str(), kMemString);
}
