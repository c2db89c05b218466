/*
 * Runs a small game flow from touch to label. Start logs the content tables, then sets up an
 * inactive token prefab, a binding and an event listener. A touch on the left half of the screen
 * spawns a token and one on the right releases the newest; Update then dispatches the active count
 * as an event, OnPoolChanged stores it in activeCount, and the binding ties that to the text of
 * the FlowLabel, which passes it on to the GUI text.
 */
#include "tools/PlayerData/Scripts/FlowShowcase.h"

#include <algorithm>
#include <string>
#include <vector>

#include "Game/Content/GameContent.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace Battle {
namespace {
namespace VE = VeltoEngine;
// A null string reads as "none" in the log.
std::string FlowText(ManagedString* s) { return s ? ScriptingStringToUTF8(s) : std::string("none"); }
}  // namespace

void FlowLabel::LateUpdate() {
  // Only a changed text is logged and passed on, so an idle frame ends here.
  if (ManagedStrings::Equals(text, shown)) return;
  shown = text;
  PrintLog("FlowLabel: text \"%s\"\n", FlowText(text).c_str());
  if (auto* label = get_gameObject()->GetComponentGeneric<VE::GUIText>(); VE::Present(label)) label->set_text(text);
}

void FlowShowcase::LoadTables() {
  // The tables as the data builder stored them: text assets named by their resource path.
  const std::string prefix = game_content::resource_folders::kTables;
  ManagedArrayOf<VE::Object*>* assets = VE::Resources::FindObjectsOfTypeAll(VE::Object::TypeObjectOf<VE::TextAsset>());
  // Table names with their places in the asset array, which keeps the assets alive.
  std::vector<std::pair<std::string, size_t>> tables;
  for (size_t i = 0; assets && i < assets->GetLength(); ++i) {
    auto* asset = ManagedCast<VE::TextAsset>(assets->Data()[i]);
    const std::string name = asset ? FlowText(asset->get_name()) : std::string();
    // Keeps assets whose name starts with the prefix and stores the rest of the name, so that
    // "<prefix>units" is listed as "units".
    if (name.compare(0, prefix.size(), prefix) == 0) tables.emplace_back(name.substr(prefix.size()), i);
  }
  // Sorted by name, so the order of the log does not depend on the order in which the assets were
  // found.
  std::sort(tables.begin(), tables.end());
  for (const auto& [name, place] : tables) {
    auto* asset = ManagedCast<VE::TextAsset>(assets->Data()[place]);
    auto* rows = Game::TextTable::ParseTextTable<FlowTableRow*>(asset->get_text());
    size_t filled = 0;
    // Rows can be null, so the filled ones are counted rather than the array's length.
    for (size_t i = 0; i < rows->GetLength(); ++i) filled += rows->Data()[i] != nullptr;
    PrintLog("FlowShowcase: table %s: %zu records\n", name.c_str(), filled);
    if (name != game_content::tables::kUnits) continue;
    // The units table is parsed a second time, now with the unit row type, to reach the name and
    // hit points.
    auto* units = Game::TextTable::ParseTextTable<FlowUnitRow*>(asset->get_text());
    if (units->GetLength() > 0 && units->Data()[0])
      PrintLog("FlowShowcase: the first unit, %s (%d), has %d hit points\n", FlowText(units->Data()[0]->name).c_str(),
               units->Data()[0]->id, units->Data()[0]->hitPoints);
  }
  PrintLog("FlowShowcase: %zu tables read\n", tables.size());
}

void FlowShowcase::Start() {
  LoadTables();
  active = RuntimeApi::New<System::Collections::Generic::List<FlowToken*>>();
  tray = RuntimeApi::New<VE::GameObject>(MakeManagedString("Tray"));
  prefab = RuntimeApi::New<VE::GameObject>(MakeManagedString(kTokenName));
  prefab->AddComponentGeneric<FlowToken>();
  // The prefab is itself an object in the scene; inactive, it serves only as the source for Spawn.
  prefab->SetActive(false);

  // The label's text follows the active count through a binding on this object.
  VE::GameObject* labelObject = VE::GameObject::Find(MakeManagedString(kLabelName));
  if (VE::Present(labelObject)) {
    FlowLabel* label = labelObject->AddComponentGeneric<FlowLabel>();
    auto* binding = get_gameObject()->AddComponentGeneric<Game::PropertyBinding>();
    binding->source = RuntimeApi::New<Game::BoundProperty>();
    binding->target = RuntimeApi::New<Game::BoundProperty>();
    // The ends of the binding are given by member name, so renaming activeCount here or text in
    // FlowLabel means changing these strings too.
    binding->source->Assign(this, MakeManagedString("activeCount"));
    binding->target->Assign(label, MakeManagedString("text"));
  }
  Game::GameEventBus::GetInstance()->AddListener(kPoolChangedEvent,
                                                 MakeDelegate<Game::EventListener, &FlowShowcase::OnPoolChanged>(this));
}

void FlowShowcase::OnPoolChanged(Game::GameEvent* e) {
  ManagedObject* count = e->GetArg(0);
  // The argument must be exactly a boxed int32_t before it is unboxed; anything else leaves
  // activeCount as it was.
  if (count && count->GetClass() == ClassOf<int32_t>()) activeCount = *static_cast<int32_t*>(RuntimeApi::Unbox(count));
}

void FlowShowcase::Spawn(float x, float y) {
  FlowToken* token =
      Game::GameHelpers::InstantiatePrefabUnder<FlowToken*>(prefab, tray->get_transform(), VE::Vector3{x, y, 0});
  // Serial 0 marks a token that has not been numbered yet. The first spawn gets #1; if that token
  // comes back after a release it still has serial 1 and is logged as reused.
  const bool made = token->serial == 0;
  if (made) token->serial = ++serials;
  active->Add(token);
  PrintLog("FlowShowcase: spawned %s #%d (%s)\n", kTokenName, token->serial, made ? "new" : "reused");
}

void FlowShowcase::ReleaseLast() {
  const int32_t count = active->get_Count();
  if (count == 0) {
    PrintLog("FlowShowcase: nothing to release\n");
    return;
  }
  // The newest token goes first, and it leaves the list before it is handed to the pool, so the
  // list holds only tokens in use.
  FlowToken* token = active->get_Item(count - 1);
  active->RemoveAt(count - 1);
  Game::PrefabPool::Release(token->get_gameObject());
  PrintLog("FlowShowcase: released %s #%d\n", kTokenName, token->serial);
}

void FlowShowcase::Update() {
  for (int32_t i = 0; i < VE::Input::get_touchCount(); ++i) {
    VE::Touch touch = VE::Input::GetTouch(i);
    // A touch acts once, when it begins; holding or moving it does nothing more.
    if (touch.GetPhase() != VE::TouchPhase::Began) continue;
    const VE::Vector2 at = touch.GetPosition();
    // On a screen 800 wide, x = 399 spawns and x = 400 releases.
    if (at.x < float(VE::Screen::get_width()) / 2) {
      Spawn(at.x, at.y);
    } else {
      ReleaseLast();
    }
    // Read after the spawn or release so the event carries the new count. It is sent even when
    // there was nothing to release.
    int32_t count = active->get_Count();
    auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
    arguments->Data()[0] = RuntimeApi::Box(ClassOf<int32_t>(), &count);
    Game::GameEventBus::GetInstance()->Dispatch(kPoolChangedEvent, arguments);
  }
}

}  // namespace Battle
