// Scroll centring: the child the momentum would bring nearest the centre, paging by a threshold
// (stopping or wrapping at the ends), the axes a view cannot move on, the callbacks, clicks with
// and without a centring component, and the warning without a scroll view.
#include "Game/Toolkits/Widgets/Core/TarqMath.h"
#include "Game/Toolkits/Widgets/Drawing/SpringPanel.h"
#include "Game/Toolkits/Widgets/Interaction/UICenterScrollViewOnChild.h"
#include "Game/Toolkits/Widgets/Interaction/UIGrid.h"
#include "Game/Toolkits/Widgets/Interaction/UIWrapContent.h"
#include "tests/Game/Toolkits/Widgets/DragTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

#include <string>
#include <vector>

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::UICenterScrollViewOnChild;
using Tarq::UIScrollView;

class ScrollCentringTest : public DragTest {
 protected:
  /// A horizontal view over a 100 x 100 clipped window at the origin and a grid of five
  /// 100-wide cells from x 0, with the centring component on the grid.
  UICenterScrollViewOnChild* NewList(bool cyclic = false) {
    m_Panel = NewPanel("View");
    m_Panel->SetClippingMode(Tarq::UIDrawCall::Clipping::SoftRect);
    m_Panel->set_baseClipRegion(VE::Vector4{0.0f, 0.0f, 100.0f, 100.0f});
    m_View = m_Panel->get_gameObject()->AddComponentGeneric<UIScrollView>();
    m_View->Awake();
    m_View->movement = UIScrollView::Movement::Horizontal;
    VE::GameObject* list = NewObject("List", m_Panel->get_transform());
    m_Grid = list->AddComponentGeneric<Tarq::UIGrid>();
    m_Grid->cellWidth = 100.0f;
    for (int32_t i = 0; i < 5; ++i) NewObject(("Item " + std::to_string(i)).c_str(), list->get_transform());
    m_Grid->Reposition();
    if (cyclic) list->AddComponentGeneric<Tarq::UIWrapContent>();
    auto* centre = list->AddComponentGeneric<UICenterScrollViewOnChild>();
    centre->onCenter = System::MakeCallableDelegate<UICenterScrollViewOnChild::OnCenterCallback>(
        [this](VE::GameObject* go) { m_Centred.push_back(go ? Text(go->get_name()) : std::string("none")); });
    return centre;
  }
  VE::Transform* Item(int32_t i) { return m_Grid->get_transform()->GetChild(i); }
  VE::Vector3 SpringTarget() {
    auto* spring = m_Panel->get_gameObject()->GetComponentGeneric<Tarq::SpringPanel>();
    return VE::Present(spring) ? spring->targetPosition : VE::Vector3{-1.0f, -1.0f, -1.0f};
  }
  Tarq::UIPanel* m_Panel = nullptr;
  UIScrollView* m_View = nullptr;
  Tarq::UIGrid* m_Grid = nullptr;
  std::vector<std::string> m_Centred;
};

TEST_F(ScrollCentringTest, TheChildTheMomentumWouldBringNearestIsCentred) {
  UICenterScrollViewOnChild* centre = NewList();
  centre->Start();
  ASSERT_EQ(m_Centred, std::vector<std::string>{"Item 0"});
  // Travel the momentum still covers: the damped distance of its velocity over 2 s.
  VE::Vector3 unit{1.0f, 0.0f, 0.0f};
  const float perUnit = Tarq::TarqMath::SpringDampen(unit, 9.0f, 2.0f).x * m_View->momentumAmount * 0.01f;
  // Moving left fast enough to carry the content 190 on: item 2 comes nearest, not item 0.
  m_View->currentMomentum = VE::Vector3{-190.0f / perUnit, 0.0f, 0.0f};
  m_View->Press(false);
  centre->OnDragFinished();
  EXPECT_EQ(m_Centred.back(), "Item 2");
  EXPECT_EQ(centre->get_centeredObject(), Item(2)->get_gameObject());
  const VE::Vector3 target = SpringTarget();
  EXPECT_FLOAT_EQ(target.x, -200.0f) << "the panel springs so that item 2 sits at the centre";
  EXPECT_EQ(m_Panel->get_gameObject()->GetComponentGeneric<Tarq::SpringPanel>()->strength, 8.0f);
}

