/*
 * Turns text keys into display text for the current language. Texts sit in two static stores:
 * table, whose arrays run parallel to languages and are read at languageIndex, and
 * singleLanguageTable, filled when one language is loaded by itself. A lookup made before anything
 * is loaded calls LoadLanguage, which tries the shared CSV table and then a file named after the
 * language. SelectLanguage and SetLanguageTable store the choice in PlayerPrefs and notify
 * listeners. Whatever lengthens languages must also lengthen the arrays in table, which is
 * AddLanguageSlot's job.
 */
#include "Game/Flow/Localization.h"

#include <string>

#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "Game/Toolkits/Widgets/Input/UICamera.h"
#include "Game/Toolkits/Widgets/Text/TextTexts.h"
#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/PlayerPrefs.h"
#include "Managed/Engine/Resources.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Tarq {
namespace VE = VeltoEngine;
using StringArray = ManagedArrayOf<ManagedString*>;
namespace {
ManagedString* Key(const char* text) { return MakeManagedString(text); }
bool IsEmpty(ManagedString* s) { return !s || s->GetLength() == 0; }
ManagedString* Suffixed(ManagedString* key, const char* suffix) {
  return ManagedStrings::Concat(key, MakeManagedString(suffix));
}

void LogWithName(const char* text, ManagedString* name) {
  VE::Debug::LogWarning(ManagedStrings::Concat(MakeManagedString(text), name));
}

// Slots start as empty strings rather than null, so a language that a CSV row does not reach still
// has a text that Get can see as empty.
StringArray* NewTexts(int32_t count) {
  StringArray* texts = StringArray::New(count);
  for (int32_t i = 0; i < count; ++i) (*texts)[i] = MakeManagedString("");
  return texts;
}
// The labels below this library look localised popup items up here.
ManagedString* LocalizeLabelText(ManagedString* key) { return Localization::Get(key); }
// Static initialisation runs this once for its side effect: the comma expression stores the
// function pointer and yields true. The bool itself is not read here, hence maybe_unused.
[[maybe_unused]] const bool kLabelLookupJoined = (UILabel::localize = &LocalizeLabelText, true);
}  // namespace

// The dictionaries exist from here on, so the methods below use them without null checks. An index
// of -1 means the current language's position in languages is still to be worked out, which Get
// does on demand.
void Localization::StaticCtor() {
  singleLanguageTable = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>>();
  table = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, StringArray*>>();
  replacements = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>>();
  languageIndex = -1;
}

// An installed hook replaces the Resources lookup completely: its result is returned even when
// null. A null result reads as a failed load in LoadCSV and LoadLanguage.
ManagedArrayOf<uint8_t>* Localization::LoadBytes(ManagedString* name) {
  LoadFunction* hook = loadFunction;
  if (hook) return hook->Invoke(name);
  VE::TextAsset* asset =
      ManagedCast<VE::TextAsset>(VE::Resources::Load(name, VE::Object::TypeObjectOf<VE::TextAsset>()));
  return VE::Present(asset) ? asset->get_bytes() : nullptr;
}

ManagedString* Localization::StoredLanguage() {
  return VE::PlayerPrefs::GetString(Key(TextTexts::kLanguageKey), Key(TextTexts::kDefaultLanguage));
}

void Localization::Notify() {
  OnLocalizeNotification* callback = onLocalize;
  if (callback) callback->Invoke();
  UIRoot::Broadcast(Key(TextTexts::kLocalizeMessage));
}

System::Collections::Generic::Dictionary<ManagedString*, StringArray*>* Localization::get_dictionaryBody() {
  if (!localizationHasBeenSet) LoadLanguage(StoredLanguage());
  return table;
}

// Null clears the loaded flag and puts an empty table in place, so the next getter loads again. A
// given table is adopted as it is; languages is left alone, so the arrays must match its order.
void Localization::set_dictionaryBody(System::Collections::Generic::Dictionary<ManagedString*, StringArray*>* value) {
  localizationHasBeenSet = value != nullptr;
  table = value ? value : RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, StringArray*>>();
}

