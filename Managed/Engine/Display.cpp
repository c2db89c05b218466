// VeltoEngine.Display's bodies: the default list and its rebuilding from the platform's screens.
#include "Managed/Engine/Display.h"

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace VeltoEngine {

namespace {
// The list before the platform's first report, and after a report of no screens.
void UseDefaultDisplay() {
  auto* displays = ManagedArrayOf<Display*>::New(1);
  (*displays)[0] = RuntimeApi::New<Display>();
  Display::Displays = displays;
  Display::Main = (*displays)[0];
}
}  // namespace

void Display::StaticCtor() {
  UseDefaultDisplay();
  DisplaysUpdated = nullptr;
}

void Display::RecreateDisplayListBody(ManagedArrayOf<void*>* nativeDisplays) {
  if (!nativeDisplays) RuntimeApi::RaiseNullReferenceException();
  const int32_t count = nativeDisplays->Length();
  // No screens would leave an empty list and no main display, and the raised exception would
  // end the player from the platform's call: the default display stands in instead.
  if (count == 0) return UseDefaultDisplay();
  auto* displays = ManagedArrayOf<Display*>::New(count);
  for (int32_t i = 0; i < count; ++i) (*displays)[i] = RuntimeApi::New<Display>((*nativeDisplays)[i]);
  Displays = displays;
  Main = (*displays)[0];
}

}  // namespace VeltoEngine
