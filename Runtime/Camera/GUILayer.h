#pragma once
// Screen-space GUI elements and the camera component that draws them. Every enabled element
// (GUIElement, abstract: the text element is the concrete one) is listed in one process-wide
// registry by instance id; additions and removals are queued and applied when a GUI layer
// renders. A camera's GUILayer draws the listed elements its camera sees, in ascending local
// z of their transforms, after the camera's scene and image effects, and answers which
// element lies under a screen point. Main thread.

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rectf.h"
#include "Runtime/Objects/Behaviour.h"

class Camera;

class GUIElement : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(GUIElement, Behaviour)

 public:
  GUIElement(MemoryLabel label, ObjectCreationMode mode);
  ~GUIElement() override;

  /// Queues the element's listing / unlisting in the registry.
  void AddToManager() override;
  void RemoveFromManager() override;
  /// Draws the element for the camera's pixel rectangle.
  virtual void Render(const Rectf& cameraPixelRect) = 0;
  /// The element's rectangle on screen in pixels, for the camera's pixel rectangle.
  virtual Rectf GetScreenRect(const Rectf& cameraPixelRect) = 0;

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);
};

class GUILayer : public Behaviour {
  VELTO_DECLARE_OBJECT_CLASS(GUILayer, Behaviour)

 public:
  GUILayer(MemoryLabel label, ObjectCreationMode mode);
  ~GUILayer() override;

  /// The layer is found through its camera's game object, not through a list.
  void AddToManager() override {}
  void RemoveFromManager() override {}

  /// Applies the queued registry changes, then draws the elements the camera sees.
  void Render();
  /// The element under the screen point with the largest local z (equal z: the lowest instance
  /// id), none outside the camera's viewport. Elements on layer 2 are never hit.
  GUIElement* HitTest(float x, float y);

  template <class TransferFunction>
  void Transfer(TransferFunction& transfer);

  /// The registry's start-up and shut-down (the class's own).
  static void InitializeClass();
  static void CleanupClass();
};

/// The registry's listed ids in ascending order (tests and inspection).
const dynamic_array<int32_t>& GetGUIElementIDs();
/// Queued changes not yet applied.
size_t GetPendingGUIElementChanges();

/// Records the GUI classes' implementations (before the class list registers).
void RegisterGUILayerClasses();
