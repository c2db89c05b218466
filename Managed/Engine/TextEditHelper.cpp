// Bodies of VeltoEngine.TextEditHelper.
#include "Managed/Engine/TextEditHelper.h"

#include <algorithm>
#include <string>

#include "Managed/Engine/GUI.h"
#include "Runtime/Scripting/ScriptingBridge.h"

namespace VeltoEngine {

namespace {
// Edits the text held in a GUIContent, with the selection kept as two UTF-16 indices that may
// stand in either order. Edits copy the text into a native string, change it there and store a new
// managed string. New text must be stored before an index is set, because the setters clamp
// against the length of the stored text. Paste builds on ReplaceSelection, which first calls
// DeleteSelection.
std::u16string Chars(ManagedString* text) {
  return text ? std::u16string(text->GetChars(), size_t(text->GetLength())) : std::u16string();
}
ManagedString* FromChars(const std::u16string& text) {
  return RuntimeApi::NewStringFromUTF16(text.data(), text.size());
}
}  // namespace

void TextEditHelper::Ctor() {
  style = GUIStyle::NoneStyle();
  content = RuntimeApi::New<GUIContent>();
  viewOffset = Vector2{0, 0};
  rememberedCursorPosition = -1;
}

void TextEditHelper::set_text(ManagedString* value) {
  content->set_text(value);
  // Clamps the field directly, so a cursor pulled back by shorter text does not request a scroll.
  ClampIndex(cursorIndex);
  ClampIndex(selectIndex);
}

void TextEditHelper::set_cursorIndex(int32_t value) {
  const int32_t before = cursorIndex;
  cursorIndex = value;
  ClampIndex(cursorIndex);
  // Compared after clamping: with 5 characters and the cursor at 5, setting 9 ends at 5 again and
  // requests no scroll.
  if (cursorIndex != before) scrollToCursor = true;
}

void TextEditHelper::ClampIndex(int32_t& index) {
  ManagedString* text = content->get_text();
  const int32_t length = text ? text->GetLength() : 0;
  index = std::clamp(index, 0, length);
}

void TextEditHelper::OnFocus() {
  if (allowsNewlines) {
    set_selectIndex(0);
    set_cursorIndex(0);
  } else {
    SelectAll();
  }
  isFocused = true;
}

void TextEditHelper::SelectAll() {
  set_cursorIndex(0);
  ManagedString* text = content->get_text();
  set_selectIndex(text ? text->GetLength() : 0);
  ClearCursorPosition();
}

bool TextEditHelper::DeleteSelection() {
  if (cursorIndex == selectIndex) return false;
  const std::u16string text = Chars(content->get_text());
  const size_t low = size_t(std::min(cursorIndex, selectIndex));
  const size_t high = size_t(std::max(cursorIndex, selectIndex));
  // With "hello", cursor 4 and selection 1, this keeps "h" and "o". Both indices then collapse to
  // the lower one, 1.
  content->set_text(FromChars(text.substr(0, low) + text.substr(high)));
  if (cursorIndex < selectIndex)
    set_selectIndex(cursorIndex);
  else
    set_cursorIndex(selectIndex);
  ClearCursorPosition();
  return true;
}

void TextEditHelper::ReplaceSelection(ManagedString* replacement) {
  // Leaves both indices equal, so cursorIndex is the insertion point whether or not anything was
  // selected. A null replacement therefore just deletes the selection.
  DeleteSelection();
  std::u16string text = Chars(content->get_text());
  const std::u16string inserted = Chars(replacement);
  text.insert(size_t(cursorIndex), inserted);
  content->set_text(FromChars(text));
  const int32_t end = cursorIndex + int32_t(inserted.size());
  set_cursorIndex(end);
  set_selectIndex(end);
  ClearCursorPosition();
}

void TextEditHelper::Copy() {
  if (selectIndex == cursorIndex || masksText) return;
  const std::u16string text = Chars(content->get_text());
  const size_t low = size_t(std::min(cursorIndex, selectIndex));
  const size_t length = size_t(std::abs(cursorIndex - selectIndex));
  GUIUtility::set_systemCopyBuffer(FromChars(text.substr(low, length)));
}

ManagedString* TextEditHelper::ReplaceNewlines(ManagedString* text) {
  // Pairs are shortened first; otherwise "a\r\nb" would end up with two spaces.
  std::u16string chars = Chars(text);
  // A Windows line break is one break, one space.
  for (size_t at = chars.find(u"\r\n"); at != std::u16string::npos; at = chars.find(u"\r\n", at))
    chars.replace(at, 2, u"\n");
  for (char16_t& c : chars)
    if (c == u'\n' || c == u'\r') c = u' ';
  return FromChars(chars);
}

bool TextEditHelper::Paste() {
  ManagedString* pasted = GUIUtility::get_systemCopyBuffer();
  // An empty clipboard returns before ReplaceSelection, so the current selection survives.
  if (!pasted || pasted->GetLength() == 0) return false;
  if (!allowsNewlines) pasted = ReplaceNewlines(pasted);
  ReplaceSelection(pasted);
  return true;
}

}  // namespace VeltoEngine