StringArray* Localization::get_knownLanguagesBody() {
  if (!localizationHasBeenSet) LoadLanguage(StoredLanguage());
  return languages;
}

ManagedString* Localization::get_languageBody() {
  if (IsEmpty(currentLanguage)) {
    currentLanguage = StoredLanguage();
    ResetLanguage(currentLanguage);
  }
  return currentLanguage;
}

// Setting the language already in use does nothing: no reload, no PlayerPrefs write, no
// notification. Otherwise the field changes before ResetLanguage, because a load compares the CSV
// header with currentLanguage.
void Localization::set_languageBody(ManagedString* value) {
  if (ManagedStrings::Equals(currentLanguage, value)) return;
  currentLanguage = value;
  ResetLanguage(value);
}

// The CSV table is read while nothing has been set. Afterwards bytes stays null, LoadCSV refuses
// it, and the language's own file is tried. When the CSV loads, value is not consulted, as LoadCSV
// settles the language itself.
bool Localization::LoadLanguageBody(ManagedString* value) {
  ManagedArrayOf<uint8_t>* bytes = nullptr;
  if (!localizationHasBeenSet) {
    bytes = LoadBytes(Key(TextTexts::kLanguageTable));
    // Raised even when no table was found, so the getters do not retry a missing table on every
    // call.
    localizationHasBeenSet = true;
  }
  if (LoadCSV(bytes, false)) return true;
  if (IsEmpty(value)) value = currentLanguage;
  if (IsEmpty(value)) return false;
  bytes = LoadBytes(value);
  if (!bytes) return false;
  SetLanguageBytes(value, bytes);
  return true;
}

// A language from the CSV table is settled by SelectLanguage. One loaded from its own file can
// leave table empty, so SelectLanguage fails and the entries in singleLanguageTable count as
// success instead. With neither, both tables are emptied, and the next reset to a named language
// loads anew.
bool Localization::ResetLanguageBody(ManagedString* value) {
  if (!IsEmpty(value)) {
    if (table->get_Count() == 0 && !LoadLanguage(value)) return false;
    if (SelectLanguage(value)) return true;
  }
  if (singleLanguageTable->get_Count() > 0) return true;
  singleLanguageTable->Clear();
  table->Clear();
  if (IsEmpty(value)) VE::PlayerPrefs::DeleteKey(Key(TextTexts::kLanguageKey));
  return false;
}

void Localization::LoadTextAssetBody(VE::TextAsset* asset) {
  if (!VE::Present(asset)) RuntimeApi::RaiseNullReferenceException();
  SetLanguageBytes(asset->get_name(), asset->get_bytes());
}

void Localization::SetLanguageBytesBody(ManagedString* language, ManagedArrayOf<uint8_t>* bytes) {
  Game::ByteLineReader* reader = RuntimeApi::New<Game::ByteLineReader>(bytes);
  SetLanguageTable(language, reader->ReadDictionary());
}

void Localization::SetLanguageTableBody(
    ManagedString* language, System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>* dictionary) {
  currentLanguage = language;
  VE::PlayerPrefs::SetString(Key(TextTexts::kLanguageKey), language);
  // A null dictionary is stored as an empty one, which keeps the unchecked uses of
  // singleLanguageTable valid.
  singleLanguageTable =
      dictionary ? dictionary
                 : RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, ManagedString*>>();
  localizationHasBeenSet = true;
  // The index is left open and Get finds the single name at 0. All of this is set before Notify,
  // because listeners may look up texts at once.
  languageIndex = -1;
  languages = StringArray::New(1);
  (*languages)[0] = language;
  Notify();
}

bool Localization::LoadCSVAssetBody(VE::TextAsset* asset, bool merge) {
  return VE::Present(asset) && LoadCSV(asset->get_bytes(), merge);
}

