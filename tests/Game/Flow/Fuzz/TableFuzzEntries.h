#pragma once
// Fuzz inputs of the language table reader: the bytes are read as comma-separated records, as
// key = value lines, and loaded as a language table (replacing, then merging) with a lookup of
// every key. Whatever the bytes, this must end without a crash, a leak or a hang, and the answer
// must be sound (what the entry says). The object
// model and the scripting runtime must be set up first; the preference store should be in
// memory or a scratch file.
#include <cstddef>
#include <cstdint>

#include "Game/Flow/ByteLineReader.h"
#include "Game/Flow/Localization.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace table_fuzz {

inline ManagedArrayOf<uint8_t>* FuzzBytes(const uint8_t* data, size_t size) {
  auto* bytes = ManagedArrayOf<uint8_t>::New(int32_t(size));
  for (size_t i = 0; i < size; ++i) bytes->Data()[i] = data[i];
  return bytes;
}

/// Sound: a loaded table gives every key a text in each language it names (none refused leaves
/// none), and the lookup of each key gives a text.
inline bool FuzzLanguageTable(const uint8_t* data, size_t size) {
  ManagedArrayOf<uint8_t>* bytes = FuzzBytes(data, size);
  Game::ByteLineReader* records = RuntimeApi::New<Game::ByteLineReader>(bytes);
  while (records->ReadCsvRecord()) {
  }
  RuntimeApi::New<Game::ByteLineReader>(bytes)->ReadDictionary();
  using Tarq::Localization;
  Localization::localizationHasBeenSet = false;
  Localization::languages = nullptr;
  Localization::table->Clear();
  Localization::languageIndex = -1;
  Localization::currentLanguage = nullptr;
  bool sound = true;
  if (Localization::LoadCSV(bytes, false)) {
    Localization::LoadCSV(bytes, true);
    const size_t languages = Localization::languages ? Localization::languages->GetLength() : 0;
    sound = languages > 0;
    Localization::table->ForEach([&sound, languages](ManagedString* key, ManagedArrayOf<ManagedString*>* texts) {
      sound = sound && texts && texts->GetLength() == languages;
      for (size_t i = 0; sound && i < languages; ++i) sound = texts->Data()[i] != nullptr;
      sound = sound && Localization::Get(key) != nullptr;
    });
  } else {
    sound = Localization::table->get_Count() == 0;
  }
  return sound;
}

}  // namespace table_fuzz
