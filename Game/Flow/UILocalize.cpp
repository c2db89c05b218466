#include "Game/Flow/UILocalize.h"

#include "Game/Flow/Localization.h"
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Drawing/UISprite.h"
#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Game/Toolkits/Widgets/Interaction/UIButton.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"

namespace Tarq {
namespace VE = VeltoEngine;

void UILocalize::set_value(ManagedString* value) {
  if (!value || value->m_Length == 0) return;
  UIWidget* widget = get_gameObject()->GetComponentGeneric<UIWidget>();
  if (!VE::Present(widget)) return;
  if (auto* label = ManagedCast<UILabel>(widget)) {
    // The label of an input field shows its placeholder: typed text is left alone.
    UIInput* input = TarqTools::FindComponentInParents<UIInput*>(label->get_gameObject());
    if (VE::Present(input) && input->label == label) {
      input->SetDefaultText(value);
    } else {
      label->SetText(value);
    }
    return;
  }
  if (auto* sprite = ManagedCast<UISprite>(widget)) {
    // A button that tints this sprite keeps the localised name as its normal sprite.
    UIButton* button = TarqTools::FindComponentInParents<UIButton*>(sprite->get_gameObject());
    if (VE::Present(button) && button->tweenTarget == sprite->get_gameObject()) button->SetNormalSprite(value);
    sprite->SetSpriteName(value);
    sprite->MakePixelPerfect();
  }
}

void UILocalize::OnLocalize() {
  if (key == nullptr || key->m_Length == 0) {
    UILabel* label = get_gameObject()->GetComponentGeneric<UILabel>();
    if (VE::Present(label)) key = label->GetText();
  }
  if (key && key->m_Length > 0) set_value(Localization::Get(key));
}

}  // namespace Tarq
