// Metal programs: creation from translated Metal source, the per-draw writing of their constants
// into the device's constant ring with the conversions each value type needs, and the texture
// bindings of their prepared block.

#include <algorithm>
#include <cstring>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/FloatToHalf.h"
#include "Runtime/Core/Math/FloatToInteger.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

namespace {
constexpr const char kMetalEntryPoint[] = "xlatMtlMain";

bool IsMatrixValue(const GpuValueParameter& p) { return p.rowCount != 1; }

// The parameter of a record: records come in the order of the list, some possibly left out, so
// the search starts after the previous match.
const GpuValueParameter* FindRecordParameter(const dynamic_array<GpuValueParameter>& params, int32_t index,
                                             size_t& next) {
  for (size_t n = 0; n < params.size(); ++n) {
    const size_t i = (next + n) % params.size();
    if (params[i].index == index) {
      next = i + 1;
      return &params[i];
    }
  }
  return nullptr;
}

// Walks one list of prepared value records (a 32-bit index, then 16 or 64 bytes, ended by -1),
// handing each to `apply`; null when a record matches no parameter (its size is then unknown).
template <class Apply>
const uint8_t* WalkValueRecords(const dynamic_array<GpuValueParameter>& params, const uint8_t* cursor, Apply&& apply) {
  size_t next = 0;
  for (;;) {
    int32_t index;
    std::memcpy(&index, cursor, sizeof index);
    cursor += sizeof index;
    if (index == -1) return cursor;
    const GpuValueParameter* p = FindRecordParameter(params, index, next);
    if (!p) return nullptr;
    apply(*p, cursor);
    cursor += IsWidePreparedValue(*p) ? 64 : 16;
  }
}
}  // namespace

void ConvertFloatsToHalf(const float* in, size_t count, uint16_t* out) {
  FloatToHalfArray(GetFloatToHalfTable(), count, in, out);
}

uint32_t MetalParameterByteSize(const GpuValueParameter& p) {
  const uint32_t n = IsMatrixValue(p) ? 16u : p.columnCount;
  switch (p.type) {
    case kShaderParamBool: return n;
    case kShaderParamHalf:
    case kShaderParamShort: return 2 * n;
    default: return 4 * n;
  }
}

void WriteParameterValueMetal(uint8_t* destination, const GpuValueParameter& p, const uint8_t* prepared) {
  // Integer and boolean values arrive as 32-bit integers (the preparation converted them), the
  // other types as floats.
  float floats[16];
  int32_t ints[16];
  const uint32_t n = IsMatrixValue(p) ? 16u : std::min<uint32_t>(p.columnCount, 4);
  std::memcpy(floats, prepared, 4 * n);
  std::memcpy(ints, prepared, 4 * n);
  switch (p.type) {
    case kShaderParamFloat: std::memcpy(destination, floats, 4 * n); break;
    case kShaderParamBool:
      for (uint32_t i = 0; i < n; ++i) destination[i] = ints[i] != 0 ? 1 : 0;
      break;
    case kShaderParamHalf: {
      uint16_t halves[16];
      ConvertFloatsToHalf(floats, n, halves);
      std::memcpy(destination, halves, 2 * n);
      break;
    }
    case kShaderParamShort: {
      // Vectors keep their sign; matrices are read as unsigned, negative values giving 0.
      uint16_t shorts[16];
      for (uint32_t i = 0; i < n; ++i)
        shorts[i] = IsMatrixValue(p) ? SaturatingTruncate<uint16_t>(floats[i])
                                     : uint16_t(SaturatingTruncate<int16_t>(floats[i]));
      std::memcpy(destination, shorts, 2 * n);
      break;
    }
    default: std::memcpy(destination, ints, 4 * n); break;  // 32-bit integers
  }
}

// --- Programs ------------------------------------------------------------------------------------

GpuProgramMetal::GpuProgramMetal(int32_t stage, MTLFunction* function) : m_Function(function), m_Stage(stage) {
  m_ProgramClass = kGpuProgramClassMetal;
  m_StageKind = stage;
  m_Failed = function == nullptr;
}

GpuProgramMetal::~GpuProgramMetal() { MTLRelease(m_Function); }

bool GpuProgramMetal::CreateFromGlintformSource(MTLDevice* system, int32_t type, const char* text, size_t length) {
  m_Stage = m_StageKind = type == kGpuProgramMetalVS ? kShaderStageVertex : kShaderStageFragment;
  MTLRelease(m_Function);
  m_Function = nullptr;
  if (MTLLibrary* library = CompileMetalLibraryFromSource(system, text, length)) {
    m_Function = library->newFunctionWithName(kMetalEntryPoint);
    if (!m_Function) PrintLog("Metal: Failed to get shader entry point '%s'\n", kMetalEntryPoint);
    library->release();
  }
  m_Failed = m_Function == nullptr;
  // A single-row array of the constants is prepared as 64 bytes a record but is laid out as one
  // vector in Metal: it could not be written correctly, so the program is not used.
  if (m_Parameters && !m_Parameters->GetConstantBuffers().empty()) {
    for (const GpuValueParameter& p : m_Parameters->GetConstantBuffers()[0].values) {
      if (p.arraySize > 1 && p.rowCount == 1) {
        PrintLog("Metal: Array constant at offset %d is not supported; the program is not used\n", int(p.index));
        m_Failed = true;
        break;
      }
    }
  }
  return !m_Failed;
}

const uint8_t* GpuProgramMetal::PrepareForDraw(const GpuProgramParameters& parameters, const uint8_t* prepared) {
  if (!prepared) return prepared;
  GfxDeviceMetal* device = GetRenderingMetalDevice();
  // The program's own list holds no values for Metal; its records (if any) are passed over.
  const uint8_t* cursor = WalkValueRecords(parameters.GetValueParams(), prepared, [](auto&&...) {});
  const dynamic_array<GpuConstantBuffer>& buffers = parameters.GetConstantBuffers();
  for (size_t b = 0; cursor && b < buffers.size(); ++b) {
    uint8_t* base = b == 0 && device ? device->ConstantMemory(m_Stage) : nullptr;
    const uint32_t reserved = uint32_t(std::max(buffers[b].byteSize, 0));
    cursor = WalkValueRecords(buffers[b].values, cursor, [&](const GpuValueParameter& p, const uint8_t* value) {
      if (!base || p.index < 0 || (!IsMatrixValue(p) && IsWidePreparedValue(p))) return;
      // Offsets come from shader data: nothing is written outside the stage's reserved constants.
      if (uint64_t(p.index) + MetalParameterByteSize(p) > reserved) return;
      WriteParameterValueMetal(base + p.index, p, value);
    });
  }
  if (!cursor) return prepared;
  GfxDevice* renderer = GetRenderThreadGfxDevice();
  return renderer ? ApplyTextureBindings(cursor, *renderer, m_Stage) : cursor;
}

GpuProgram* CreateGpuProgramMetal(int32_t programType, const char* source, size_t sourceSize,
                                  CreateGpuProgramOutput& output) {
  auto* program = NewWithLabel<GpuProgramMetal>(
      kMemGfxDevice, programType == kGpuProgramMetalVS ? kShaderStageVertex : kShaderStageFragment, nullptr);
  program->SetParameters(output.parameters);
  program->SetInputs(output.inputAssignment);
  GfxDeviceMetal* device = GetRenderingMetalDevice();
  program->CreateFromGlintformSource(device ? device->GetSystemDevice() : nullptr, programType, source, sourceSize);
  return program;
}
