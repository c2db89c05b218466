/*
 * Hands the bytes to AudioMixerConstant::Read and turns the outcome into pass or fail. A refused
 * block passes only when it comes with an error text. An accepted one is walked from its groups
 * through snapshots and effects to the exposed parameters, with stored indices compared against
 * the size of the table they point into.
 */
#pragma once
// One fuzz input for the mixer constant reader: the bytes are the block. A block it accepts
// must name only what exists (the runtime indexes with these values unchecked).

#include <cmath>
#include <cstdint>
#include <string>

#include "Runtime/Audio/mixer/AudioMixerConstant.h"

inline bool FuzzMixerConstant(const uint8_t* data, size_t size) {
  AudioMixerConstant constant;
  std::string error;
  if (!AudioMixerConstant::Read(data, size, &constant, &error)) return !error.empty();
  const auto groups = static_cast<int32_t>(constant.groups.size());
  const int32_t parameters = constant.parameterCount;
  // -1 stands for "no parameter" and passes here; the override, effect and exposed lists below are
  // held to real indices, so -1 fails there.
  auto parameterOk = [parameters](int32_t k) { return k == -1 || (k >= 0 && k < parameters); };
  if (groups == 0 || constant.groups[0].parent != -1 || constant.snapshots.empty()) return false;
  // A parent must come before its child: group 3 may name 0, 1 or 2. This rules out cycles and
  // lets one forward pass meet parents first.
  for (int32_t i = 1; i < groups; ++i)
    if (constant.groups[static_cast<size_t>(i)].parent < 0 || constant.groups[static_cast<size_t>(i)].parent >= i)
      return false;
  for (const AudioMixerConstantGroup& group : constant.groups)
    if (!parameterOk(group.volumeParameter) || !parameterOk(group.pitchParameter)) return false;
  for (const AudioMixerConstantSnapshot& snapshot : constant.snapshots) {
    if (static_cast<int32_t>(snapshot.values.size()) != parameters) return false;
    for (float value : snapshot.values)
      if (!std::isfinite(value)) return false;
    for (int32_t k : snapshot.overrideParameters)
      if (k < 0 || k >= parameters) return false;
  }
  const auto effects = static_cast<int32_t>(constant.effects.size());
  for (const AudioMixerConstantEffect& effect : constant.effects) {
    if (effect.group < 0 || effect.group >= groups || !parameterOk(effect.wetParameter)) return false;
    if (effect.sendTarget < -1 || effect.sendTarget >= effects || effect.dryEffect < -1 || effect.dryEffect >= effects)
      return false;
    for (int32_t k : effect.parameters)
      if (k < 0 || k >= parameters) return false;
  }
  for (int32_t k : constant.exposedParameters)
    if (k < 0 || k >= parameters) return false;
  return true;
}
