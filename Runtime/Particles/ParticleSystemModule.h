#pragma once
// The base of the seventeen particle modules: the `enabled` switch and its transfer, written
// first in every module's stream and followed by alignment to four bytes.

#include "Runtime/Serialization/TransferFlags.h"

class ParticleSystemModule {
 public:
  explicit ParticleSystemModule(bool enabledByDefault = false) : enabled(enabledByDefault) {}
  virtual ~ParticleSystemModule() = default;
  ParticleSystemModule(const ParticleSystemModule&) = default;
  ParticleSystemModule& operator=(const ParticleSystemModule&) = default;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer) {
    transfer.Transfer(enabled, "enabled");
    transfer.Align();
  }

  bool enabled;
};

// A module whose settings are only the base switch until its own behaviour is built; its stream
// is the `enabled` byte and the alignment.
#define VELTO_PARTICLE_BASE_MODULE(Name)                 \
  class Name : public ParticleSystemModule {             \
   public:                                               \
    static const char* GetTypeString() { return #Name; } \
  };
