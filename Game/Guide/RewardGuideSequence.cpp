#include "Game/Guide/RewardGuideSequence.h"

namespace Game {

bool RewardGuideSequence::CanStart(int32_t) { return false; }
void RewardGuideSequence::Start() {}
void RewardGuideSequence::SetState(int32_t newStep) { step = newStep; }
void RewardGuideSequence::Finish() {}
ManagedArrayOf<ManagedObject*>* RewardGuideSequence::RewardArguments() { return ManagedArrayOf<ManagedObject*>::New(0); }

}  // namespace Game
