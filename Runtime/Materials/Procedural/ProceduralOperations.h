#pragma once
// The main-thread rules of procedural materials and textures over their records: input edits
// (enumeration items, clamping and rounding of integer inputs, change flags), the "$time"
// animation step, the return of a snapshot that keeps values edited meanwhile, and the
// texture side's format choices. The object classes call these; tests call them directly.

#include <cstdint>

#include "Runtime/Materials/Procedural/ProceduralMaterialData.h"

/// What an input edit asks of the caller.
enum SubstanceInputEditResult : int32_t {
  kSubstanceInputUnchanged = 0,
  kSubstanceInputEdited = 1,
  /// Edited, and a fixed system input of the linked assembly: the material must drop its link
  /// and be linked again.
  kSubstanceInputNeedsRelink = 2,
};

/// Sets an input's value (four floats, texture id for type 8) by the material's rules.
SubstanceInputEditResult SetSubstanceInputValue(ProceduralMaterialData& data, SubstanceInput& input,
                                                const float value[4], int32_t texture);
/// True when the animation rate asks for a "$time" update at time t (and records t).
bool ProceduralAnimationDue(int32_t updateRateMs, float& lastTime, float t);
/// Copies a returned snapshot into the material's block, keeping the values of inputs edited
/// on the main thread while the snapshot was away.
void CopyProceduralSnapshot(ProceduralMaterialData& material, const ProceduralMaterialData& snapshot);
/// Alpha-source UIDs without an authored half take the authored UID of the first output whose
/// usage is the alpha source.
void ResolveAlphaSourceUIDs(ProceduralMaterialData& data);

/// The stored "Format": values above 3 read as 0.
int32_t ReadProceduralOutputFormat(int32_t stored);
/// Texture format generated for an output format: 0 -> 33, 2 -> 32, 1 and 3 -> 4.
int32_t ChooseProceduralOutputFormat(int32_t outputFormat);
/// Texture format of a generated kit pixel format; others log and upload as RGBA32.
int32_t ProceduralGeneratedTextureFormat(uint8_t pixelFormat);
/// Mip levels an uploaded generated image has (0: the full chain of its size).
int32_t ProceduralGeneratedMipCount(const SubstanceOutputImage& image);
