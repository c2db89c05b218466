/*
 * Reveals a label's text character by character on a real-time clock, with an optional fade for
 * the new characters. A pending reset makes Update reread the label's text into fullText; from
 * then on Update moves currentOffset forward and writes the visible part back to the label. When
 * the offset reaches the end, or Finish cuts a started reveal short, the whole text is shown and
 * the onFinished callbacks run.
 */
#include <string>

#include "Game/Toolkits/Widgets/Interaction/TypewriterEffect.h"

namespace Tarq {
namespace VE = VeltoEngine;

namespace {
// Keeps the unrevealed rest in the layout but draws it fully transparent.
constexpr char16_t kHidingCode[] = u"[00]";

ManagedString* FromUtf16(const std::u16string& text) {
  return RuntimeApi::NewStringFromUTF16(text.data(), text.size());
}
}  // namespace

ManagedString* TypewriterEffect::RevealedText() {
  const std::u16string_view all = ManagedStrings::View(fullText);
  const size_t shown = size_t(currentOffset) < all.size() ? size_t(currentOffset) : all.size();
  std::u16string text(all.substr(0, shown));
  if (keepFullSize) {
    text += kHidingCode;
    text += all.substr(shown);
  }
  return FromUtf16(text);
}

void TypewriterEffect::RunFinished() {
  current = this;
  EventDelegate::ExecuteList(onFinished);
  current = nullptr;
}

void TypewriterEffect::ResetToBeginning() {
  // Ends a reveal still in progress first, so its onFinished callbacks run before the new pass
  // begins.
  Finish();
  resetPending = true;
  isActiveValue = true;
  currentOffset = 0;
  nextCharTime = 0.0f;
  Update();
}

void TypewriterEffect::Finish() {
  if (!isActiveValue) return;
  isActiveValue = false;
  // With a reset pending, fullText may still hold the previous text, so the label is left
  // untouched.
  if (!resetPending) {
    currentOffset = fullText ? fullText->GetLength() : 0;
    fadingChars->Clear();
    if (VE::Present(label)) label->SetText(fullText);
  }
  if (keepFullSize && VE::Present(scrollView)) scrollView->UpdatePosition();
  RunFinished();
}

void TypewriterEffect::Update() {
  if (!isActiveValue) return;
  if (resetPending) {
    currentOffset = 0;
    resetPending = false;
    label = get_gameObject()->GetComponentGeneric<UILabel>();
    ManagedString* processed = nullptr;
    if (VE::Present(label)) {
      processed = label->get_wrappedText();
      // A label that cannot lay out yet (no font) shows its text as it is.
      if (!processed) processed = label->GetText();
    }
    fullText = processed ? processed : MakeManagedString("");
    fadingChars->Clear();
    if (keepFullSize && VE::Present(scrollView)) scrollView->UpdatePosition();
  }
  const int32_t length = fullText->GetLength();
  if (length == 0) return;

  const float now = RealTimeClock::GetTime();
  // Several characters can fall due in one frame: at 20 per second and nextCharTime 10.05, a frame
  // at 10.12 reveals two and leaves nextCharTime at 10.15.
  while (currentOffset < length && nextCharTime <= now) {
    const int32_t start = currentOffset;
    if (charactersPerSecond < 1) charactersPerSecond = 1;
    // Markup codes are passed over together with the character after them, so a half-written code
    // is not shown. Trailing codes can push the offset past the end, hence the check after the
    // increment.
    if (label->supportEncoding)
      while (TarqText::ParseSymbolShort(fullText, currentOffset)) {
      }
    ++currentOffset;
    if (currentOffset > length) break;
    float delay = 1.0f / float(charactersPerSecond);
    const std::u16string_view chars = ManagedStrings::View(fullText);
    const char16_t c = chars[size_t(start)];
    if (c == u'\n') {
      delay += delayAfterNewLine;
    } else if (c == u'.' || c == u'!' || c == u'?') {
      // The longer pause needs a blank or the end of the text after the mark: "3.14" runs on, and
      // "..." pauses only at its last dot.
      if (start + 1 == length || chars[size_t(start) + 1] <= u' ') delay += delayAfterPeriod;
    }
    // Zero means the pass has just begun and counts from now; later delays add to the due time, so
    // frame lateness does not accumulate.
    nextCharTime = (nextCharTime == 0.0f ? now : nextCharTime) + delay;
    if (fadeInDuration != 0.0f) {
      FadeEntry entry{};
      entry.index = start;
      entry.text = ManagedStrings::Substring(fullText, start, currentOffset - start);
      entry.alpha = 0.0f;
      fadingChars->Add(entry);
    } else {
      label->SetText(RevealedText());
      if (!keepFullSize && VE::Present(scrollView)) scrollView->UpdatePosition();
    }
  }

  if (currentOffset >= length) {
    label->SetText(fullText);
    RunFinished();
    isActiveValue = false;
    return;
  }
  if (fadingChars->size == 0) return;
  const float delta = RealTimeClock::GetDeltaTime();
  for (int32_t i = 0; i < fadingChars->size;) {
    FadeEntry entry = fadingChars->get_Item(i);
    entry.alpha += delta / fadeInDuration;
    if (entry.alpha >= 1.0f) {
      fadingChars->RemoveAt(i);
    } else {
      fadingChars->set_Item(i, entry);
      ++i;
    }
  }
  if (fadingChars->size == 0) {
    label->SetText(RevealedText());
    return;
  }
  const std::u16string_view all = ManagedStrings::View(fullText);
  // Entries fade at one rate, oldest first, so everything before the first remaining index is
  // already opaque.
  std::u16string text(all.substr(0, size_t(fadingChars->get_Item(0).index)));
  for (int32_t i = 0; i < fadingChars->size; ++i) {
    const FadeEntry entry = fadingChars->get_Item(i);
    text += u'[';
    text += ManagedStrings::View(TarqText::EncodeAlpha(entry.alpha));
    text += u']';
    text += ManagedStrings::View(entry.text);
  }
  if (keepFullSize) {
    text += kHidingCode;
    text += all.substr(size_t(currentOffset));
  }
  label->SetText(FromUtf16(text));
}

}  // namespace Tarq
