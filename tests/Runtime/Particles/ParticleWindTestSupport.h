#pragma once
// A wind-source list of fixed readings for the external-forces tests.
#include <vector>

#include "Runtime/Particles/ParticleWindSources.h"

class FixedWindSources final : public WindSourceList {
 public:
  std::vector<WindSourceReading> sources;
  size_t GetCount() const override { return sources.size(); }
  size_t Read(size_t first, WindSourceReading* out, size_t capacity) const override {
    size_t n = 0;
    for (size_t i = first; i < sources.size() && n < capacity; ++i) out[n++] = sources[i];
    return n;
  }
};

/// Installs a list for the length of a scope.
struct WindListScope {
  explicit WindListScope(const WindSourceList* list) { SetParticleWindSourceList(list); }
  ~WindListScope() { SetParticleWindSourceList(nullptr); }
  WindListScope(const WindListScope&) = delete;
  WindListScope& operator=(const WindListScope&) = delete;
};
