/*
 * Checks how DrawBatcher gathers draws and when it sends them. Device and renderer doubles write
 * into one shared call log, so the tests can compare the order of property sheets, world matrices
 * and draws across objects. Draws wait while they agree in pass and type; a change, an unbatchable
 * draw or Flush sends them, as one multi-draw or, for a lone draw, by the single-draw path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Null/GfxDeviceNull.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Rendering/DrawBatcher.h"
#include "tests/TestSupport/RenderingTestDoubles.h"

namespace {

// One list for the whole process, so it carries over from test to test unless the fixture's SetUp
// clears it.
std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class BatchingDevice : public GfxDeviceNull {
 public:
  void SetShaderPropertiesCopied(const ShaderPropertySheet& properties) override {
    Calls().push_back("sheet" + std::to_string(properties.GetPropertyCount()));
    GfxDeviceNull::SetShaderPropertiesCopied(properties);
  }
  void SetWorldMatrix(const Matrix4x4f& matrix) override {
    Calls().push_back("world");
    GfxDeviceNull::SetWorldMatrix(matrix);
  }
};

class BatchRenderer : public SceneTestRenderer {
 public:
  BatchRenderer(const char* rendererName, uint8_t type, bool canBatch)
      : SceneTestRenderer(Vector3f(0, 0, 0), 0, type), name(rendererName), batching(canBatch) {}
  uint32_t GetBatchingFlags() const override { return batching ? 1u : 0u; }
  void Render(int32_t subset, const VertexInputAssignment&) override {
    Calls().push_back(name + ".Render" + std::to_string(subset));
  }
  // The log names the renderer that received the call, which is the first of the run. The subsets
  // listed after the count show which draws were merged, those of other renderers included.
  void RenderMultiple(const DrawBatchFrame& frame, const DrawBatchPass&) override {
    std::string call = name + ".RenderMultiple" + std::to_string(frame.count);
    for (int32_t i = 0; i < frame.count; ++i) call += " " + std::to_string(frame.draws[i].subsetIndex);
    Calls().push_back(call);
  }
  std::string name;
  bool batching;
};

class DrawBatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Calls().clear();
    SetMainGfxDevice(&m_Device);
  }
  // The device is a member of the fixture, so the global pointer to it has to go before the
  // fixture is destroyed.
  void TearDown() override { SetMainGfxDevice(nullptr); }
  BatchingDevice m_Device;
  DrawBatchNode m_Node;
};

}  // namespace

TEST_F(DrawBatcherTest, RunsOfOnePassAndTypeBecomeOneMultiDraw) {
  BatchRenderer a("a", 1, true), b("b", 1, true), c("c", 2, true);
  // Both passes are set up alike, so what ends a run is which pass object a draw names and not a
  // difference in its settings.
  DrawBatchPass pass, other;
  {
    DrawBatcher batcher;
    batcher.AddDraw(a, m_Node, 0, pass);
    batcher.AddDraw(b, m_Node, 1, pass);
    EXPECT_TRUE(Calls().empty());
    batcher.AddDraw(c, m_Node, 2, pass);   // another renderer type: the two go as one
    batcher.AddDraw(c, m_Node, 3, other);  // another pass: c's single draw goes alone
    batcher.Flush();
  }
  EXPECT_EQ(Calls(), (std::vector<std::string>{"a.RenderMultiple2 0 1", "world", "c.Render2", "world", "c.Render3"}));
}

TEST_F(DrawBatcherTest, UnbatchableDrawsFlushFirstAndDrawAtOnce) {
  BatchRenderer a("a", 1, true), solo("solo", 1, false);
  DrawBatchPass pass, noBatching;
  // Batching needs the consent of both sides: the renderer's batching flags and the pass's flags.
  // With either at 0 the draw goes out at once, after whatever was pending.
  noBatching.flags = 0;
  DrawBatcher batcher;
  batcher.AddDraw(a, m_Node, 0, pass);
  batcher.AddDraw(a, m_Node, 1, pass);
  batcher.AddDraw(solo, m_Node, 5, pass);
  batcher.AddDraw(a, m_Node, 6, noBatching);
  EXPECT_EQ(batcher.GetPendingCount(), 0u);
  EXPECT_EQ(Calls(),
            (std::vector<std::string>{"a.RenderMultiple2 0 1", "world", "solo.Render5", "world", "a.Render6"}));
}

TEST_F(DrawBatcherTest, IndexedNodesUseTheirCallbacksAndTheSheetGoesBeforeTheNextDraw) {
  // Lambdas that capture nothing can become function pointers, so the counters must be static;
  // they are zeroed on entry because statics keep their values if the test runs again.
  static int singles, multiples, lastCount;
  singles = multiples = lastCount = 0;
  DrawBatchNode nodes[3];
  for (DrawBatchNode& node : nodes) {
    node.flags = 1;
    node.batchType = 4;
    node.drawSingle = [](const DrawBatchNode*, int32_t, const DrawBatchPass&, int32_t) { ++singles; };
    node.drawMultiple = [](const DrawBatchNode*, const DrawBatchFrame& frame, const DrawBatchPass&, int32_t) {
      ++multiples;
      lastCount = frame.count;
    };
  }
  DrawBatchPass pass;
  DrawBatcher batcher;
  batcher.AddIndexedNodeDraw(0, 0, pass);  // no table yet: nothing
  batcher.SetNodeTable(nodes, 3);
  batcher.AddIndexedNodeDraw(7, 0, pass);  // out of range: nothing
  batcher.SetFloat(1, 2.0f);
  batcher.AddIndexedNodeDraw(0, 0, pass);
  // IsEmpty speaks of the property sheet, not of queued draws: node 0 is still pending here, as
  // the later count of 3 shows, but the sheet has already been sent.
  EXPECT_TRUE(batcher.IsEmpty());
  batcher.AddIndexedNodeDraw(1, 0, pass);
  batcher.AddIndexedNodeDraw(2, 0, pass);
  batcher.Flush();
  EXPECT_EQ(multiples, 1);
  EXPECT_EQ(lastCount, 3);
  batcher.AddIndexedNodeDraw(1, 0, pass);
  batcher.Flush();  // one pending draw takes the single-draw path
  EXPECT_EQ(singles, 1);
  EXPECT_EQ(multiples, 1);
  EXPECT_EQ(Calls().front(), "sheet1");
}

TEST_F(DrawBatcherTest, LodFadeAndTransformSignSetTheBuiltInState) {
  // The context is shared by the cases, so each one also shows that the keyword set by the case
  // before is switched off again. The sign of the value picks the keyword; its size is stored.
  PassContext context;
  const struct {
    float value;
    bool percentage, crossfade;
  } cases[] = {{-0.5f, true, false}, {0.25f, false, true}, {0.0f, false, false}};
  for (const auto& c : cases) {
    ApplyLodFade(m_Device, context, c.value);
    EXPECT_FLOAT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecLODFade).x, std::fabs(c.value));
    EXPECT_EQ(context.keywords.IsEnabled(29), c.percentage) << c.value;
    EXPECT_EQ(context.keywords.IsEnabled(30), c.crossfade) << c.value;
  }
  SetWorldTransformSign(m_Device, true);
  EXPECT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecWorldTransformParams).w, -1.0f);
  SetWorldTransformSign(m_Device, false);
  EXPECT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecWorldTransformParams).w, 1.0f);
}
