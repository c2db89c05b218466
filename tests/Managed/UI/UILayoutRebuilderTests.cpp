// The layout rebuilder: the climb to the layout root, one task per root, the four passes in
// their order and the descent that stops at rects without layout components.
#include <string>
#include <vector>

#include "Managed/Engine/RectTransform.h"
#include "Managed/UI/Core/UICanvasUpdate.h"
#include "Managed/UI/Layout/UILayoutRebuilder.h"
#include "Runtime/Objects/RectTransform.h"
#include "Runtime/Scripting/ScriptingWrappers.h"
#include "tests/Managed/UI/UIRebuildTestScripts.h"
#include "tests/Managed/UI/UITestSupport.h"

namespace {

using namespace uitest;
namespace UIC = VeltoEngine::UI;
using Strings = std::vector<std::string>;

class UILayoutRebuild : public UITest {
 protected:
  // Whatever the base setup left queued runs in this pass, and its journal entries are thrown away
  // after it, so a test reads only what it caused itself.
  void SetUp() override {
    UITest::SetUp();
    Pass();
    TakeJournal();
  }
  // The object's name becomes the prefix of the probes' journal entries, as in "mid:compH", so
  // names within one test should differ.
  VE::RectTransform* Rect(const char* name, VE::RectTransform* parent = nullptr) {
    ::GameObject* object = MakeGameObjectWithComponents(name, "RectTransform", nullptr);
    if (parent) object->GetTransform()->SetParent(static_cast<::RectTransform*>(parent->NativePointer()));
    return static_cast<VE::RectTransform*>(GetOrCreateScriptingWrapper(object->GetTransform()));
  }
  template <class T>
  T* AddTo(VE::RectTransform* rect) {
    return Add<T>(rect->get_gameObject());
  }
  static void Pass() { UIC::UICanvasUpdateQueue::get_instance()->RunRebuildPass(); }

  /// root (group) > mid (group) > leaf (nothing).
  void MakeChain() {
    root = Rect("root");
    mid = Rect("mid", root);
    leaf = Rect("leaf", mid);
    rootGroup = AddTo<UITests::GroupProbe>(root);
    midGroup = AddTo<UITests::GroupProbe>(mid);
  }
  VE::RectTransform* root = nullptr;
  VE::RectTransform* mid = nullptr;
  VE::RectTransform* leaf = nullptr;
  UITests::GroupProbe* rootGroup = nullptr;
  UITests::GroupProbe* midGroup = nullptr;
};

// Horizontal sizing and placing both finish before the vertical passes begin, so heights may
// depend on final widths. The leaf carries no layout component and leaves no entry.
const Strings kChainPasses = {"mid:compH", "root:compH", "root:applyH", "mid:applyH",
                              "mid:compV", "root:compV", "root:applyV", "mid:applyV"};

TEST_F(UILayoutRebuild, ARequestClimbsToTheTopOfTheEnabledGroupsAndRunsTheFourPasses) {
  MakeChain();
  // The climb starts at the leaf, which has no group, and goes through mid to root. The task
  // belongs to root, so the expected entries include root's as well.
  UIC::UILayoutRebuilder::MarkLayoutForRebuild(leaf);
  EXPECT_TRUE(TakeJournal().empty()) << "nothing runs before the pass";
  Pass();
  EXPECT_EQ(TakeJournal(), kChainPasses) << "children sized before parents, parents placed before children";
  Pass();
  EXPECT_TRUE(TakeJournal().empty()) << "the task left the queue";
}

// Two requests climb to root and one names it directly. Three separate tasks would journal 24
// entries instead of these eight.
TEST_F(UILayoutRebuild, RequestsUnderOneRootQueueOneTask) {
  MakeChain();
  UIC::UILayoutRebuilder::MarkLayoutForRebuild(leaf);
  UIC::UILayoutRebuilder::MarkLayoutForRebuild(mid);
  UIC::UILayoutRebuilder::MarkLayoutRootForRebuild(root);
  Pass();
  EXPECT_EQ(TakeJournal(), kChainPasses);
}

TEST_F(UILayoutRebuild, ADisabledGroupStopsTheClimb) {
  MakeChain();
  midGroup->set_enabled(false);
  // The leaf's direct parent has no enabled group, so the climb ends at the leaf itself, and the
  // enabled group on root further up is not reached.
  UIC::UILayoutRebuilder::MarkLayoutForRebuild(leaf);
  Pass();
  EXPECT_TRUE(TakeJournal().empty()) << "no enabled group above and no controller on the leaf";
  UIC::UILayoutRebuilder::MarkLayoutForRebuild(mid);
  Pass();
  EXPECT_EQ(TakeJournal(), (Strings{"root:compH", "root:applyH", "root:compV", "root:applyV"}))
      << "the climb reached root; mid has no enabled layout component, so the descent stops there";
}

// The group is added before the fitter, yet fitH is expected ahead of applyH, so the order comes
// from the kind of component and not from the order of adding.
TEST_F(UILayoutRebuild, SelfControllersRunBeforeTheGroupsOfTheirObject) {
  VE::RectTransform* box = Rect("box");
  AddTo<UITests::GroupProbe>(box);
  AddTo<UITests::FitterProbe>(box);
  UIC::UILayoutRebuilder::MarkLayoutForRebuild(box);
  Pass();
  EXPECT_EQ(TakeJournal(), (Strings{"box:compH", "box:fitH", "box:applyH", "box:compV", "box:fitV", "box:applyV"}));
}

TEST_F(UILayoutRebuild, ForceRebuildRunsAtOnceAndQueuesNothing) {
  MakeChain();
  UIC::UILayoutRebuilder::ForceRebuildLayoutImmediate(root);
  EXPECT_EQ(TakeJournal(), kChainPasses);
  // A task left behind by the forced rebuild would show up in this pass.
  Pass();
  EXPECT_TRUE(TakeJournal().empty());
  // Null rects must be ignored; getting past both calls is the whole check.
  UIC::UILayoutRebuilder::ForceRebuildLayoutImmediate(nullptr);
  UIC::UILayoutRebuilder::MarkLayoutForRebuild(nullptr);
}

TEST_F(UILayoutRebuild, TheEnginesReapplyRequestMarksTheLayout) {
  MakeChain();
  // The request names the leaf but the full chain is expected, so it has to take the same climb to
  // root as a direct mark.
  VE::RectTransform::SendReapplyDrivenProperties(leaf);
  Pass();
  EXPECT_EQ(TakeJournal(), kChainPasses);
}

}  // namespace
