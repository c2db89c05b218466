#include "Game/Guide/GuideCommands.h"

#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Game::guide_commands {

ManagedObject* Box(bool value) { return RuntimeApi::Box(ClassOf<bool>(), &value); }
ManagedObject* Box(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }
ManagedObject* Box(VE::Vector3 value) { return RuntimeApi::Box(ClassOf<VE::Vector3>(), &value); }
ManagedObject* Box(VE::Vector2 value) { return RuntimeApi::Box(ClassOf<VE::Vector2>(), &value); }

ManagedArrayOf<ManagedObject*>* Arguments(std::initializer_list<ManagedObject*> values) {
  auto* array = ManagedArrayOf<ManagedObject*>::New(int32_t(values.size()));
  size_t i = 0;
  for (ManagedObject* value : values) (*array)[i++] = value;
  return array;
}

namespace {
void Run(GuideCommand command, std::initializer_list<ManagedObject*> values) {
  GuideOverlay::Show(int32_t(command), Arguments(values));
}
}  // namespace

void HideAll() { Run(GuideCommand::HideAll, {}); }
void TapAdvances(bool on) { Run(GuideCommand::TapAdvances, {Box(on)}); }
void ActionButton(bool visible) { Run(GuideCommand::ActionButton, {Box(visible)}); }
void ActionButton(bool visible, ManagedString* text) { Run(GuideCommand::ActionButton, {Box(visible), text}); }
void Mask(bool dimmed) { Run(GuideCommand::Mask, {Box(dimmed)}); }
void Spot(VE::Vector3 world) { Run(GuideCommand::Spot, {Box(world)}); }
void Pointer(VE::Vector3 world) { Run(GuideCommand::Pointer, {Box(world)}); }
void Hint(VE::Vector3 local, int32_t pivot, ManagedString* text) { Run(GuideCommand::Hint, {Box(local), Box(pivot), text}); }
void Frame(VE::Vector3 world, VE::Vector2 size) { Run(GuideCommand::Frame, {Box(world), Box(size)}); }
void Markers(System::Collections::Generic::List<GuideMarkerPlacement*>* placements) { Run(GuideCommand::Markers, {placements}); }
void SecondSpot(VE::Vector3 world) { Run(GuideCommand::SecondSpot, {Box(world)}); }
void Hide(GuideCommand command) { Run(command, {}); }

}  // namespace Game::guide_commands
