#pragma once
// The thin base between Object and the scene and asset classes (GameObject, Component,
// NamedObject). It adds no fields and no serialized data.

#include "Runtime/Objects/ClassIDs.h"
#include "Runtime/Objects/Object.h"

class EditorExtension : public Object {
  VELTO_DECLARE_OBJECT_IDENTITY(EditorExtension, Object)

 public:
  EditorExtension(MemoryLabel label, ObjectCreationMode mode);
  ~EditorExtension() override;
};
