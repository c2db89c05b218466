#pragma once
// Small helpers the home, main, chest and daily screens share: localised texts filled with
// numbers, the named sounds and the server's current time.
#include <cstdint>
#include <initializer_list>

#include "Game/Content/GameContent.h"
#include "Game/Flow/GameHelpers.h"
#include "Game/Flow/Localization.h"
#include "Platform/ManagedRuntime/Corlib/String.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace Game::home_texts {

inline ManagedString* Text(const char* key) { return Tarq::Localization::Get(MakeManagedString(key)); }

/// The localised text of the key filled with the numbers in order ({0}, {1}, ...).
inline ManagedString* Numbers(const char* key, std::initializer_list<int32_t> numbers) {
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(int32_t(numbers.size()));
  size_t i = 0;
  for (int32_t number : numbers) {
    int32_t value = number;
    (*arguments)[i++] = RuntimeApi::Box(ClassOf<int32_t>(), &value);
  }
  return Tarq::Localization::Format(MakeManagedString(key), arguments);
}

inline ManagedString* Decimal(int64_t value) { return ManagedStrings::FormatValues("{0}", value); }

inline void Sound(const char* name) { GameHelpers::PlayNamedSound(MakeManagedString(name)); }

}  // namespace Game::home_texts
