#pragma once
// Fuzz inputs of the input field's typed and saved texts: the bytes pick a validation kind, a
// character limit and a selection, then give UTF-16 code units (random, control characters and
// surrogates among them) that are set whole as a value and then typed as keyboard edits
// (insertions with backspaces, deletions). Whatever the units, nothing may crash or hang, and
// the stored text must keep to the kind's characters and the limit, with the caret inside it.
// The object model and the scripting runtime must be set up first.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Game/Toolkits/Widgets/Input/UIInput.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace widgets_fuzz {

/// Whether every unit of the text may stand in a value of the kind (the rules that hold for
/// the whole text, whatever order it was typed in).
inline bool KeepsToKind(Tarq::UIInput::Validation kind, std::u16string_view text) {
  using V = Tarq::UIInput::Validation;
  size_t minus = 0, stops = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool digit = c >= u'0' && c <= u'9', lower = c >= u'a' && c <= u'z', upper = c >= u'A' && c <= u'Z';
    switch (kind) {
      case V::None: break;
      case V::Integer:
      case V::Float:
        if (c == u'-') {
          if (i != 0 || ++minus > 1) return false;
        } else if (c == u'.' && kind == V::Float) {
          if (++stops > 1) return false;
        } else if (!digit) {
          return false;
        }
        break;
      case V::Alphanumeric:
        if (!digit && !lower && !upper) return false;
        break;
      case V::Username:
        if (!digit && !lower) return false;
        break;
      case V::Name:
        if (!lower && !upper && c != u' ' && c != u'\'') return false;
        break;
      case V::Filename:
        for (char16_t refused : u"\t\n\"*/:;<>\\^`|")
          if (refused != 0 && c == refused) return false;
        break;
    }
  }
  return true;
}

/// Answers true; a broken rule aborts, so that the fuzzer stops there.
inline bool FuzzInputField(const uint8_t* data, size_t size) {
  using Tarq::UIInput;
  if (size < 3) return true;
  auto* object = RuntimeApi::New<VeltoEngine::GameObject>();
  auto* input = object->AddComponentGeneric<UIInput>();
  const auto kind = UIInput::Validation(data[0] % 7);
  input->validation = kind;
  input->characterLimit = int32_t(data[1] % 24) - 4;  // -4 .. 19: none, or a limit
  const int32_t limit = input->characterLimit;
  const uint8_t selection = data[2];
  std::u16string units;
  for (size_t i = 3; i + 1 < size; i += 2) units.push_back(char16_t(data[i] | (data[i + 1] << 8)));
  // After typing, the caret stands after what was typed: inside the text, nothing selected.
  auto holds = [&](bool typed) {
    const std::u16string_view value = ManagedStrings::View(input->get_value());
    if (!KeepsToKind(kind, value)) __builtin_trap();
    if (limit > 0 && value.size() > size_t(limit)) __builtin_trap();
    if (typed && (input->selStart != input->selEnd || input->selEnd < 0 || size_t(input->selEnd) > value.size()))
      __builtin_trap();
  };
  // The whole text as a saved or serialised value.
  input->set_value(RuntimeApi::NewStringFromUTF16(units.data(), units.size()));
  holds(false);
  // The same units as keyboard edits at a selection the bytes choose (possibly outside the text):
  // each unit below 4 deletes, others are typed in runs.
  const int32_t length = int32_t(ManagedStrings::View(input->get_value()).size());
  input->selStart = int32_t(selection & 0x0F) - 2;
  input->selEnd = int32_t(selection >> 4) - 2;
  if (input->selEnd > length + 2) input->selEnd = length + 2;
  std::u16string run;
  for (char16_t c : units) {
    if (c < 4) {
      if (!run.empty()) {
        input->Insert(RuntimeApi::NewStringFromUTF16(run.data(), run.size()));
        holds(true);
      }
      run.clear();
      input->DoBackspace();
      holds(false);
    } else {
      run.push_back(c);
    }
    if (input->selEnd < 0 || size_t(input->selEnd) > ManagedStrings::View(input->get_value()).size()) {
      input->selStart = input->selEnd = int32_t(ManagedStrings::View(input->get_value()).size());
    }
  }
  if (!run.empty()) {
    input->Insert(RuntimeApi::NewStringFromUTF16(run.data(), run.size()));
    holds(true);
  }
  VeltoEngine::Object::DestroyImmediateKeepAssets(object);
  return true;
}

}  // namespace widgets_fuzz