// Must run once for each name appended to languages. The new slot starts with the first language's
// text: ["Hi", "Salut"] becomes ["Hi", "Salut", "Hi"].
void Localization::AddLanguageSlot() {
  // Keys are collected first because the loop below writes to the table, which should not happen
  // while it is being walked.
  auto* keys = RuntimeApi::New<System::Collections::Generic::List<ManagedString*>>();
  table->ForEach([keys](ManagedString* key, StringArray*) { keys->Add(key); });
  for (int32_t k = 0, n = keys->get_Count(); k < n; ++k) {
    ManagedString* key = keys->get_Item(k);
    StringArray* old = table->get_Item(key);
    const int32_t count = int32_t(old->GetLength());
    StringArray* grown = StringArray::New(count + 1);
    for (int32_t i = 0; i < count; ++i) (*grown)[i] = (*old)[i];
    (*grown)[count] = count > 0 ? (*old)[0] : MakeManagedString("");
    table->set_Item(key, grown);
  }
}

// The header's first field heads the key column and is skipped, so fewer than two fields are
// refused. New columns join the known languages when data is already loaded or a merge is asked
// for; otherwise the table is replaced. Unusable bytes or an unusable header return false before
// anything is changed.
bool Localization::LoadCSVBody(ManagedArrayOf<uint8_t>* bytes, bool merge) {
  if (!bytes) return false;
  Game::ByteLineReader* reader = RuntimeApi::New<Game::ByteLineReader>(bytes);
  TarqList<ManagedString*>* header = reader->ReadCsvRecord();
  if (!header || header->size < 2) return false;
  // The record list is shared by every read: keep the header languages apart.
  const int32_t headerCount = header->size - 1;
  StringArray* headerLanguages = StringArray::New(headerCount);
  for (int32_t i = 0; i < headerCount; ++i) (*headerLanguages)[i] = (*header->buffer)[i + 1];
  // Without a current language the flag is lowered again, though LoadLanguage has just raised it,
  // so that the replacing branch takes the language from PlayerPrefs, or the header's first when
  // none is stored.
  if (IsEmpty(currentLanguage)) localizationHasBeenSet = false;
  StringArray* recordOrder = nullptr;
  if ((localizationHasBeenSet || merge || merging) && languages && languages->GetLength() > 0) {
    for (int32_t i = 0; i < headerCount; ++i) {
      ManagedString* name = (*headerLanguages)[i];
      if (HasLanguage(name)) continue;
      const int32_t n = int32_t(languages->GetLength());
      StringArray* grown = StringArray::New(n + 1);
      for (int32_t k = 0; k < n; ++k) (*grown)[k] = (*languages)[k];
      (*grown)[n] = name;
      languages = grown;
      AddLanguageSlot();
    }
    recordOrder = headerLanguages;
  } else {
    table->Clear();
    languages = headerLanguages;
    if (!localizationHasBeenSet) {
      currentLanguage = VE::PlayerPrefs::GetString(Key(TextTexts::kLanguageKey), (*headerLanguages)[0]);
      localizationHasBeenSet = true;
    }
    for (int32_t i = 0; i < headerCount; ++i)
      if (ManagedStrings::Equals((*headerLanguages)[i], currentLanguage)) languageIndex = i;
  }
  // A merged file may order its columns differently, so slots are found by name. With languages
  // [English, French] and a header naming French and German, German is appended; a row's second
  // field then goes to slot 1 and its third to slot 2.
  auto* columns = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, int32_t>>();
  const int32_t languageCount = int32_t(languages->GetLength());
  for (int32_t i = 0; i < languageCount; ++i) columns->set_Item((*languages)[i], i);
  for (TarqList<ManagedString*>* record = reader->ReadCsvRecord(); record; record = reader->ReadCsvRecord()) {
    if (record->size < 2 || IsEmpty((*record->buffer)[0])) continue;
    ManagedString* key = (*record->buffer)[0];
    StringArray* texts = nullptr;
    if (!recordOrder) {
      texts = NewTexts(languageCount);
      for (int32_t i = 0; i < languageCount && i + 1 < record->size; ++i) (*texts)[i] = (*record->buffer)[i + 1];
    } else {
      // An array of full length is updated in place, so languages that this file lacks keep their
      // text. A missing or short one is first copied into a full-length array, or the write to a
      // later column would run past its end.
      if (!table->TryGetValue(key, texts) || !texts || int32_t(texts->GetLength()) < languageCount) {
        StringArray* fresh = NewTexts(languageCount);
        for (int32_t i = 0; texts && i < int32_t(texts->GetLength()); ++i) (*fresh)[i] = (*texts)[i];
        texts = fresh;
      }
      for (int32_t i = 0; i < int32_t(recordOrder->GetLength()) && i + 2 <= record->size; ++i) {
        int32_t column = 0;
        if (columns->TryGetValue((*recordOrder)[i], column)) (*texts)[column] = (*record->buffer)[i + 1];
      }
    }
    // When replacing, the table was emptied first, so a hit means the key occurs twice in this
    // file, and the later row wins. In a merge an existing key is the normal case.
    if (table->ContainsKey(key) && !recordOrder) LogWithName(TextTexts::kDuplicateKey, key);
    table->set_Item(key, texts);
  }
  if (merging) return true;
  // The callback is invoked directly, so this path sends no UIRoot broadcast. Clearing onLocalize
  // meanwhile also keeps a Notify inside the callback from calling it again.
  OnLocalizeNotification* callback = onLocalize;
  if (callback) {
    // Tables loaded by the callback merge and do not notify again.
    merging = true;
    onLocalize = nullptr;
    callback->Invoke();
    onLocalize = callback;
    merging = false;
  }
  return true;
}

