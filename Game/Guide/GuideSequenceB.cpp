#include "Game/Guide/GuideSequenceB.h"

namespace Game {

bool GuideSequenceB::CanStart(int32_t) { return false; }
void GuideSequenceB::Start() {}
void GuideSequenceB::SetState(int32_t newStep) { step = newStep; }
void GuideSequenceB::Finish() {}
void GuideSequenceB::Advance() {}
void GuideSequenceB::Enter(int32_t) {}
void GuideSequenceB::Exit(int32_t) {}
void GuideSequenceB::Listen(int32_t) {}

}  // namespace Game
