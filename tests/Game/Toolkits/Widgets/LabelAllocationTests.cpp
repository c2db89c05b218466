// After warm-up, labels laid out and filled again every frame from fixed strings allocate
// nothing on the managed heap: the wrapped text is kept when it comes out the same, and the
// engine's scratch state and the geometry lists are reused.
#include <gc.h>

#include <vector>

#include "Game/Toolkits/Widgets/Text/UILabel.h"
#include "tests/Game/Toolkits/Widgets/TextTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;

class LabelAllocation : public TextTest {};

TEST_F(LabelAllocation, AHundredLabelsRelaidEveryFrameAllocateNothing) {
  Tarq::UIFont* font = NewTestFont();
  std::vector<Tarq::UILabel*> labels;
  const char* texts[] = {"plain text that wraps over lines", "[ff0000]red[-] and [b]bold[/b] text",
                         "[u]under[/u] a b c d e f g"};
  const Tarq::UILabel::Overflow overflows[] = {Tarq::UILabel::Overflow::ShrinkContent,
                                               Tarq::UILabel::Overflow::ClampContent,
                                               Tarq::UILabel::Overflow::FitHeight};
  for (int32_t i = 0; i < 100; ++i) {
    auto* label = RuntimeApi::New<VE::GameObject>(S("Label"))->AddComponentGeneric<Tarq::UILabel>();
    label->set_bitmapFont(font);
    label->SetDimensions(120, 40);
    label->overflowMethod = overflows[i % 3];
    label->effect = Tarq::UILabel::Effect(i % 4);
    label->SetText(S(texts[i % 3]));
    labels.push_back(label);
  }
  auto* verts = RuntimeApi::New<Tarq::TarqList<VE::Vector3>>();
  auto* uvs = RuntimeApi::New<Tarq::TarqList<VE::Vector2>>();
  auto* cols = RuntimeApi::New<Tarq::TarqList<VE::Color>>();
  auto frame = [&] {
    for (Tarq::UILabel* label : labels) {
      verts->Clear();
      uvs->Clear();
      cols->Clear();
      label->LayoutText(true);
      label->OnFill(verts, uvs, cols);
    }
  };
  for (int32_t i = 0; i < 3; ++i) frame();
  ASSERT_GT(verts->size, 0);
  const size_t before = GC_get_total_bytes();
  for (int32_t i = 0; i < 60; ++i) frame();
  EXPECT_EQ(GC_get_total_bytes() - before, 0u) << "managed bytes allocated over 60 frames";
}

}  // namespace
}  // namespace widget_toolkit_tests
