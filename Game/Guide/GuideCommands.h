#pragma once
// The guide steps' side of the overlay's commands: the argument arrays boxed from C++ values, and
// one call per command. Every call goes through GuideOverlay::Show, so it does nothing while no
// overlay is registered.
#include <cstdint>
#include <initializer_list>

#include "Game/Guide/GuideOverlay.h"
#include "Managed/Engine/Math/Vector.h"

namespace Game::guide_commands {
namespace VE = VeltoEngine;

void HideAll();
void TapAdvances(bool on);
void ActionButton(bool visible);
void ActionButton(bool visible, ManagedString* text);
void Mask(bool dimmed);
void Spot(VE::Vector3 world);
void Pointer(VE::Vector3 world);
void Hint(VE::Vector3 local, int32_t pivot, ManagedString* text);
void Frame(VE::Vector3 world, VE::Vector2 size);
void Markers(System::Collections::Generic::List<GuideMarkerPlacement*>* placements);
void SecondSpot(VE::Vector3 world);
// The commands without arguments (200-206).
void Hide(GuideCommand command);

// Argument boxing for Show.
ManagedObject* Box(bool value);
ManagedObject* Box(int32_t value);
ManagedObject* Box(VE::Vector3 value);
ManagedObject* Box(VE::Vector2 value);
ManagedArrayOf<ManagedObject*>* Arguments(std::initializer_list<ManagedObject*> values);
}  // namespace Game::guide_commands
