#pragma once
// Helpers the grammar actions call; they work on the process-wide parse context.

#include <cstdint>
#include <string>

#include "Runtime/Materials/ShaderParser/ShaderParserState.h"

struct GrammarValue;
struct GrammarColor;

enum ParsedBlockKind { kBlockMaterial, kBlockFog, kBlockStencil };

void ShaderSetName(const char* name);
std::string UpperCase(const char* text);
int32_t PropertyId(const char* name);
int32_t ChannelFromName(const char* name);
inline int32_t Int(float value) { return static_cast<int32_t>(value); }

ParsedValue ToParsedValue(const GrammarValue& v);
ParsedColor ToParsedColor(const GrammarColor& c);
void SetBlend(const GrammarValue& src, const GrammarValue& dst, const GrammarValue& srcAlpha,
              const GrammarValue& dstAlpha);
/// Copies the block's fields into the enclosing state, then pops the block's state.
void PopBlockState(ParsedBlockKind kind);

// Properties.
void BeginPropertyAttributes();
uint32_t PropertyAttribute(const char* name);
void SetPendingVector(float x, float y, float z, float w);
ParsedProperty* MakeProperty(uint32_t flags, const char* name, const char* description, int32_t type);
void WarnTextureMatrix(const char* name);

// Passes and programs.
void ClearProgramSlots();
Glintform::ParserPass* FinishPass(std::vector<ParsedTextureStage>* stages);
void StoreProgram(const char* slotName, GpuProgramDescriptionList* list);
void BeginSubProgram(const char* platform);
void MakeSubProgramDescription();
GpuProgramDescription* SubProgram();
void SubProgramSource(const char* text);
void EndSubProgram(GpuProgramDescriptionList* list);
void BindUnchecked(ChannelBindings& bindings, int32_t source, int32_t target);
inline uint32_t Combiner(int32_t first, int32_t operation, int32_t second) {
  return (static_cast<uint32_t>(first) << 16) | (static_cast<uint32_t>(operation) << 8) | static_cast<uint32_t>(second);
}
