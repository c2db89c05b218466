#include "Game/Battle/BattleUnit.h"

namespace Game {
void BattleUnit::AddBuff(TimedBuff* buff) {
  if (!buff) RuntimeApi::RaiseArgumentNullException("buff");
  if (!buffs) buffs = RuntimeApi::New<System::Collections::Generic::List<TimedBuff*>>();
  buffs->Add(buff);
}
}  // namespace Game
