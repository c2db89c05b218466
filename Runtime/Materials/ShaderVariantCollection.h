#pragma once
// Shader variant warm-up: per shader, the keyword sets and pass types a game will use; warming
// up draws one invisible triangle with every listed variant, so that the device creates and
// links those GPU programs when the game chooses, not at the first real draw.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/ShaderValues/ShaderKeywords.h"

class DynamicVBO;
class Shader;
struct DynamicVBOChunkHandle;
namespace Glintform {
class Pass;
}

struct ShaderVariant {
  ShaderKeywordSet keywords;
  int32_t passType = 0;  // a light mode, 0-11
};

class ShaderVariantCollection {
 public:
  using VariantPassCallback = void (*)(Shader& shader, int32_t subShaderIndex, Glintform::Pass& pass,
                                       const ShaderVariant& variant, DynamicVBO* vbo,
                                       const DynamicVBOChunkHandle& chunk, void* user);

  /// Once in the collection's life: every variant's pass drawn on the main device (inside a
  /// frame of its own when none is running); nothing is drawn on the null device, on a device
  /// that cannot render now, or when the dynamic vertex buffer has no room.
  void WarmUp();
  /// Calls back with the pass of every variant: the first subshader within the global maximum
  /// LOD that has a pass of the variant's light mode decides; its grab passes are skipped, as
  /// are variants of unresolved shaders and pass types above 11.
  void ForEachVariantPass(VariantPassCallback callback, DynamicVBO* vbo, const DynamicVBOChunkHandle& chunk,
                          void* user = nullptr) const;

  /// Shader instance id to its variants, walked in id order.
  std::map<int32_t, std::vector<ShaderVariant>> shaders;
  bool warmedUp = false;
};

/// The warm-up's callback: the variant's keywords into the shared pass context, the pass applied
/// with the shader's default properties, the zeroed triangle drawn in the fixed vertex format. A
/// pass that yields no vertex program draws nothing.
void WarmUpVariantPass(Shader& shader, int32_t subShaderIndex, Glintform::Pass& pass, const ShaderVariant& variant,
                       DynamicVBO* vbo, const DynamicVBOChunkHandle& chunk, void* user);
