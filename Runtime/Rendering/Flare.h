#pragma once
// The lens-flare asset and the camera component that shows flares. A `Flare` (class 121) stores
// the elements a flaring light draws, the texture they are cut from, that texture's layout and
// whether fog dims them; the flare manager reads it through the resolver the class installs at
// start-up. A camera whose game object holds an enabled `FlareLayer` (class 124) draws the flares
// after its scene; the layer gives that camera its brightness list in the manager while it is
// active. Main thread.

#include <cstdint>

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Rendering/FlareManager.h"

class Camera;

inline constexpr char kFlareTexturePPtrTypeName[] = "PPtr<Texture>";

class Flare : public NamedObject {
  VELTO_DECLARE_OBJECT_CLASS(Flare, NamedObject)

 public:
  Flare(MemoryLabel label, ObjectCreationMode mode);
  ~Flare() override;

  dynamic_array<FlareElement>& GetElements() { return m_Elements; }
  void SetTexture(int32_t textureInstanceID) { m_FlareTexture.SetInstanceID(textureInstanceID); }
  int32_t GetTexture() const { return m_FlareTexture.GetInstanceID(); }
  void SetTextureLayout(int32_t layout) { m_TextureLayout = layout; }
  void SetUseFog(bool useFog) { m_UseFog = useFog; }

  /// What the flare manager draws: the stored fields, with the device-side id and the size of
  /// the texture as it resolves now (id 0 when it does not).
  const FlareAssetData& GetData();

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// Installs and removes the manager's lookup of flare assets by instance id.
  static void InitializeClass();
  static void CleanupClass();

 private:
  dynamic_array<FlareElement> m_Elements = dynamic_array<FlareElement>(kMemRenderer);
  PPtrByClassID<kTextureClassID, kFlareTexturePPtrTypeName> m_FlareTexture;
  int32_t m_TextureLayout = 0;
  bool m_UseFog = false;
  FlareAssetData m_Data;
};

class FlareLayer : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)

 public:
  FlareLayer(MemoryLabel label, ObjectCreationMode mode);
  ~FlareLayer() override;

  /// The camera of the layer's game object gets (and loses) its brightness list.
  void AddToManager() override;
  void RemoveFromManager() override;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

 private:
  /// The camera given a list, so that the list goes with the layer even when the camera has
  /// gone first. Used only as the manager's key, never dereferenced here.
  Camera* m_Camera = nullptr;
};

/// Records the flare classes' implementations (before the class list registers).
void RegisterFlareClasses();
