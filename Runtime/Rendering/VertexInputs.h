#pragma once
// The vertex inputs a draw feeds for an applied pass: the pass's channel bindings (target:
// vertex input, source: mesh channel) as the device's input assignment.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"

inline VertexInputAssignment VertexInputsForBindings(const ChannelBindings& bindings) {
  VertexInputAssignment inputs;
  for (int target = 0; target < kChannelBindingTargetCount && target < kVertexInputCount; ++target)
    if (bindings.targetMask & (1u << target)) inputs.Assign(target, bindings.targets[target]);
  for (int channel = 0; channel < kShaderChannelCount; ++channel)
    if (bindings.sourceMask & (1u << channel)) inputs.channelMask |= 1u << channel;
  return inputs;
}
