/*
 * Gives a tab bar its look: when a tab is picked, the base class handles the selection first and
 * Restyle then goes over the tabs. The chosen tab differs in background sprite and label gradient,
 * and two highlights are anchored to its label.
 */
#include "Game/Screens/StyledTabBar.h"

#include "Game/Content/GameContent.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Managed/Engine/GameObject.h"

namespace Game {
namespace {
namespace VE = VeltoEngine;

bool SameColor(const VE::Color& a, const VE::Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
}  // namespace

void StyledTabBar::StaticCtor() {
  selectedLower = VE::Color{0.082f, 0.65f, 0.8f, 1.0f};
  selectedUpper = VE::Color{0.443f, 0.949f, 1.0f, 1.0f};
  normalLower = VE::Color{0.537f, 0.537f, 0.537f, 1.0f};
  normalUpper = VE::Color{0.898f, 0.898f, 0.898f, 1.0f};
}

void StyledTabBar::OnTabSelectedBody(int32_t index) {
  TabGroup::OnTabSelectedBody(index);
  Restyle(index);
}

void StyledTabBar::SetLabelGradientBody(Tarq::UILabel* label, VE::Color upper, VE::Color lower) {
  if (!VE::Present(label)) return;
  // Equal colours return early, so an unchanged label is not marked for redrawing. The exact float
  // comparison works because the colours are copied unaltered.
  if (SameColor(label->gradientTop, upper) && SameColor(label->gradientBottom, lower)) return;
  label->gradientTop = upper;
  label->gradientBottom = lower;
  if (label->applyGradient) label->MarkAsChanged();
}

// Visits every tab, so the one chosen before falls back to the normal look. An index matching no
// tab, such as -1, leaves the highlights where they were.
void StyledTabBar::Restyle(int32_t selected) {
  ManagedString* selectedSprite = MakeManagedString(game_content::sprites::kTabSelected);
  ManagedString* normalSprite = MakeManagedString(game_content::sprites::kTabUnselected);
  for (int32_t i = 0; tabs && i < tabs->Length(); ++i) {
    auto* background = ManagedCast<Tarq::UISprite>((*tabs)[size_t(i)]);
    // With 4 tabs and 3 labels, the tab at index 3 has a null label; choosing it gives the
    // highlights a null target.
    Tarq::UILabel* label = labels && i < labels->Length() ? (*labels)[size_t(i)] : nullptr;
    const bool chosen = i == selected;
    if (VE::Present(background)) background->SetSpriteName(chosen ? selectedSprite : normalSprite);
    if (chosen) {
      VE::GameObject* target = VE::Present(label) ? label->get_gameObject() : nullptr;
      if (VE::Present(firstHighlight)) firstHighlight->SetAnchorTargetObject(target);
      if (VE::Present(secondHighlight)) secondHighlight->SetAnchorTargetObject(target);
      SetLabelGradient(label, StyledTabBar::selectedUpper, StyledTabBar::selectedLower);
    } else {
      SetLabelGradient(label, StyledTabBar::normalUpper, StyledTabBar::normalLower);
    }
  }
}

}  // namespace Game