TEST_F(ScrollCentringTest, ASlowDragPastThePageThresholdMovesOneChildOn) {
  struct Case {
    bool cyclic;
    int32_t centred;
    float drag;
    const char* want;
  };
  const Case cases[] = {{false, 2, 60.0f, "Item 1"}, {false, 2, -60.0f, "Item 3"}, {false, 2, 40.0f, "Item 2"},
                        {false, 0, 60.0f, "Item 0"}, {true, 0, 60.0f, "Item 4"},   {true, 4, -60.0f, "Item 0"}};
  for (const Case& c : cases) {
    UICenterScrollViewOnChild* centre = NewList(c.cyclic);
    centre->nextPageThreshold = 50.0f;
    centre->Start();
    centre->CenterOnTarget(Item(c.centred));
    // The panel is where the spring was taking it, the pointer moved slowly (no momentum).
    m_Panel->get_transform()->set_localPosition(SpringTarget());
    m_Panel->SetRegionOffset(VE::Vector2{-SpringTarget().x, 0.0f});
    Tarq::UICamera::currentPointer.Get()->totalDelta = VE::Vector2{c.drag, 0.0f};
    centre->OnDragFinished();
    EXPECT_EQ(m_Centred.back(), c.want) << "cyclic " << c.cyclic << " from " << c.centred << " by " << c.drag;
  }
}

TEST_F(ScrollCentringTest, AHorizontalViewNeverShiftsThePanelVertically) {
  UICenterScrollViewOnChild* centre = NewList();
  centre->Start();
  Item(3)->set_localPosition(VE::Vector3{300.0f, 70.0f, 0.0f});
  centre->CenterOnTarget(Item(3));
  EXPECT_FLOAT_EQ(SpringTarget().x, -300.0f);
  EXPECT_EQ(SpringTarget().y, 0.0f);
  centre->CenterOnTarget(nullptr);
  EXPECT_EQ(m_Centred.back(), "none") << "a failed centring still reports";
  EXPECT_EQ(centre->get_centeredObject(), nullptr);
}

TEST_F(ScrollCentringTest, ClicksCentreThroughTheComponentOrThePanelsSpring) {
  UICenterScrollViewOnChild* centre = NewList();
  centre->Start();
  auto* click = Item(1)->get_gameObject()->AddComponentGeneric<Tarq::UICenterScrollViewOnClick>();
  click->OnClick();
  EXPECT_EQ(m_Centred.back(), "Item 1");
  centre->set_enabled(false);
  click->OnClick();
  EXPECT_EQ(m_Centred.size(), 2u) << "a disabled centring component does nothing";
  VE::Object::DestroyImmediateKeepAssets(centre);
  Item(3)->set_localPosition(VE::Vector3{300.0f, 40.0f, 0.0f});
  auto* plain = Item(3)->get_gameObject()->AddComponentGeneric<Tarq::UICenterScrollViewOnClick>();
  plain->OnClick();
  auto* spring = m_Panel->get_gameObject()->GetComponentGeneric<Tarq::SpringPanel>();
  EXPECT_EQ(spring->strength, 6.0f);
  EXPECT_EQ(spring->targetPosition.x, -300.0f);
  EXPECT_EQ(spring->targetPosition.y, 0.0f) << "the view cannot move vertically";
}

TEST_F(ScrollCentringTest, WithoutAScrollViewAboveItWarnsOnceAndStops) {
  VE::GameObject* lonely = NewObject("Lonely");
  NewObject("Child", lonely->get_transform());
  auto* centre = lonely->AddComponentGeneric<UICenterScrollViewOnChild>();
  LogCapture log;
  centre->Start();
  EXPECT_NE(log.Text().find("UICenterScrollViewOnChild requires UIScrollView on a parent object"), std::string::npos)
      << log.Text();
  EXPECT_FALSE(centre->get_enabled());
}

}  // namespace
}  // namespace widget_toolkit_tests
