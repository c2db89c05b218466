#pragma once
// The read both particle fuzz entries begin with: `kind % 3` picks the plain, swapped or safe read
// of `bytes` into `target`, the safe read going through the tree of a fresh component of the same
// class on an object of its own (made and destroyed here). Needs the object model and the class.
#include <cstdint>
#include <vector>

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "tests/TestSupport/Serialization/TransferHelpers.h"

template <class T>
void FuzzReadParticleComponent(T& target, int32_t classID, uint8_t kind, const std::vector<uint8_t>& bytes) {
  switch (kind % 3) {
    case 0: TransferTest::Read(target, bytes, false, kTransferSkipHierarchy); break;
    case 1: TransferTest::Read(target, bytes, true, kTransferSkipHierarchy); break;
    default: {
      GameObject* other = MakeGameObjectWithComponents("Tree", "Transform", nullptr);
      auto* fresh = static_cast<T*>(AddComponentByClass(*other, classID, nullptr, nullptr));
      if (!fresh) {
        DestroyObjectChecked(other, false);
        break;
      }
      const TypeTree tree = TransferTest::BuildTree(*fresh, kTransferSkipHierarchy);
      DestroyObjectChecked(other, false);
      TransferTest::SafeRead(target, tree, bytes, kTransferSkipHierarchy);
      break;
    }
  }
}
