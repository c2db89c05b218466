#pragma once
// The stored avatar (class 323): one avatar constant blob (its skeleton, whose node ids are the
// path hashes of the transforms below the animator, its poses and, for a humanoid, the human
// description). Stored data is untrusted: the blob is checked once read, and one that does not
// pass leaves the avatar without a constant, so its animators play their clips' generic curves
// only. Main thread.
//
// Class 323, beyond the shipped list, registered with the animator; an object deriving from the
// Avatar interface holding one avatar constant blob, checked by IsAvatarConstantBlobSound once read
// and refused with an error when damaged, so its animators fall back to the generic default
// constant.

#include <cstdint>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"

class AvatarAsset final : public NamedObject, public Avatar {
  VELTO_DECLARE_OBJECT_CLASS(AvatarAsset, NamedObject)

 public:
  AvatarAsset(MemoryLabel label, ObjectCreationMode mode);
  ~AvatarAsset() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Takes an avatar constant blob (relocatable, its root record first); false, leaving the
  /// avatar without a constant, when the blob does not pass the check.
  bool SetAvatarBlob(const uint8_t* bytes, size_t size);
  const dynamic_array<uint8_t>& GetAvatarBlob() const { return m_AvatarBlob; }

  const kinevra::AvatarConstant* GetConstant() const override { return m_Constant; }

 private:
  /// Checks m_AvatarBlob into the aligned copy the constant is read from.
  bool AdoptStoredBlob();
  void FreeConstant();

  dynamic_array<uint8_t> m_AvatarBlob = dynamic_array<uint8_t>(kMemAnimation);
  /// The blob's 16-aligned copy, null while the stored blob did not pass.
  void* m_Aligned = nullptr;
  const kinevra::AvatarConstant* m_Constant = nullptr;
};

/// Records the avatar class's implementation (before the class list registers).
void RegisterAvatarAssetClass();
