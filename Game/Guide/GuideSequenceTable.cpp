// The guide sequences the manager owns, in the order it tries them. Each guide's line makes its
// sequence; a guide is added here and nowhere else.
#include "Game/Guide/GuideManager.h"

// Guides 1001 and 1002 (the two guided battles):
#include "Game/Guide/BattleGuideSequence.h"
#include "Game/Guide/GuideSequence.h"

// Guides 1003, 1101 and 1102:
#include "Game/Guide/GuideSequenceB.h"
#include "Game/Guide/GuideSequenceC.h"
#include "Game/Guide/RewardGuideSequence.h"

namespace Game {
namespace {
template <class T>
void AppendSequence(System::Collections::Generic::List<IGuideSequence*>* list) {
  list->Add(ManagedCast<IGuideSequence>(RuntimeApi::New<T>()));
}
}  // namespace

void AppendGuideSequences(System::Collections::Generic::List<IGuideSequence*>* list) {
  // 1001, 1002:
  AppendSequence<GuideSequence>(list);
  AppendSequence<BattleGuideSequence>(list);

  // 1003, 1101, 1102:
  AppendSequence<RewardGuideSequence>(list);
  AppendSequence<LeaderGuide>(list);
  AppendSequence<SquadGuide>(list);
}

}  // namespace Game
