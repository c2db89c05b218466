// The toolkit's object helpers: activity tests, parent searches and hierarchy paths.
#include "Game/Toolkits/Widgets/Core/TarqTools.h"
#include "Game/Toolkits/Widgets/Core/UIRoot.h"
#include "tests/Game/Toolkits/Widgets/WidgetToolkitTestSupport.h"

namespace widget_toolkit_tests {
namespace {
namespace VE = VeltoEngine;
using Tarq::TarqTools;

class TarqToolsTest : public WidgetToolkitTest {};

TEST_F(TarqToolsTest, ParentsPathsAndActivity) {
  auto* top = RuntimeApi::New<VE::GameObject>(S("Top"));
  auto* middle = RuntimeApi::New<VE::GameObject>(S("Middle"));
  auto* leaf = RuntimeApi::New<VE::GameObject>(S("Leaf"));
  middle->get_transform()->set_parent(top->get_transform());
  leaf->get_transform()->set_parent(middle->get_transform());
  Tarq::UIRoot* root = top->AddComponentGeneric<Tarq::UIRoot>();
  EXPECT_EQ(TarqTools::FindComponentInParents<Tarq::UIRoot*>(leaf), root);
  EXPECT_EQ(TarqTools::FindComponentInParents<Tarq::UIRoot*>(leaf->get_transform()), root);
  EXPECT_EQ(TarqTools::FindComponentInParents<Tarq::UIRoot*>(static_cast<VE::GameObject*>(nullptr)), nullptr);
  EXPECT_EQ(TarqTools::FindComponentInParents<Tarq::UIRoot*>(static_cast<VE::Transform*>(nullptr)), nullptr);
  EXPECT_EQ(Text(TarqTools::GetHierarchyPath(leaf)), "Top/Middle/Leaf");
  EXPECT_EQ(Text(TarqTools::GetHierarchyPath(nullptr)), "");
  EXPECT_TRUE(TarqTools::GetActive(leaf));
  EXPECT_TRUE(TarqTools::GetActiveBehaviour(root));
  root->set_enabled(false);
  EXPECT_FALSE(TarqTools::GetActiveBehaviour(root));
  top->SetActive(false);
  EXPECT_FALSE(TarqTools::GetActive(leaf));
  EXPECT_FALSE(TarqTools::GetActive(nullptr));
  EXPECT_EQ(TarqTools::FindCameraRenderingLayer(0), nullptr) << "no camera in the scene";
}

}  // namespace
}  // namespace widget_toolkit_tests
