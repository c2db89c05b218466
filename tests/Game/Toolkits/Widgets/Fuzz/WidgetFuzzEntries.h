#pragma once
// Fuzz inputs of the widget toolkit's texts from scene data: a key binding's text form (the
// bytes are the text handed to UIKeyBinding::ParseBinding). Whatever the bytes, parsing must end
// without a crash or a hang, a refused text must leave key 0, and an accepted one must print
// back to a text that parses to the same key and modifier. The object model and the scripting
// runtime must be set up first.

#include <cstddef>
#include <cstdint>

#include "Game/Toolkits/Widgets/Input/UIKeyNavigation.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace widgets_fuzz {

/// Answers whether the text was accepted; a broken round trip or a refused text with a key
/// aborts, so that the fuzzer stops there.
inline bool FuzzKeyBinding(const uint8_t* data, size_t size) {
  using Tarq::UIKeyBinding;
  ManagedString* text = RuntimeApi::NewStringFromUTF8(reinterpret_cast<const char*>(data), size);
  int32_t key = -1;
  UIKeyBinding::Modifier modifier = UIKeyBinding::Modifier::AnyModifiers;
  if (!UIKeyBinding::ParseBinding(text, key, modifier)) {
    if (key != 0) __builtin_trap();
    return false;
  }
  auto* object = RuntimeApi::New<VeltoEngine::GameObject>();
  auto* binding = object->AddComponentGeneric<UIKeyBinding>();
  binding->boundKey = key;
  binding->modifier = modifier;
  int32_t again = -1;
  UIKeyBinding::Modifier againModifier = UIKeyBinding::Modifier::AnyModifiers;
  if (!UIKeyBinding::ParseBinding(binding->ToString(), again, againModifier) || again != key || againModifier != modifier)
    __builtin_trap();
  VeltoEngine::Object::DestroyImmediateKeepAssets(object);
  return true;
}

}  // namespace widgets_fuzz
