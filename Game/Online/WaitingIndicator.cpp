/*
 * Keeps at most one pooled overlay referenced for two kinds of holder: waits keyed by request id
 * and a plain counter. Showing creates the overlay when none is present, while hiding goes through
 * Refresh, which releases it once both kinds are gone. OnEnable and Step run the delayed
 * appearance separately from the holders.
 */
#include "Game/Online/WaitingIndicator.h"

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Game/Flow/PrefabPool.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Resources.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Logging/Log.h"

namespace Game {
namespace Generic = System::Collections::Generic;
namespace VE = VeltoEngine;

namespace {
// Creates the dictionary on first use; go through this function, as the field itself may still be
// null.
Generic::Dictionary<int64_t, ManagedString*>* Waits() {
  if (!WaitingIndicator::keyedWaits)
    WaitingIndicator::keyedWaits = RuntimeApi::New<Generic::Dictionary<int64_t, ManagedString*>>();
  return WaitingIndicator::keyedWaits;
}

void SetLabel(WaitingIndicator* shown, ManagedString* text) {
  if (VE::Present(shown->label)) shown->label->SetText(text);
}
}  // namespace

ManagedString* WaitingIndicator::DefaultText() {
  // Without a language table the key stands for its text.
  ManagedString* key = MakeManagedString(game_content::localisation::kWaiting);
  ManagedString* text = Tarq::Localization::Get(key);
  return text ? text : key;
}

int32_t WaitingIndicator::RequestCount() { return Waits()->get_Count(); }

void WaitingIndicator::ShowRequest(int64_t requestId, ManagedString* text) {
  // Recorded before the overlay is created, so the wait counts even if Create fails, and a later
  // show tries again. Showing the same id twice replaces its text and still needs only one hide.
  Waits()->set_Item(requestId, text);
  if (!VE::Present(indicator))
    Create(text);
  else
    UpdateText();
}

void WaitingIndicator::HideRequest(int64_t requestId) {
  // An unknown or already hidden id changes nothing, so the overlay is not refreshed.
  if (!Waits()->Remove(requestId)) return;
  Refresh();
}

void WaitingIndicator::Refresh() {
  if (!VE::Present(indicator)) {
    // The object is no longer present, so the stale reference is dropped; holders stay recorded
    // and the next show creates a new overlay.
    indicator = nullptr;
    return;
  }
  if (waitCount <= 0 && Waits()->get_Count() == 0) {
    PrefabPool::Release(indicator->get_gameObject());
    indicator = nullptr;
    return;
  }
  UpdateText();
}

void WaitingIndicator::Create(ManagedString* text) {
  if (!VE::Present(root)) {
    ErrorString("WaitingIndicator: there is no game root to show the indicator under");
    return;
  }
  const VE::Vector3 origin{0.0f, 0.0f, 0.0f};
  // Without the indicator's prefab a request still runs; the wait is only not shown.
  ManagedString* name = MakeManagedString(game_content::prefabs::kWaitingIndicator);
  // The resource load is tried only when neither the assigned prefab nor a pool entry exists.
  if (!VE::Present(prefab) && !PrefabPool::FindEntry(name) &&
      !VE::Present(VE::Resources::LoadGeneric<VE::GameObject>(
          ManagedStrings::Concat(MakeManagedString(game_content::resource_folders::kPrefabs), name)))) {
    ErrorString("WaitingIndicator: there is no indicator prefab to show");
    return;
  }
  WaitingIndicator* created = VE::Present(prefab)
                                  ? GameHelpers::InstantiatePrefabUnder<WaitingIndicator*>(prefab, root, origin)
                                  : GameHelpers::InstantiatePrefabUnder<WaitingIndicator*>(name, root, origin);
  if (!VE::Present(created)) {
    ErrorString("WaitingIndicator: the indicator prefab has no WaitingIndicator");
    return;
  }
  SetLabel(created, text ? text : DefaultText());
  created->get_gameObject()->SetActive(true);
  created->get_transform()->set_localPosition(origin);
  indicator = created;
}

void WaitingIndicator::UpdateText() {
  if (!VE::Present(indicator)) return;
  ManagedString* shown = nullptr;
  // Takes the first text that is neither null nor empty: waits holding null, "" and "Saving" show
  // "Saving".
  Waits()->ForEach([&](int64_t, ManagedString* text) {
    if (!shown && text && RuntimeApi::StringToUTF8(text).size() > 0) shown = text;
  });
  SetLabel(indicator, shown ? shown : DefaultText());
}

void WaitingIndicator::ShowCounted(ManagedString* text) {
  ++waitCount;
  // The text is used only if this call creates the overlay. It is not stored, so a later
  // UpdateText replaces it with a keyed or default text.
  if (!VE::Present(indicator)) Create(text);
}

void WaitingIndicator::HideCounted() {
  --waitCount;
  Refresh();
}

void WaitingIndicator::Reset() {
  Waits()->Clear();
  waitCount = 0;
  Refresh();
}

// Unlike Reset, this only drops the reference and does not return the overlay to the pool.
void WaitingIndicator::ForgetState() {
  Waits()->Clear();
  waitCount = 0;
  indicator = nullptr;
}

void WaitingIndicator::OnEnable() {
  if (VE::Present(fadeTarget)) fadeTarget->set_alpha(0.01f);
  appearDelay = 0.3f;
}

void WaitingIndicator::Step(float deltaTime) {
  // A negative delay means the appearance is done. With frames of 0.2 s the delay runs 0.3, 0.1,
  // -0.1, so the second frame sets full alpha and later ones return here.
  if (appearDelay < 0.0f) return;
  appearDelay -= deltaTime;
  if (appearDelay < 0.0f && VE::Present(fadeTarget)) fadeTarget->set_alpha(1.0f);
}

}  // namespace Game
