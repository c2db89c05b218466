/*
 * Writes each rebuild call to the shared journal as "name:rebuildN" and, at chosen stages, queues
 * another element or raises an exception.
 */
#include "tests/Managed/UI/UIRebuildTestScripts.h"

#include "tests/Managed/UI/UITestSupport.h"

namespace UITests {
void NoteElement(ManagedString* name, const std::string& what) {
  uitest::Journal().push_back(RuntimeApi::StringToUTF8(name) + ":" + what);
}

void RecordingElement::Rebuild(VeltoEngine::UI::UIRebuildStage executing) {
  const int32_t stage = static_cast<int32_t>(executing);
  NoteElement(elementName, "rebuild" + std::to_string(stage));
  if (queueOther && stage == queueAtStage) {
    auto* other = ManagedCast<VeltoEngine::UI::IUICanvasElement>(queueOther);
    lastQueueAnswer = queueForGraphics ? VeltoEngine::UI::UICanvasUpdateQueue::TryRegisterForGraphicRebuild(other)
                                       : VeltoEngine::UI::UICanvasUpdateQueue::TryRegisterForLayoutRebuild(other);
  }
  // Raised last, so the journal entry and a queue request made at the same stage, with its answer,
  // are already recorded.
  if (stage == throwAtStage) RuntimeApi::RaiseInvalidOperationException("rebuild failed");
}
}  // namespace UITests
