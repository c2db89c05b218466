#pragma once
// Shader variant warm-up: per shader, the keyword sets and pass types a game will use; warming
// up draws one invisible triangle with every listed variant, so that the device creates and
// links those GPU programs when the game chooses, not at the first real draw. The collection is
// an asset (class 200 over NamedObject); the graphics settings warm up the collections they
// preload. Stored after "m_Name" as "m_Shaders": a "map" of "pair"s, "first" the PPtr<Shader>,
// "second" a "ShaderInfo" with "variants", a "vector" of "VariantInfo" ("keywords": the
// variant's keyword names, sorted, joined by spaces; "passType": int). Names, not indices, are
// stored because only the first 32 keyword indices are the same in every run.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Objects/NamedObject.h"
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

class ShaderVariantCollection : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(ShaderVariantCollection, NamedObject)

 public:
  ShaderVariantCollection(MemoryLabel label, ObjectCreationMode mode);
  ~ShaderVariantCollection() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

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

  /// Shader instance id to its variants, walked in id order. A stored entry whose shader
  /// reference is null is not kept (it has nothing to warm up).
  std::map<int32_t, std::vector<ShaderVariant>> shaders;
  /// Run-time state, not stored.
  bool warmedUp = false;
};

/// Registers the class's implementation (with the shader classes).
void RegisterShaderVariantCollectionClass();

/// The warm-up's callback: the variant's keywords into the shared pass context, the pass applied
/// with the shader's default properties, the zeroed triangle drawn in the fixed vertex format. A
/// pass that yields no vertex program draws nothing.
void WarmUpVariantPass(Shader& shader, int32_t subShaderIndex, Glintform::Pass& pass, const ShaderVariant& variant,
                       DynamicVBO* vbo, const DynamicVBOChunkHandle& chunk, void* user);
