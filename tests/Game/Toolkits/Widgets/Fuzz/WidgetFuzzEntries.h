#pragma once
// Fuzz inputs of the widget toolkit's records from scene data. A key binding's text form (the
// bytes are the text handed to UIKeyBinding::ParseBinding): whatever the bytes, parsing must end
// without a crash or a hang, a refused text must leave key 0, and an accepted one must print
// back to a text that parses to the same key and modifier. A stored event delegate (a method
// name and argument sources): resolving and running it must end without a crash, whatever
// method it names and whatever its arguments hold. The object model and the scripting runtime
// must be set up first.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Game/Toolkits/Widgets/Input/EventDelegate.h"
#include "Game/Toolkits/Widgets/Input/UIKeyNavigation.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace widgets_fuzz {

/// Sound: a refused text leaves key 0, and an accepted one prints back to a text that parses to
/// the same key and modifier. Answers whether it was sound, and whether the text was accepted.
inline bool FuzzKeyBinding(const uint8_t* data, size_t size, bool* accepted = nullptr) {
  using Tarq::UIKeyBinding;
  ManagedString* text = RuntimeApi::NewStringFromUTF8(reinterpret_cast<const char*>(data), size);
  int32_t key = -1;
  UIKeyBinding::Modifier modifier = UIKeyBinding::Modifier::AnyModifiers;
  if (!UIKeyBinding::ParseBinding(text, key, modifier)) {
    if (accepted) *accepted = false;
    return key == 0;
  }
  if (accepted) *accepted = true;
  auto* object = RuntimeApi::New<VeltoEngine::GameObject>();
  auto* binding = object->AddComponentGeneric<UIKeyBinding>();
  binding->boundKey = key;
  binding->modifier = modifier;
  int32_t again = -1;
  UIKeyBinding::Modifier againModifier = UIKeyBinding::Modifier::AnyModifiers;
  const bool sound = UIKeyBinding::ParseBinding(binding->ToString(), again, againModifier) && again == key &&
                     againModifier == modifier;
  VeltoEngine::Object::DestroyImmediateKeepAssets(object);
  return sound;
}

namespace delegate_record_detail {
/// The bytes up to the next zero byte (or the end), as text.
inline std::string TakeText(const uint8_t*& data, const uint8_t* end) {
  std::string text;
  while (data < end && *data != 0) text += char(*data++);
  if (data < end) ++data;
  return text;
}
}  // namespace delegate_record_detail

/// A stored event delegate as scene data holds it, run on a label without a font. Byte 0: bit 0
/// the one-shot flag, bits 1-2 the number of argument sources; then the method name up to a
/// zero byte; then per source a kind byte (0 an empty source, 1 a member of the label's game
/// object, 2 a member of the label, 3 a stored int of the next four bytes, 4 a stored text up
/// to a zero byte, 5 no source at all) and, for kinds 1 and 2, the member name up to a zero byte.
/// The entry runs twice through a list (the second time on what the first resolved), then is
/// copied, compared and printed. Always true: any method and arguments are its to run, so only a
/// crash or a hang is a finding.
inline bool FuzzDelegateRecord(const uint8_t* data, size_t size) {
  using delegate_record_detail::TakeText;
  using Tarq::EventDelegate;
  if (size == 0) return true;
  const uint8_t* end = data + size;
  const uint8_t flags = *data++;
  auto* object = RuntimeApi::New<VeltoEngine::GameObject>();
  auto* label = object->AddComponentGeneric<Tarq::UILabel>();
  auto* entry = RuntimeApi::New<EventDelegate>(label, MakeManagedString(TakeText(data, end)));
  entry->oneShot = (flags & 1) != 0;
  const int32_t sources = (flags >> 1) & 3;
  if (sources > 0) {
    entry->parametersValue = ManagedArrayOf<EventDelegate::Parameter*>::New(sources);
    for (int32_t i = 0; i < sources && data < end; ++i) {
      const uint8_t kind = *data++;
      EventDelegate::Parameter* parameter = nullptr;
      if (kind == 1 || kind == 2) {
        VeltoEngine::Object* source = kind == 1 ? static_cast<VeltoEngine::Object*>(object) : label;
        parameter = RuntimeApi::New<EventDelegate::Parameter>(source, MakeManagedString(TakeText(data, end)));
      } else if (kind == 3) {
        int32_t value = 0;
        for (int32_t b = 0; b < 4 && data < end; ++b) value = int32_t(uint32_t(value) << 8 | *data++);
        parameter = RuntimeApi::New<EventDelegate::Parameter>(RuntimeApi::Box(ClassOf<int32_t>(), &value));
      } else if (kind == 4) {
        parameter = RuntimeApi::New<EventDelegate::Parameter>(MakeManagedString(TakeText(data, end)));
      } else if (kind != 5) {
        parameter = RuntimeApi::New<EventDelegate::Parameter>();
      }
      entry->parametersValue->Data()[i] = parameter;
    }
  }
  auto* list = RuntimeApi::New<Tarq::TarqList<EventDelegate*>>();
  list->Add(entry);
  EventDelegate::ExecuteList(list);
  EventDelegate::ExecuteList(list);
  auto* copy = RuntimeApi::New<EventDelegate>(label, entry->get_methodName());
  (void)entry->Equals(copy);
  (void)entry->get_isValid();
  (void)entry->get_isEnabled();
  (void)entry->ToString();
  if (VeltoEngine::Present(object)) VeltoEngine::Object::DestroyImmediateKeepAssets(object);
  return true;
}

}  // namespace widgets_fuzz
