/*
 * Sets the starting state of the block of built-in values and looks up a built-in texture by
 * property id, with null for every kind of miss.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

BuiltinShaderParamValues::BuiltinShaderParamValues() {
  for (Vector4f& v : m_Vectors) v = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
  // Sets slots 8 to 15, after the zeroing loop that would otherwise wipe them.
  for (int i = 0; i < 8; ++i) m_Vectors[kShaderVecLightPosition0 + i].x = 1.0f;
  for (Matrix4x4f& m : m_Matrices) m.SetZero();
}

const BuiltinTextureRecord* BuiltinShaderParamValues::FindTexture(int32_t propertyId, int32_t wantedDimension) const {
  if (!IsBuiltinTextureId(propertyId)) return nullptr;
  int index = GetBuiltinIndex(propertyId);
  if (index >= kBuiltinTextureCount) return nullptr;
  const BuiltinTextureRecord& record = m_Textures[index];
  if (!record.texture.IsValid()) return nullptr;
  if (wantedDimension != kTexDimAny && record.dimension != wantedDimension) return nullptr;
  return &record;
}
