// The kept fuzz corpora replayed through the text engine's fuzz entries: markup and layout of
// texts from outside, handled without harm and answered soundly (as each entry says).
#include <string>

#include "tests/Game/Toolkits/Widgets/Fuzz/TextFuzzEntries.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace widget_toolkit_tests {
namespace {

class TextFuzzCorpus : public TextTest {};

TEST_F(TextFuzzCorpus, MarkupIsHandledWithoutHarm) {
  size_t inputs = 0;
  ReplayFuzzCorpus(std::string(VELTO_TEXT_FUZZ_DIR) + "/markup_corpus", [&inputs](const uint8_t* data, size_t size) {
    ++inputs;
    return text_fuzz::FuzzMarkup(data, size);
  });
  EXPECT_GE(inputs, 10u);
}

TEST_F(TextFuzzCorpus, LayoutIsHandledWithoutHarm) {
  size_t inputs = 0;
  ReplayFuzzCorpus(std::string(VELTO_TEXT_FUZZ_DIR) + "/layout_corpus", [&inputs](const uint8_t* data, size_t size) {
    ++inputs;
    return text_fuzz::FuzzLayout(data, size);
  });
  EXPECT_GE(inputs, 10u);
}

}  // namespace
}  // namespace widget_toolkit_tests
