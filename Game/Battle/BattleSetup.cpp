/*
 * Builds one effect set for each present side, keyed by participant name, and applies it to that
 * side's unit definitions. PrepareEffectsBody fills the dictionary, the apply and find methods
 * read it by name, and ClearEffectsBody gives the sets back. StaticCtor must have run first, as
 * the others use the dictionary without checking it.
 */
#include "Game/Battle/BattleSetup.h"

#include "Game/Battle/BattleOnline.h"
#include "Game/Battle/UnitCatalog.h"
#include "Game/Content/GameContent.h"

namespace Game {
void BattleSetup::StaticCtor() {
  s_SideEffects = RuntimeApi::New<System::Collections::Generic::Dictionary<ManagedString*, EffectSet*>>();
}

void BattleSetup::PrepareEffectsBody(ManagedArrayOf<BattleParticipant*>* participants) {
  if (!participants) return;
  ManagedTypeObject* statClass = RuntimeApi::GetTypeObject(ClassOf<UnitStatEffect>());
  for (size_t i = 0; i < participants->GetLength(); ++i) {
    BattleParticipant* participant = participants->Data()[i];
    if (!participant || !participant->IsPresent()) continue;
    MatchMainUnit* hero = BattleOnline::FindMainUnit(participant->name);
    EffectSet* set = EffectSet::Get();
    // A side without a main unit entry gets the king's effects at level 1.
    set->AddEffectsFor(hero ? hero->typeId : game_content::leaders::kKing, hero ? hero->level : 1);
    // This comes before the loop, which looks the side's copies up in the cache.
    UnitCatalog::PrepareParticipantDefinitions(participant);
    ManagedArrayOf<UnitDefinition*>* records = UnitCatalog::GetUnitRecords();
    for (size_t r = 0; r < records->GetLength(); ++r) {
      UnitDefinition* record = records->Data()[r];
      if (!record || record->HasFixedPosition()) continue;
      // Only the side's own copy takes the bonuses, never the shared record.
      UnitDefinition* copy = UnitCatalog::FindCachedDefinition(UnitCatalog::SideKey(participant->name, record->id));
      if (copy) set->Apply(copy->id, statClass, EffectKind::Any, copy);
    }
    EffectSet* previous = nullptr;
    // When a side is prepared again, its old set is released before the new one replaces the last
    // reference held here.
    if (s_SideEffects->TryGetValue(participant->name, previous) && previous) EffectSet::Release(previous);
    s_SideEffects->set_Item(participant->name, set);
  }
}

// A null or unknown side name leaves the target unchanged.
void BattleSetup::ApplyEffectsBody(ManagedString* sideName, int32_t unitId, ManagedTypeObject* effectClass,
                                   EffectKind kindFilter, ManagedObject* target) {
  EffectSet* set = nullptr;
  if (sideName && s_SideEffects->TryGetValue(sideName, set) && set) set->Apply(unitId, effectClass, kindFilter, target);
}

void BattleSetup::ClearEffectsBody() {
  s_SideEffects->ForEach([](ManagedString*, EffectSet* set) {
    if (set) EffectSet::Release(set);
  });
  s_SideEffects->Clear();
  UnitCatalog::ReleaseParticipantDefinitions();
}

// The dictionary keeps ownership of the returned set: callers must not release it or hold it past
// ClearEffectsBody.
EffectSet* BattleSetup::FindSideEffectsBody(ManagedString* sideName) {
  EffectSet* set = nullptr;
  return sideName && s_SideEffects->TryGetValue(sideName, set) ? set : nullptr;
}
}  // namespace Game
