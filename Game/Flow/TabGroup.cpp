/*
 * Turns clicks on tabs into a current index and reports its changes. Start maps each tab's object
 * to its place in its list and adds the click handler; tabs and altTabs share the index range, so
 * entry 2 of either stands for tab 2.
 */
#include "Game/Flow/TabGroup.h"

#include "Game/Toolkits/Widgets/Interaction/ClickWiring.h"

namespace Game {
namespace VE = VeltoEngine;

void TabGroup::SetCurrentIndex(int32_t index) {
  if (index == currentIndex) return;
  currentIndex = index;
  if (onTabChanged) onTabChanged->Invoke(index);
}

// Unlike a click, this runs OnTabSelected even for the current index and doesn't invoke
// onTabChanged.
void TabGroup::Select(int32_t index) {
  OnTabSelected(index);
  currentIndex = index;
}

void TabGroup::Start() {
  if (!indexByObject)
    indexByObject = RuntimeApi::New<System::Collections::Generic::Dictionary<VE::GameObject*, int32_t>>();
  auto listen = [this](auto* widgets) {
    for (int32_t i = 0; widgets && i < widgets->Length(); ++i) {
      VE::Component* tab = (*widgets)[size_t(i)];
      if (!VE::Present(tab)) continue;
      VE::GameObject* object = tab->get_gameObject();
      // A repeated object keeps its first index: the screen's configuration is at fault.
      if (indexByObject->ContainsKey(object)) continue;
      indexByObject->Add(object, i);
      Tarq::AddClick(object, [this](VE::GameObject* clicked) { OnTabClicked(clicked); });
    }
  };
  listen(tabs);
  listen(altTabs);
}

void TabGroup::OnTabClicked(VE::GameObject* clicked) {
  int32_t index = 0;
  if (!indexByObject || !indexByObject->TryGetValue(clicked, index)) return;
  if (index == currentIndex) return;
  // OnTabSelected still finds the old index in currentIndex.
  OnTabSelected(index);
  SetCurrentIndex(index);
}

}  // namespace Game
