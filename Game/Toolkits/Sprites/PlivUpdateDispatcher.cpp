/*
 * Collects text meshes and later calls ApplyPendingChanges on the live ones in queue order. The
 * shared instance holds the queue: get_Instance looks for an existing one and otherwise builds a
 * holder object that outlasts scene loads. Enqueue appends without checking for duplicates, and
 * Flush works through what was queued when it began.
 */
#include "Game/Toolkits/Sprites/PlivUpdateDispatcher.h"

#include "Game/Toolkits/Sprites/PlivTextMesh.h"

namespace Pliv {

void PlivUpdateDispatcher::Ctor() { pending = RuntimeApi::New<System::Collections::Generic::List<PlivTextMesh*>>(64); }

PlivUpdateDispatcher* PlivUpdateDispatcher::get_Instance() {
  if (VeltoEngine::Object::ImplicitToBool(s_Instance)) return s_Instance;
  s_Instance = VeltoEngine::Object::FindObjectOfTypeGeneric<PlivUpdateDispatcher>();
  if (VeltoEngine::Object::ImplicitToBool(s_Instance)) return s_Instance;
  auto* holder = RuntimeApi::New<VeltoEngine::GameObject>(MakeManagedString(kObjectName));
  holder->set_hideFlags(VeltoEngine::HideFlags(3));
  s_Instance = holder->AddComponentGeneric<PlivUpdateDispatcher>();
  VeltoEngine::Object::DontDestroyOnLoad(holder);
  return s_Instance;
}

void PlivUpdateDispatcher::Enqueue(PlivTextMesh* textMesh) { pending->Add(textMesh); }

void PlivUpdateDispatcher::Flush() {
  const int32_t count = pending->get_Count();
  if (count == 0) return;
  for (int32_t i = 0; i < count && i < pending->get_Count(); ++i) {
    PlivTextMesh* textMesh = pending->get_Item(i);
    if (VeltoEngine::Object::ImplicitToBool(textMesh)) textMesh->ApplyPendingChanges();
  }
  if (pending->get_Count() <= count) {
    pending->Clear();
    return;
  }
  // Keep what was queued while the flush ran, in order, for the next one.
  const int32_t late = pending->get_Count() - count;
  // With a count of 3 and five entries at the end, late is 2: items 3 and 4 move to 0 and 1, and
  // the tail is then cut.
  for (int32_t i = 0; i < late; ++i) pending->set_Item(i, pending->get_Item(count + i));
  while (pending->get_Count() > late) pending->RemoveAt(pending->get_Count() - 1);
}

}  // namespace Pliv
