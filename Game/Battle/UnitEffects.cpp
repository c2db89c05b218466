/*
 * Turns effect definitions into effect objects and applies them to a battle's data.
 * UnitEffect::Create picks the class by kind, and the class decides what Apply accepts: a
 * UnitDefinition copy for stats, a BattleUnit for buffs, a ModifierArgument for factors. EffectSet
 * gathers the effects a unit has at its level and runs the matching ones on a target. Value 0 of a
 * definition is the target unit and the amount usually follows at index 1. Sets are recycled
 * through s_Spare, which StaticCtor must create first.
 */
#include "Game/Battle/UnitEffects.h"

#include <string>

#include "Game/Battle/BattleTexts.h"
#include "Game/Battle/BattleUnit.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Math/Mathf.h"

namespace Game {
namespace VE = VeltoEngine;
namespace {
constexpr float kBuffSeconds = 5.0f;
}  // namespace

// --- UnitEffect ----------------------------------------------------------------------------------

bool UnitEffect::AppliesToBody(int32_t targetUnitId) {
  if (!definition) return false;
  // An exact match without a wildcard: here -1 is just another number. The three effect classes
  // below use AppliesToOrdinaryOrOne instead.
  return GetValue(0) == float(targetUnitId);
}

bool UnitEffect::AppliesToOrdinaryOrOne(int32_t targetUnitId) {
  if (!definition) return false;
  const float target = GetValue(0);
  // Truncation of a float outside the int range is undefined; such a target matches nothing.
  if (!(target > -2147483648.0f && target < 2147483648.0f)) return false;
  // NaN fails the range test above as well, so the cast is defined here. Target 7 matches unit 7
  // alone, -1 matches each unit whose code is not large, and -2 matches none. A large unit is
  // reached only by its own id.
  const int32_t t = int32_t(target);
  if (t == -1) return !UnitDefinition::IsLargeCode(targetUnitId);
  return t >= 0 && t == targetUnitId;
}

// A null definition is allowed: the kind becomes Any, the values read as 0 and the effect applies
// to no unit.
void UnitEffect::InitBody(int32_t ownerUnitId, EffectDefinition* effectDefinition, int32_t effectCount) {
  unitId = ownerUnitId;
  definition = effectDefinition;
  kind = effectDefinition ? effectDefinition->kind : EffectKind::Any;
  count = effectCount;
}

// A missing value reads as 0, so with the values -1 and 5, index 2 gives 0 and no error.
float UnitEffect::GetValueBody(int32_t index) {
  if (!definition || !definition->values) return 0.0f;
  return index >= 0 && index < definition->values->get_Count() ? definition->values->get_Item(index) : 0.0f;
}

// Returns null for a null definition or an unknown kind, so callers must test the result.
// Regeneration is checked first and becomes a buff whatever IsPercentKind says of it.
UnitEffect* UnitEffect::Create(int32_t ownerUnitId, EffectDefinition* effectDefinition, int32_t effectCount) {
  if (!effectDefinition) return nullptr;
  // A number of the table that names no kind makes no effect.
  const EffectKind effectKind = effectDefinition->kind;
  if (!UnitEffectRegistry::IsKnownKind(effectKind)) return nullptr;
  UnitEffect* effect = nullptr;
  if (effectKind == EffectKind::Regeneration)
    effect = RuntimeApi::New<UnitBuffEffect>();
  else if (UnitEffectRegistry::IsPercentKind(effectKind))
    effect = RuntimeApi::New<ModifierEffect>();
  else
    effect = RuntimeApi::New<UnitStatEffect>();
  effect->Init(ownerUnitId, effectDefinition, effectCount);
  return effect;
}

// --- the three effect classes --------------------------------------------------------------------

bool UnitStatEffect::AppliesToBody(int32_t targetUnitId) { return AppliesToOrdinaryOrOne(targetUnitId); }

// Adds to the given definition in place, so pass a clone, not the shared original; applying twice
// adds twice. Whole-number stats round down: 2.9 adds 2 and -0.5 takes away 1. True means the
// target was accepted, even if the kind changes no field here.
bool UnitStatEffect::ApplyBody(ManagedObject* target) {
  auto* copy = ManagedCast<UnitDefinition>(target);
  if (!copy || !AppliesTo(copy->id)) return false;
  const float amount = GetValue(1);
  switch (GetKind()) {
    case EffectKind::HitPoints: copy->hitPoints += VE::Mathf::FloorToInt(amount); break;
    case EffectKind::AttackA: copy->attackA += VE::Mathf::FloorToInt(amount); break;
    case EffectKind::AttackB: copy->attackB += VE::Mathf::FloorToInt(amount); break;
    case EffectKind::Reach: copy->reach += amount; break;
    case EffectKind::AttackRate: copy->attackRate += amount; break;
    case EffectKind::MoveSpeed: copy->moveSpeed += amount; break;
    case EffectKind::Cost: copy->bonusB += VE::Mathf::FloorToInt(amount); break;
    case EffectKind::IncomeBonus:
      copy->bonusC += VE::Mathf::FloorToInt(GetValue(UnitEffectRegistry::AmountIndex(EffectKind::IncomeBonus)));
      break;
    case EffectKind::SupplyCost: copy->bonusD += VE::Mathf::FloorToInt(amount); break;
    default: break;
  }
  return true;
}

// The buff takes the stat rule, so that a target of -1 reaches every ordinary unit as the
// unit table's buffs mean.
bool UnitBuffEffect::AppliesToBody(int32_t targetUnitId) { return AppliesToOrdinaryOrOne(targetUnitId); }

bool UnitBuffEffect::ApplyBody(ManagedObject* target) {
  auto* unit = ManagedCast<BattleUnit>(target);
  if (!VE::Present(unit) || !AppliesTo(unit->typeId)) return false;
  if (GetKind() == EffectKind::Regeneration) {
    // Every call attaches a further ticker, so repeated buffs run side by side, each with its own
    // amount and duration.
    RegenerationTicker* buff = unit->get_gameObject()->AddComponentGeneric<RegenerationTicker>();
    buff->Init(unit, GetValue(1), kBuffSeconds);
    unit->AddBuff(buff);
  }
  return true;
}

bool ModifierEffect::AppliesToBody(int32_t targetUnitId) { return AppliesToOrdinaryOrOne(targetUnitId); }

// Does not test the unit, since the argument is not asked for one; EffectSet::Apply has called
// AppliesTo before. An amount of 0.25 sets 1.25 for the outgoing factor and 0.75 for the incoming
// one. The old value is replaced, and other kinds leave it as it was.
bool ModifierEffect::ApplyBody(ManagedObject* target) {
  auto* argument = ManagedCast<ModifierArgument>(target);
  if (!argument) return false;
  const EffectKind effectKind = GetKind();
  if (effectKind == EffectKind::OutgoingFactor)
    argument->value = 1.0f + GetValue(1);
  else if (effectKind == EffectKind::IncomingFactor)
    argument->value = 1.0f - GetValue(1);
  return true;
}

// --- EffectSet -----------------------------------------------------------------------------------

void EffectSet::StaticCtor() { s_Spare = RuntimeApi::New<System::Collections::Generic::Stack<EffectSet*>>(); }

EffectSet* EffectSet::GetBody() {
  EffectSet* set = s_Spare->get_Count() > 0 ? s_Spare->Pop() : RuntimeApi::New<EffectSet>();
  // Clearing happens on reuse, not on release, so a spare set holds on to its old effects until it
  // is taken again.
  if (set->effects)
    set->effects->Clear();
  else
    set->effects = RuntimeApi::New<System::Collections::Generic::List<UnitEffect*>>();
  return set;
}

void EffectSet::ReleaseBody(EffectSet* set) {
  if (!set) RuntimeApi::RaiseArgumentNullException("set");
  s_Spare->Push(set);
}

// Appends to what the set already holds, so calling it twice for one unit doubles its effects.
void EffectSet::AddEffectsFor(int32_t unitId, int32_t level) {
  if (!UnitCatalog::GetUnitById(unitId)) {
    VE::Debug::LogError(
        MakeManagedString(FillBraces(game_content::texts::kEffectUnitMissing, {std::to_string(unitId)}).c_str()));
    return;
  }
  if (!effects) effects = RuntimeApi::New<System::Collections::Generic::List<UnitEffect*>>();
  System::Collections::Generic::List<EffectDefinition*>* definitions = UnitEffectRegistry::GetDefinitions(unitId);
  for (int32_t i = 0; i < definitions->get_Count(); ++i) {
    EffectDefinition* definition = definitions->get_Item(i);
    // The level is inclusive: a definition requiring 3 counts from level 3 on.
    if (!definition || definition->requiredLevel > level) continue;
    if (UnitEffect* effect = UnitEffect::Create(unitId, definition, 1)) effects->Add(effect);
  }
}

// Runs effects in list order. The target must be of the type that effectClass expects, because a
// mismatch just makes Apply return false, and that result is not passed on.
void EffectSet::Apply(int32_t unitId, ManagedTypeObject* effectClass, EffectKind kindFilter, ManagedObject* target) {
  if (!effects) return;
  ManagedClass* wanted = effectClass ? RuntimeApi::TypeObjectGetClass(effectClass) : nullptr;
  for (int32_t i = 0; i < effects->get_Count(); ++i) {
    UnitEffect* effect = effects->get_Item(i);
    if (!effect || (kindFilter != EffectKind::Any && kindFilter != effect->kind)) continue;
    // The class must be exactly the wanted one, so derived classes do not match, and a null
    // effectClass selects nothing.
    if (effect->GetClass() == wanted && effect->AppliesTo(unitId)) effect->Apply(target);
  }
}

bool EffectSet::AppliesAny(int32_t unitId) {
  if (!effects) return false;
  for (int32_t i = 0; i < effects->get_Count(); ++i)
    if (UnitEffect* effect = effects->get_Item(i); effect && effect->AppliesTo(unitId)) return true;
  return false;
}

// Kinds are compared directly, so Any is no wildcard here as it is in Apply.
bool EffectSet::AppliesKind(int32_t unitId, EffectKind effectKind) {
  if (!effects) return false;
  for (int32_t i = 0; i < effects->get_Count(); ++i)
    if (UnitEffect* effect = effects->get_Item(i); effect && effect->kind == effectKind && effect->AppliesTo(unitId))
      return true;
  return false;
}
}  // namespace Game
