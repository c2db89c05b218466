#pragma once
// The overlay's commands by name, with their argument arrays boxed from C++ values. Every command
// goes through GuideOverlay::Show, so it does nothing while no overlay is registered.
#include <cstdint>
#include <initializer_list>

#include "Game/Guide/GuideOverlay.h"
#include "Managed/Engine/Math/Vector.h"

namespace Game::guide_commands {
namespace VE = VeltoEngine;

// Argument boxing for Show.
ManagedObject* Box(bool value);
ManagedObject* Box(int32_t value);
ManagedObject* Box(VE::Vector3 value);
ManagedObject* Box(VE::Vector2 value);
ManagedArrayOf<ManagedObject*>* Arguments(std::initializer_list<ManagedObject*> values);

using ShowCommand = void (*)(GuideCommand command, ManagedArrayOf<ManagedObject*>* arguments);
// Straight to the overlay.
void ShowDirect(GuideCommand command, ManagedArrayOf<ManagedObject*>* arguments);
// Written to the guide trace first (GuideStepRunner.cpp), then to the overlay.
void ShowTraced(GuideCommand command, ManagedArrayOf<ManagedObject*>* arguments);

// The commands over one way of reaching the overlay.
template <ShowCommand kShow>
struct Commands {
  static void HideAll() { kShow(GuideCommand::HideAll, Arguments({})); }
  static void TapAdvances(bool on) { kShow(GuideCommand::TapAdvances, Arguments({Box(on)})); }
  static void ActionButton(bool visible) { kShow(GuideCommand::ActionButton, Arguments({Box(visible)})); }
  static void ActionButton(bool visible, ManagedString* text) {
    kShow(GuideCommand::ActionButton, Arguments({Box(visible), text}));
  }
  static void Mask(bool dimmed) { kShow(GuideCommand::Mask, Arguments({Box(dimmed)})); }
  static void Spot(VE::Vector3 world) { kShow(GuideCommand::Spot, Arguments({Box(world)})); }
  static void Spot(VE::Vector3 world, VE::Vector2 size) {
    kShow(GuideCommand::Spot, Arguments({Box(world), Box(size)}));
  }
  static void Pointer(VE::Vector3 world) { kShow(GuideCommand::Pointer, Arguments({Box(world)})); }
  static void Hint(VE::Vector3 local, int32_t pivot, ManagedString* text) {
    kShow(GuideCommand::Hint, Arguments({Box(local), Box(pivot), text}));
  }
  static void Hint(VE::Vector3 local, Tarq::UIWidget::Pivot pivot, ManagedString* text) {
    Hint(local, int32_t(pivot), text);
  }
  // Beside the target, on the side the pivot faces; the place is the wrap's and the fallback's.
  static void Hint(VE::Vector3 local, int32_t pivot, ManagedString* text, VE::Component* target) {
    kShow(GuideCommand::Hint, Arguments({Box(local), Box(pivot), text, target}));
  }
  static void Hint(VE::Vector3 local, Tarq::UIWidget::Pivot pivot, ManagedString* text, VE::Component* target) {
    Hint(local, int32_t(pivot), text, target);
  }
  static void Frame(VE::Vector3 world, VE::Vector2 size) {
    kShow(GuideCommand::Frame, Arguments({Box(world), Box(size)}));
  }
  static void Markers(System::Collections::Generic::List<GuideMarkerPlacement*>* placements) {
    kShow(GuideCommand::Markers, Arguments({placements}));
  }
  static void SecondSpot(VE::Vector3 world) { kShow(GuideCommand::SecondSpot, Arguments({Box(world)})); }
  static void SecondSpot(VE::Vector3 world, VE::Vector2 size) {
    kShow(GuideCommand::SecondSpot, Arguments({Box(world), Box(size)}));
  }
  // The commands without arguments (HideMask to the last hide).
  static void Hide(GuideCommand command) { kShow(command, Arguments({})); }
};

// The home guides and the guide manager.
using Direct = Commands<&ShowDirect>;
// The guided battles' step machines, whose runs the guide trace records.
using Traced = Commands<&ShowTraced>;
}  // namespace Game::guide_commands
