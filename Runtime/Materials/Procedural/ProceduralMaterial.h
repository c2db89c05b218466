#pragma once
// A material whose textures are generated at run time (class 185): its output textures, the
// graph's inputs and the generation block handed to the procedural system as snapshots.
//
// Outside the generated class list: RegisterProceduralClasses registers it and its textures' class
// with their transfers at start-up. The package asset is not part of the program: the block's
// package data comes from an installed resolver. Its class callbacks install ReloadAll as the
// texture reload's procedural rebuild. Clones (renderer instances clone through Clone) share their
// source's textures until their first rebuild gives them their own; changing a frozen material
// raises the managed error engine start-up installs. Nothing creates the procedural system yet, so
// no material generates in the player.

#include <cstdint>
#include <vector>

#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/Procedural/ProceduralMaterialData.h"
#include "Runtime/Materials/Procedural/SubstanceSystem.h"
#include "Runtime/Objects/PPtr.h"

class ProceduralTexture;

inline constexpr int32_t kProceduralMaterialClassID = 185;
inline constexpr char kProceduralTexturePPtrTypeName[] = "PPtr<ProceduralTexture>";
inline constexpr char kSubstanceArchivePPtrTypeName[] = "PPtr<SubstanceArchive>";
using ProceduralTextureReference = PPtrByClassID<186, kProceduralTexturePPtrTypeName>;
using SubstanceArchiveReference = PPtrByClassID<-1, kSubstanceArchivePPtrTypeName>;

/// The package data of a package asset's instance id (null when absent).
void SetSubstancePackageResolver(SubstancePackageData* (*resolver)(int32_t packageInstanceID));
/// Raises the managed InvalidOperationException with the message (the engine installs the
/// scripting bridge's); without one the frozen check only logs.
void SetProceduralFrozenErrorRaiser(void (*raise)(const char* message));

/// Registers classes 185 (ProceduralMaterial) and 186 (ProceduralTexture) with their transfers
/// and class callbacks; once, after the listed classes were registered.
void RegisterProceduralClasses();

class ProceduralMaterial : public Material, public ISubstanceMaterial {
  VELTO_DECLARE_OBJECT_CLASS_WITH_ID(ProceduralMaterial, Material, kProceduralMaterialClassID)

 public:
  ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode);
  ~ProceduralMaterial() override;
  static ProceduralMaterial* CreateInstance(int32_t mode, MemoryLabel label);

  void OnBeforeDestroy() override;
  void OnLoadComplete(int32_t mode) override;

  // --- ISubstanceMaterial ------------------------------------------------------------------------
  ProceduralMaterialData& GetData() override { return m_Data; }
  int32_t& PendingGenerations() override { return m_PendingGenerations; }
  int32_t GetInstanceID() const override { return Object::GetInstanceID(); }
  const char* GetMaterialName() const override { return GetName(); }
  void CheckNotFrozen(const char* operation) override;
  void CopyFromSnapshot(const ProceduralMaterialData& snapshot) override;
  void UpdateAnimation(float time) override;

  void AttachTextures();
  /// A new material over the same textures and package, flagged as a clone whose first
  /// rebuild gives it its own textures; null (after the frozen error) when frozen.
  ProceduralMaterial* Clone();
  void RebuildTextures();
  void CloneTexturesAndRebuild();
  SubstanceHandle* GetSubstanceHandle() const { return m_Data.linkedData ? m_Data.linkedData->handle : nullptr; }
  void ReleaseLinkedData();
  void SetInputByName(const char* name, const float value[4]);
  void SetInputValue(SubstanceInput& input, const float value[4], int32_t texture);
  /// After a reload of all textures: with releaseFirst the generated and baked GPU textures are
  /// dropped, and with regenerate every material whose textures allow it generates (or uploads
  /// its baked data) again.
  static void ReloadAll(bool releaseFirst, bool regenerate);
  /// Class callbacks: the texture reload's rebuild of procedural textures.
  static void InitializeClass();
  static void CleanupClass();

  int32_t GetWidth() const { return m_Width; }
  int32_t GetHeight() const { return m_Height; }
  bool GetGenerateMipmaps() const { return m_GenerateMipmaps; }
  void SetPackage(int32_t instanceID) { m_SubstancePackage.SetInstanceID(instanceID); }
  std::vector<ProceduralTextureReference>& GetTextures() { return m_Textures; }
  void SetAnimationUpdateRate(int32_t ms) { m_AnimationUpdateRate = ms; }

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  int32_t m_PendingGenerations = 0;
  SubstanceArchiveReference m_SubstancePackage;
  int32_t m_Width = 9;
  int32_t m_Height = 9;
  bool m_GenerateMipmaps = true;
  std::vector<ProceduralTextureReference> m_Textures;
  ProceduralMaterialData m_Data;
  int32_t m_AnimationUpdateRate = 42;
  float m_LastAnimationTime = 0.0f;
};