bool Localization::HasLanguageBody(ManagedString* languageName) {
  StringArray* known = languages;
  if (!known) return false;
  for (int32_t i = 0, n = int32_t(known->GetLength()); i < n; ++i)
    if (ManagedStrings::Equals((*known)[i], languageName)) return true;
  return false;
}

bool Localization::SelectLanguageBody(ManagedString* language) {
  // Dropped first, so after a failed selection Get works the index out afresh.
  languageIndex = -1;
  if (table->get_Count() == 0 || !languages) return false;
  for (int32_t i = 0, n = int32_t(languages->GetLength()); i < n; ++i) {
    if (!ManagedStrings::Equals((*languages)[i], language)) continue;
    singleLanguageTable->Clear();
    languageIndex = i;
    currentLanguage = language;
    VE::PlayerPrefs::SetString(Key(TextTexts::kLanguageKey), language);
    Notify();
    return true;
  }
  return false;
}

// Replacements win over both tables in Get. An empty value removes the override, so a key cannot
// be overridden with empty text.
void Localization::ReplaceKeyBody(ManagedString* key, ManagedString* value) {
  if (IsEmpty(value))
    replacements->Remove(key);
  else
    replacements->set_Item(key, value);
}

// Asking for the known languages first loads the data if need be, so the entry joins the loaded
// table. An unknown language is appended and older keys get their slot through AddLanguageSlot. No
// notification is sent.
void Localization::SetEntryBody(ManagedString* language, ManagedString* key, ManagedString* text) {
  StringArray* known = get_knownLanguages();
  if (!known || known->GetLength() == 0) {
    languages = StringArray::New(1);
    (*languages)[0] = language;
  }
  int32_t index = -1;
  for (int32_t i = 0, n = int32_t(languages->GetLength()); i < n; ++i)
    if (ManagedStrings::Equals((*languages)[i], language)) index = i;
  if (index < 0) {
    index = int32_t(languages->GetLength());
    StringArray* grown = StringArray::New(index + 1);
    for (int32_t k = 0; k < index; ++k) (*grown)[k] = (*languages)[k];
    (*grown)[index] = language;
    languages = grown;
    AddLanguageSlot();
  }
  // A new key also gets the text in slot 0, where Get looks when the current language's slot is
  // empty. Setting index 2 of three gives [text, "", text].
  StringArray* texts = nullptr;
  if (!table->TryGetValue(key, texts) || !texts) {
    texts = NewTexts(int32_t(languages->GetLength()));
    (*texts)[0] = text;
    table->set_Item(key, texts);
  }
  (*texts)[index] = text;
}

