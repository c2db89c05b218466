#include "Game/Guide/GuideSequenceC.h"

namespace Game {

bool GuideSequenceC::CanStart(int32_t) { return false; }
void GuideSequenceC::Start() {}
void GuideSequenceC::SetState(int32_t newStep) { step = newStep; }
void GuideSequenceC::Finish() {}
void GuideSequenceC::Advance() {}
void GuideSequenceC::Enter(int32_t) {}
void GuideSequenceC::Exit(int32_t) {}
void GuideSequenceC::Listen(int32_t) {}

}  // namespace Game
