// The kept fuzz corpora replayed through the GUI fuzz entries: event queues dispatched to
// configured probe behaviours with their repaints, and style layouts drawn, measured and asked
// for cursors under random matrices and clip rects.

#include <gtest/gtest.h>

#include "tests/Runtime/IMGUI/Fuzz/IMGUIFuzzEntries.h"
#include "tests/Runtime/IMGUI/GUITestWorld.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace {

class IMGUIFuzzCorpus : public GUIWorldTest {};

}  // namespace

TEST_F(IMGUIFuzzCorpus, EventQueuesAreDispatchedWithoutHarm) {
  ReplayFuzzCorpus(std::string(VELTO_IMGUI_FUZZ_DIR) + "/dispatch_corpus", [](const uint8_t* data, size_t size) {
    imgui_fuzz::FuzzDispatch(data, size);
    return GetInputEventQueue()->GetCount() == 0 && gui_probe::g_Config.empty();
  });
}

TEST_F(IMGUIFuzzCorpus, StyleLayoutsAreHandledWithoutHarm) {
  IGUIStyleRenderer* const engineRenderer = GetGUIStyleRenderer();
  ReplayFuzzCorpus(std::string(VELTO_IMGUI_FUZZ_DIR) + "/stylelayout_corpus",
                   [engineRenderer](const uint8_t* data, size_t size) {
                     imgui_fuzz::FuzzStyleLayout(data, size);
                     return GetGUIStyleRenderer() == engineRenderer;
                   });
}
