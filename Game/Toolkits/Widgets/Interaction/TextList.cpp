/*
 * Keeps a bounded history of paragraphs and shows in one label the window of wrapped lines picked
 * by the scroll position. Add stores a paragraph and calls Rebuild, which wraps the whole history,
 * counts its lines and sizes the bar before UpdateVisibleText fills the label. Scroll and drag
 * input go through set_scrollValue, which hands the value to the bar if there is one; OnScrollBar
 * then brings it back into mScroll.
 */
#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Interaction/UIScrollBar.h"
#include "Game/Toolkits/Widgets/Interaction/UITextList.h"
#include "Game/Toolkits/Widgets/Text/TarqText.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

#include <cmath>

namespace Tarq {
namespace VE = VeltoEngine;

TarqList<UITextList::Paragraph*>* UITextList::GetParagraphs() {
  // The history is looked up by object name once and then kept, so renaming the object later does
  // not switch it.
  if (mParagraphs) return mParagraphs;
  ManagedString* key = get_gameObject()->get_name();
  TarqList<Paragraph*>* list = nullptr;
  if (!histories->TryGetValue(key, list) || !list) {
    list = RuntimeApi::New<TarqList<Paragraph*>>();
    histories->set_Item(key, list);
  }
  mParagraphs = list;
  return list;
}

bool UITextList::get_isValid() { return VE::Present(textLabel) && VE::Present(textLabel->get_anyFont()); }

void UITextList::set_scrollValue(float value) {
  value = VE::Mathf::ClampUnitValue(value);
  if (!get_isValid() || mScroll == value) return;
  // With a bar, mScroll is left alone here and changes only when the bar's onChange reaches
  // OnScrollBar.
  if (VE::Present(scrollBar)) {
    scrollBar->set_value(value);
  } else {
    mScroll = value;
    UpdateVisibleText();
  }
}

float UITextList::get_lineHeight() {
  return VE::Present(textLabel) ? float(textLabel->GetFontSize()) + textLabel->get_appliedSpacingY() : 20.0f;
}

int32_t UITextList::get_scrollHeight() {
  if (!get_isValid()) return 0;
  const int32_t visible = VE::Mathf::FloorToInt(float(textLabel->GetHeight()) / get_lineHeight());
  return mTotalLines - visible > 0 ? mTotalLines - visible : 0;
}

void UITextList::Start() {
  if (!VE::Present(textLabel)) textLabel = get_gameObject()->GetComponentInChildrenGeneric<UILabel>();
  if (VE::Present(scrollBar))
    EventDelegate::Add(scrollBar->onChange, MakeDelegate<EventDelegate::Callback, &UITextList::OnScrollBar>(this));
  if (!VE::Present(textLabel)) return;
  textLabel->SetOverflow(UILabel::Overflow::ClampContent);
  if (style == Style::Chat) {
    textLabel->pivot = UIWidget::Pivot::BottomLeft;
    set_scrollValue(1.0f);
  } else {
    textLabel->pivot = UIWidget::Pivot::TopLeft;
    set_scrollValue(0.0f);
  }
  // Paragraphs added before the list started (its host's opening lines) are laid out again with
  // the label's final overflow and pivot, and drawn now rather than with the next paragraph.
  Rebuild();
  textLabel->MarkAsChanged();
}

void UITextList::OnScroll(float val) {
  const int32_t sh = get_scrollHeight();
  if (sh == 0) return;
  set_scrollValue(mScroll - val * get_lineHeight() / float(sh));
}

void UITextList::OnDrag(VE::Vector2 delta) {
  const int32_t sh = get_scrollHeight();
  if (sh == 0) return;
  // Turns a distance into lines, then into a share of the scroll range: with line height 20 and 40
  // hidden lines, a drag of 40 is 2 lines, or 0.05.
  set_scrollValue(mScroll + delta.y / get_lineHeight() / float(sh));
}

void UITextList::OnScrollBar() {
  UIProgressBar* bar = UIProgressBar::current;
  if (!VE::Present(bar)) return;
  // Written directly, because set_scrollValue would send the value back to the bar.
  mScroll = bar->get_value();
  UpdateVisibleText();
}

void UITextList::Add(ManagedString* text) {
  TarqList<Paragraph*>* list = GetParagraphs();
  Paragraph* ce = nullptr;
  if (list->get_Count() < paragraphHistory) {
    ce = RuntimeApi::New<Paragraph>();
  } else {
    // A full history reuses its oldest paragraph object for the new text.
    ce = list->get_Item(0);
    list->RemoveAt(0);
  }
  ce->text = text;
  list->Add(ce);
  Rebuild();
}

void UITextList::Rebuild() {
  if (!get_isValid()) return;
  mLastWidth = textLabel->GetWidth();
  mLastHeight = textLabel->GetHeight();
  textLabel->UpdateTextSettings();
  // The huge heights let wrapping keep all lines, not just those that fit the label.
  TarqText::alignHeight = 1000000;
  TarqText::wrapHeight = 1000000;
  mTotalLines = 0;
  for (Paragraph* p : *GetParagraphs()) {
    ManagedString* wrapped = nullptr;
    TarqText::WrapToWidth(p->text, wrapped, false, true, false);
    p->lines = ManagedStrings::Split(wrapped, separators);
    mTotalLines += int32_t(p->lines->GetLength());
  }
  UIScrollBar* bar = ManagedCast<UIScrollBar>(scrollBar);
  if (VE::Present(bar))
    bar->SetBarSize(mTotalLines == 0 ? 1.0f : 1.0f - float(get_scrollHeight()) / float(mTotalLines));
  UpdateVisibleText();
}

void UITextList::UpdateVisibleText() {
  if (!get_isValid()) return;
  if (mTotalLines == 0) {
    textLabel->SetText(MakeManagedString(""));
    return;
  }
  const int32_t visible = VE::Mathf::FloorToInt(float(textLabel->GetHeight()) / get_lineHeight());
  const int32_t room = mTotalLines - visible > 0 ? mTotalLines - visible : 0;
  // With 50 lines, 10 visible and mScroll 0.5, the offset is 20, so the 21st to 30th lines are
  // shown.
  int32_t offset = VE::Mathf::RoundToInt(mScroll * float(room));
  if (offset < 0) offset = 0;
  std::u16string text;
  int32_t shown = 0;
  for (Paragraph* p : *GetParagraphs()) {
    // A paragraph added while the label or its font was absent has not been wrapped yet.
    if (!p->lines) continue;
    for (int32_t i = 0, n = int32_t(p->lines->GetLength()); i < n && shown < visible; ++i) {
      if (offset > 0) {
        --offset;
        continue;
      }
      if (shown > 0) text += u'\n';
      text += ManagedStrings::View((*p->lines)[i]);
      ++shown;
    }
    if (shown >= visible) break;
  }
  textLabel->SetText(RuntimeApi::NewStringFromUTF16(text.data(), text.size()));
}

}  // namespace Tarq