// A key without any text comes back as itself, while an empty key or missing languages give null.
ManagedString* Localization::GetBody(ManagedString* key) {
  if (IsEmpty(key)) return nullptr;
  if (!localizationHasBeenSet) LoadLanguage(StoredLanguage());
  if (!languages) {
    VE::Debug::LogError(MakeManagedString(TextTexts::kNoLocalizationData));
    return nullptr;
  }
  // Fetched before languageIndex is read, since it may reset the language and so move the index.
  ManagedString* lang = get_language();
  if (languageIndex == -1) {
    for (int32_t i = 0, n = int32_t(languages->GetLength()); i < n && languageIndex == -1; ++i)
      if (ManagedStrings::Equals((*languages)[i], lang)) languageIndex = i;
    if (languageIndex == -1) {
      // The fallback is not written to PlayerPrefs. With the index set, the warning does not
      // repeat until something puts it back to -1.
      languageIndex = 0;
      currentLanguage = (*languages)[0];
      LogWithName(TextTexts::kUnknownLanguage, lang);
    }
  }
  ManagedString* value = nullptr;
  StringArray* texts = nullptr;
  const UICamera::ControlScheme scheme = UICamera::GetControlScheme();
  if (scheme == UICamera::ControlScheme::Controller || scheme == UICamera::ControlScheme::Touch) {
    // The variant is sought in all three stores before the plain key, so even its entry in
    // singleLanguageTable beats a replacement of the plain key.
    ManagedString* variant = Suffixed(
        key, scheme == UICamera::ControlScheme::Touch ? TextTexts::kTouchSuffix : TextTexts::kControllerSuffix);
    if (replacements->TryGetValue(variant, value)) return value;
    // The variant's text counts even when it is empty.
    if (table->TryGetValue(variant, texts) && texts && int32_t(texts->GetLength()) > languageIndex)
      return (*texts)[languageIndex];
    if (singleLanguageTable->TryGetValue(variant, value)) return value;
  }
  if (replacements->TryGetValue(key, value)) return value;
  // An empty translation falls back to the first language: with index 1, ["Hi", ""] gives "Hi".
  if (table->TryGetValue(key, texts) && texts) {
    if (int32_t(texts->GetLength()) > languageIndex && !IsEmpty((*texts)[languageIndex]))
      return (*texts)[languageIndex];
    return texts->GetLength() > 0 ? (*texts)[0] : MakeManagedString("");
  }
  if (singleLanguageTable->TryGetValue(key, value)) return value;
  return key;
}

ManagedString* Localization::FormatBody(ManagedString* key, ManagedArrayOf<ManagedObject*>* parameters) {
  ManagedString* text = Get(key);
  if (!text) return nullptr;
  ManagedString* result = text;
  // A text whose argument places do not match its arguments is shown as it stands.
  CatchManaged<System::FormatException>([&] { result = ManagedStrings::Format(text, parameters); },
                                        [&](System::FormatException*) {
                                          LogWithName(TextTexts::kFormatFailed, key);
                                          result = text;
                                        });
  return result;
}

// Replacements are not consulted, so a key known only through ReplaceKey does not count as
// existing.
bool Localization::ExistsBody(ManagedString* key) {
  if (!localizationHasBeenSet) set_language(StoredLanguage());
  ManagedString* touch = Suffixed(key, TextTexts::kTouchSuffix);
  return table->ContainsKey(touch) || singleLanguageTable->ContainsKey(touch) || table->ContainsKey(key) ||
         singleLanguageTable->ContainsKey(key);
}

}  // namespace Tarq
