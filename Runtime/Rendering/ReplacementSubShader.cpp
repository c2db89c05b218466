/*
 * Settles the simple cases first and searches the replacement shader only once a tag value is
 * known.
 */
#include "Runtime/Rendering/ReplacementSubShader.h"

#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Shader.h"

int32_t ChooseReplacementSubShader(const Shader& shader, const Shader* replacement, int32_t tagId,
                                   int32_t cachedTagValue) {
  if (!replacement) return shader.GetActiveSubShaderIndex();
  if (tagId < 0) return 0;
  // A cached value of 5 goes straight to the search; -1 first costs a tag lookup on the material's
  // shader.
  int32_t value = cachedTagValue;
  if (value < 0) {
    const Glintform::LoadedShader* loaded = shader.GetLoadedShader();
    value = loaded ? loaded->GetTag(tagId, true) : -1;
    if (value < 0) return -1;
  }
  return replacement->FindSubShaderByTag(tagId, value);
}
