#pragma once
// What the guide sequences' steps share: lifting an object above the overlay's mask and putting
// it back (each followed by the game root's reactivation, so the widget panels rebuild), pointing
// at a world position, and the localised texts of the hints.
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Math/Vector.h"

namespace Game {
struct BattleParticipant;
struct HomeScreen;
struct UnitCollectionScreen;
}  // namespace Game

namespace Game::guide_steps {
namespace VE = VeltoEngine;

/// The world point moved by a screen offset (in screen pixels) through the battle camera's
/// widget camera; the point itself without a camera.
VE::Vector3 ScreenOffset(VE::Vector3 world, VE::Vector3 offset);
/// Moves the object under the overlay's highlight parent, keeping its world placement, and
/// reactivates the game root; returns its former parent object (what the step keeps in
/// savedParent).
VE::GameObject* Lift(VE::Component* target);
/// Puts the object back under the parent, keeping its world placement, and reactivates the game
/// root.
void PutBack(VE::Component* target, VE::GameObject* parent);
/// Lift and PutBack without the reactivation, for a step that moves several objects and then
/// reactivates once.
VE::GameObject* MoveAboveMask(VE::Component* target);
void MoveBack(VE::Component* target, VE::GameObject* parent);
/// Pointer and spot at the screen point of the world position (commands 102 and 101).
void PointAt(VE::Vector3 world);
/// Pointer and spot at the target's world position, the spot in the target's shape (a widget's,
/// or a unit card's frame, with kSpotHalo about it); on a unit card the pointer stands on its
/// picture, high enough that the pointer's foot stays clear of the card's name.
void PointAtTarget(VE::Component* target);
/// Design pixels the spot reaches beyond what it marks.
constexpr float kSpotHalo = 12.0f;
/// The size of a spot over the target in the overlay's pixels (its widget's extent, or its unit
/// card frame's, with `halo` about it); false when the target draws no widget of its own.
bool SpotSizeOver(VE::Transform* target, float halo, VE::Vector2& size);
/// The objects lifted above the mask drawn only inside the world rectangle (low and high corners),
/// as a list's window clips them where they lay; UnclipLifted draws them whole again.
void ClipLifted(VE::Vector3 low, VE::Vector3 high);
void UnclipLifted();
/// The frame (command 104) around the world rectangle (low and high corners).
void FrameAround(VE::Vector3 low, VE::Vector3 high);
/// The overlay's world point over the participant's leader on the battlefield (through the
/// battle camera's sprite and widget cameras); false without a living leader or the cameras.
bool LeaderOnOverlay(BattleParticipant* participant, VE::Vector3& at);
/// The localised text of a key; with a unit, its {0} filled with the unit's name.
ManagedString* Text(const char* key);
ManagedString* UnitText(const char* key, int32_t unit);
/// The home screen, its unit collection panel and the shown detail panel's action button that
/// the unit collection guides point at; a missing one raises the null-reference failure.
HomeScreen* Home();
UnitCollectionScreen* HomeCollection();
VE::Transform* DetailActionButton();
/// Whether the game-server connection is open.
bool ServerOpen();
}  // namespace Game::guide_steps
