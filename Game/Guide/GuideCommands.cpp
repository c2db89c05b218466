/*
 * Boxes C++ values into managed objects, packs them into the argument array a guide command takes,
 * and passes command and array to the overlay.
 */
#include "Game/Guide/GuideCommands.h"

#include "Platform/ManagedRuntime/Corlib/Collections.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Game::guide_commands {

ManagedObject* Box(bool value) { return RuntimeApi::Box(ClassOf<bool>(), &value); }
ManagedObject* Box(int32_t value) { return RuntimeApi::Box(ClassOf<int32_t>(), &value); }
ManagedObject* Box(VE::Vector3 value) { return RuntimeApi::Box(ClassOf<VE::Vector3>(), &value); }
ManagedObject* Box(VE::Vector2 value) { return RuntimeApi::Box(ClassOf<VE::Vector2>(), &value); }

// Order is kept, as the overlay receives arguments by position: {Box(true), text} puts the flag at
// 0 and the text at 1. An empty list gives an empty array.
ManagedArrayOf<ManagedObject*>* Arguments(std::initializer_list<ManagedObject*> values) {
  auto* array = ManagedArrayOf<ManagedObject*>::New(int32_t(values.size()));
  size_t i = 0;
  for (ManagedObject* value : values) (*array)[i++] = value;
  return array;
}

void ShowDirect(GuideCommand command, ManagedArrayOf<ManagedObject*>* arguments) {
  GuideOverlay::Show(int32_t(command), arguments);
}

}  // namespace Game::guide_commands
