#pragma once
// Built-in filter components for the tests (this build has none of its own): the filter base
// (181) and its low-pass kind (169), which holds a one-parameter kit unit and a level.

#include "Platform/FMOD/FMOD.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Objects/Behaviour.h"

class TestAudioFilter : public Behaviour, public AudioBuiltinFilter {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestAudioFilter, Behaviour, kAudioFilterClassID)

 public:
  TestAudioFilter(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
  void AddToManager() override {}
  void RemoveFromManager() override {}
  FMOD::DSP* GetFilterDSP() const override { return m_DSP; }
  void ReleaseFilterDSP() override {
    if (m_DSP) m_DSP->release();
    m_DSP = nullptr;
  }
  FMOD::DSP* m_DSP = nullptr;
};

class TestAudioLowPassFilter : public TestAudioFilter {
  VELTO_DECLARE_OBJECT_IDENTITY_WITH_ID(TestAudioLowPassFilter, TestAudioFilter, kAudioLowPassFilterClassID)

 public:
  using TestAudioFilter::TestAudioFilter;
  float GetLowPassLevel() const override { return m_Level; }
  float m_Level = 0.0f;
};
