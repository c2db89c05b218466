/*
 * Keeps the effect definitions of each unit, read from a compact text, and turns effects into
 * localized descriptions. RegisterBody splits the text at '#' into entries and at '|' into fields,
 * then refills the unit's list, which GetDefinitionsBody creates on demand. Live effects and bare
 * definitions are described through the same DescribeValues, so both give the same wording for the
 * same values. StaticCtor must have made the dictionary before anything is registered or looked
 * up.
 */
#include "Game/Battle/UnitEffectRegistry.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/UnitEffects.h"
#include "Game/Content/GameContent.h"
#include "Game/Flow/Localization.h"
#include "Managed/Engine/Debug.h"
#include "Platform/ManagedRuntime/Corlib/String.h"

namespace Game {
namespace {
// Keeps empty parts, so "1||2" gives three and an empty text gives one. The parts are views into
// the text, which must outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string_view Trimmed(std::string_view cell) {
  while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\r')) cell.remove_prefix(1);
  while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\r')) cell.remove_suffix(1);
  return cell;
}

// Whole-cell numbers in the C locale (a server's table is read the same on every device).
template <class T>
bool ReadNumber(std::string_view cell, T& out) {
  cell = Trimmed(cell);
  // from_chars accepts a minus sign but no plus sign, so "+5" is read as "5".
  if (!cell.empty() && cell.front() == '+') cell.remove_prefix(1);
  const auto [end, error] = std::from_chars(cell.data(), cell.data() + cell.size(), out);
  // The whole cell must be used up: "12x" fails, and so does "1.5" when an integer is wanted. The
  // output may have been written even then, so look at the result first.
  return error == std::errc() && end == cell.data() + cell.size() && !cell.empty();
}
}  // namespace

void UnitEffectRegistry::StaticCtor() {
  s_Definitions = RuntimeApi::New<
      System::Collections::Generic::Dictionary<int32_t, System::Collections::Generic::List<EffectDefinition*>*>>();
}

// Does not return null: an unknown unit gets an empty list that is stored at once. Callers receive
// the registry's own list, not a copy, and a later RegisterBody changes it under them.
System::Collections::Generic::List<EffectDefinition*>* UnitEffectRegistry::GetDefinitionsBody(int32_t unitId) {
  System::Collections::Generic::List<EffectDefinition*>* list = nullptr;
  if (!s_Definitions->TryGetValue(unitId, list) || !list) {
    list = RuntimeApi::New<System::Collections::Generic::List<EffectDefinition*>>();
    s_Definitions->set_Item(unitId, list);
  }
  return list;
}

EffectDefinition* UnitEffectRegistry::GetDefinitionBody(int32_t unitId, int32_t index) {
  return GetDefinitions(unitId)->get_Item(index);
}

// Replaces whatever the unit had; null or blank text just leaves the list empty. For example
// "4|2|-1|0.5" gives kind 4, required level 2 and the values -1 and 0.5.
void UnitEffectRegistry::RegisterBody(int32_t unitId, ManagedString* effectsText) {
  System::Collections::Generic::List<EffectDefinition*>* list = GetDefinitions(unitId);
  list->Clear();
  if (!effectsText) return;
  const std::string text = RuntimeApi::StringToUTF8(effectsText);
  // Without this test a blank text would count as one unreadable entry and cause a warning.
  if (Trimmed(text).empty()) return;
  for (std::string_view entry : SplitAt(text, '#')) {
    const std::vector<std::string_view> fields = SplitAt(entry, '|');
    auto* definition = RuntimeApi::New<EffectDefinition>();
    int32_t kind = 0;
    bool readable =
        fields.size() >= 2 && ReadNumber(fields[0], kind) && ReadNumber(fields[1], definition->requiredLevel);
    // The number is not checked against the known kinds here; UnitEffect::Create turns unknown
    // ones away.
    definition->kind = EffectKind(kind);
    for (size_t i = 2; readable && i < fields.size(); ++i) {
      float value = 0.0f;
      readable = ReadNumber(fields[i], value);
      definition->values->Add(value);
    }
    if (!readable) {
      VeltoEngine::Debug::LogWarning(MakeManagedString(
          FillBraces(game_content::texts::kEffectEntrySkipped, {std::to_string(unitId), std::string(entry)}).c_str()));
      // One bad field drops its whole entry, while the entries around it are still registered.
      continue;
    }
    definition->unitId = unitId;
    list->Add(definition);
  }
}
ManagedString* UnitEffectRegistry::DescribeBody(UnitEffect* effect) {
  if (!effect) RuntimeApi::RaiseArgumentNullException("effect");
  const EffectKind kind = effect->GetKind();
  return DescribeValues(kind, effect->GetValue(0), effect->GetValue(AmountIndex(kind)));
}

ManagedString* UnitEffectRegistry::DescribeDefinitionBody(EffectDefinition* definition) {
  if (!definition) RuntimeApi::RaiseArgumentNullException("definition");
  // A value past the end of the list counts as 0, matching UnitEffect::GetValueBody.
  auto value = [definition](int32_t index) {
    return index < definition->values->get_Count() ? definition->values->get_Item(index) : 0.0f;
  };
  const EffectKind kind = definition->kind;
  return DescribeValues(kind, value(0), value(AmountIndex(kind)));
}

// Percent kinds store a fraction: 0.25 is shown as 25 inside the percentage format. The kind's
// number picks the localization key.
ManagedString* UnitEffectRegistry::DescribeValues(EffectKind kind, float target, float amount) {
  // The amount's text form is the runtime's own float text, as every other number on screen.
  const float shown = IsPercentKind(kind) ? amount * 100.0f : amount;
  std::string valueText = RuntimeApi::StringToUTF8(ManagedStrings::ToText(RuntimeApi::Box(TypeClass<float>(), &shown)));
  if (IsPercentKind(kind)) valueText = FillBraces(game_content::texts::kPercentageFormat, {valueText});
  ManagedString* key = MakeManagedString(
      FillBraces(game_content::texts::kEffectDescriptionFormat, {std::to_string(int32_t(kind))}).c_str());
  ManagedString* value = MakeManagedString(valueText.c_str());
  // A target below -1, such as -2, names nobody, so the amount is the only argument. Exactly -1
  // stands for all units, and other values are cut to an integer to find the unit's name.
  if (target < -1.0f) {
    auto* arguments = ManagedArrayOf<ManagedObject*>::New(1);
    arguments->Data()[0] = value;
    return Tarq::Localization::Format(key, arguments);
  }
  ManagedString* whom =
      target == -1.0f
          ? Tarq::Localization::Get(MakeManagedString(game_content::localisation::kEffectAllUnits))
          : Tarq::Localization::Get(MakeManagedString(
                FillBraces(game_content::texts::kUnitNameKeyFormat, {std::to_string(int32_t(target))}).c_str()));
  // The order is fixed by position: target name first, amount second. Localized texts of these
  // effects depend on it.
  auto* arguments = ManagedArrayOf<ManagedObject*>::New(2);
  arguments->Data()[0] = whom;
  arguments->Data()[1] = value;
  return Tarq::Localization::Format(key, arguments);
}
}  // namespace Game
