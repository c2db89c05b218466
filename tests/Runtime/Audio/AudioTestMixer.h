#pragma once
// A mixer owner for the tests: a constant and a name, nothing else.

#include <initializer_list>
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

/// A constant with one group per name under the given parents: group i has volume parameter
/// i and identifier TestGroupId(10 i + 1); no effects, parameters or snapshots yet.
inline AudioMixerConstant TestGroupTree(std::initializer_list<const char*> names,
                                        std::initializer_list<int32_t> parents) {
  AudioMixerConstant c;
  auto parent = parents.begin();
  int32_t i = 0;
  for (const char* name : names) {
    AudioMixerConstantGroup g;
    g.parent = *parent++;
    g.volumeParameter = i;
    g.identifier = TestGroupId(static_cast<uint32_t>(10 * i + 1));
    g.name = name;
    c.groups.push_back(g);
    ++i;
  }
  return c;
}
