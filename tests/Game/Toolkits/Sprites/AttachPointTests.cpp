// Attach points follow the named points of the frame a sprite shows: created once per new
// name, placed with the sprite's scale (mirroring negates the angle), hidden while the frame
// lacks their point, and named once.
#include "Game/Toolkits/Sprites/PlivSpriteAttachPoint.h"
#include "Managed/Engine/Transform.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {

class AttachPoints : public SpriteToolkitTest {
 protected:
  static void AddPoint(Pliv::PlivSpriteEntry* entry, const char* name, VE::Vector3 position, float angle) {
    auto* point = RuntimeApi::New<Pliv::PlivSpritePoint>();
    point->name = S(name);
    point->position = position;
    point->angle = angle;
    const int32_t n = entry->points->Length();
    auto* grown = ManagedArrayOf<Pliv::PlivSpritePoint*>::New(n + 1);
    for (int32_t i = 0; i < n; ++i) (*grown)[size_t(i)] = (*entry->points)[size_t(i)];
    (*grown)[size_t(n)] = point;
    entry->points = grown;
  }
};

TEST_F(AttachPoints, AttachmentsFollowTheFramesPoints) {
  Pliv::PlivSpriteCollectionData* data = NewCollection(3);
  AddPoint((*data->entries)[0], "gun", VE::Vector3{0.1f, 0.2f, 0}, 30);
  AddPoint((*data->entries)[1], "hat", VE::Vector3{0, 0.5f, 0}, 0);
  Pliv::PlivSprite* sprite = NewSprite(data, 0);
  auto* attach = sprite->get_gameObject()->AddComponentGeneric<Pliv::PlivSpriteAttachPoint>();
  attach->hideUnused = true;
  attach->Start();
  ASSERT_EQ(attach->attachments->get_Count(), 1);
  VE::Transform* gun = attach->attachments->get_Item(0);
  EXPECT_EQ(Text(gun->get_name()), "gun");
  EXPECT_TRUE(VE::Object::OperatorEqual(gun->get_parent(), sprite->get_transform()));
  EXPECT_FLOAT_EQ(gun->get_localPosition().y, 0.2f);
  // Not subscribed yet: the stored component had no sprite when it was enabled.
  sprite->SetSpriteIndex(1);
  EXPECT_EQ(attach->attachments->get_Count(), 1);
  attach->set_enabled(false);
  attach->set_enabled(true);
  sprite->SetSpriteIndex(0);
  sprite->SetSpriteIndex(1);
  ASSERT_EQ(attach->attachments->get_Count(), 2) << "the hat made on the first frame that has it";
  EXPECT_FALSE(gun->get_gameObject()->get_activeSelf()) << "the frame has no gun";
  // A rename after the first update changes nothing: the name was read once.
  gun->get_gameObject()->set_name(S("sword"));
  sprite->SetSpriteIndex(0);
  EXPECT_TRUE(gun->get_gameObject()->get_activeSelf());
  sprite->SetScale(VE::Vector3{-1, 1, 1});
  EXPECT_FLOAT_EQ(gun->get_localPosition().x, -0.1f);
  EXPECT_NEAR(gun->get_localEulerAngles().z, 330, 1e-3f) << "mirrored once: the angle turns the other way";
  sprite->SetScale(VE::Vector3{-1, -1, 1});
  EXPECT_NEAR(gun->get_localEulerAngles().z, 30, 1e-3f) << "mirrored twice keeps it";
  // A frame without points leaves everything where it is.
  sprite->SetSpriteIndex(2);
  EXPECT_TRUE(gun->get_gameObject()->get_activeSelf());
}

TEST_F(AttachPoints, UtilityHelpers) {
  Pliv::PlivUtil::BeginGroup(S("g"));
  EXPECT_TRUE(Pliv::PlivUtil::get_GroupOpen());
  Pliv::PlivUtil::EndGroup();
  EXPECT_EQ(Text(Pliv::PlivUtil::groupLabel), "");
  VE::GameObject* object = Pliv::PlivUtil::CreateGameObject(S("made"));
  Pliv::PlivUtil::SetActiveIfChanged(object, false);
  EXPECT_FALSE(object->get_activeSelf());
  Pliv::PlivUtil::DestroyNowIfPresent(nullptr);
  Pliv::PlivUtil::DestroyNowIfPresent(object);
  EXPECT_FALSE(Present(object));
}

}  // namespace
}  // namespace sprite_toolkit_tests
