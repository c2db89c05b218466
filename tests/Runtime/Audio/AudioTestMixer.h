#pragma once
// A mixer owner for the tests: a constant and a name, nothing else.

#include <string>
#include <utility>

#include "Runtime/Audio/mixer/AudioMixerRuntime.h"

class TestMixer : public AudioMixer {
 public:
  explicit TestMixer(AudioMixerConstant constant, std::string name = "Test")
      : m_Constant(std::move(constant)), m_Name(std::move(name)) {}
  ~TestMixer() override = default;
  std::string GetName() const override { return m_Name; }
  const AudioMixerConstant& GetConstant() const override { return m_Constant; }
  AudioMixerConstant m_Constant;
  std::string m_Name;
};

inline AudioMixerGroupIdentifier TestGroupId(uint32_t n) { return AudioMixerGroupIdentifier{{n, n + 1, n + 2, n + 3}}; }
