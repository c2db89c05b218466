// The screen-space text element: defaults, the stored form, font and material choice, the
// origin offset of each anchor and alignment, the view matrix it draws with and its screen
// rectangle.

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Materials/Material.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextCache.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/LogCapture.h"

using namespace TextRenderingPrivate;

namespace {

// Fixture for GUIText elements on real game objects, with helpers that pass an element through its
// binary form and back.
class GUITextTest : public text_test::TextWorldTest {
 protected:
  // The cache is emptied first, so that no laid-out text outlives the objects and fonts of the
  // test that made it. The base fixture is torn down last, since destroying the game objects still
  // needs its world.
  void TearDown() override {
    TextCache::Clear();
    for (GameObject* go : objects) DestroyGameObjectHierarchy(*go);
    objects.clear();
    TextWorldTest::TearDown();
  }
  // The game object is recorded in objects, which leaves its destruction to TearDown; the returned
  // pointer must not be destroyed by the caller. The position is in world space, and the tests
  // give it as a fraction of the screen.
  GUIText* MakeText(const Vector3f& position, const char* text) {
    GameObject* go = CreateGameObjectFromScript("Label");
    objects.push_back(go);
    auto* element = static_cast<GUIText*>(AddComponentByClass(*go, GUIText::kClassID, nullptr, nullptr));
    element->GetTransform()->SetPosition(position);
    element->m_Text = text;
    return element;
  }
  // Init and End bracket the transfer, and the bytes are copied out only after End has closed the
  // cached writer. The result is a plain vector, so it does not depend on the temporary buffer.
  static std::vector<uint8_t> Write(GUIText& element) {
    SerializedByteBuffer buffer(kMemTempAlloc);
    MemoryCacheWriter writer(buffer);
    BinaryWriteTransfer transfer(0);
    transfer.GetCache().Init(&writer);
    element.TransferWrite(transfer);
    transfer.GetCache().End();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
  }
  // The mirror of Write, with the same transfer flags of 0, so both sides agree on the layout. The
  // reader is bounded by the size of the bytes passed in.
  static void Read(GUIText& element, const std::vector<uint8_t>& bytes) {
    SerializedByteBuffer buffer(kMemTempAlloc);
    buffer.assign(bytes.begin(), bytes.end());
    MemoryCacheReader reader(buffer);
    BinaryReadTransfer transfer(0);
    transfer.GetCache().Init(&reader, 0, buffer.size());
    element.TransferRead(transfer);
    transfer.GetCache().End();
  }
  // Owns the game objects made by MakeText until TearDown destroys them with their hierarchies.
  std::vector<GameObject*> objects;
};

}  // namespace

TEST_F(GUITextTest, DefaultsAndAnEmptyTextsRectangle) {
  GUIText* element = MakeText(Vector3f(0.5f, 0.5f, 0.0f), "");
  element->ResetToDefaults();
  EXPECT_TRUE(element->m_PixelCorrect);
  EXPECT_TRUE(element->m_RichText);
  EXPECT_FLOAT_EQ(element->m_TabSize, 4.0f);
  EXPECT_FLOAT_EQ(element->m_LineSpacing, 1.0f);
  EXPECT_EQ(element->m_Color.a, 255);
  EXPECT_EQ(element->GetClassID(), 132);
  // With no text there is nothing to enclose, so the result is the zero rectangle and not an empty
  // box at the element's position.
  EXPECT_EQ(element->GetScreenRect(Rectf(0, 0, 100, 100)), Rectf());
}

TEST_F(GUITextTest, TheStoredFormRoundTripsAndPadsTheText) {
  GUIText* element = MakeText(Vector3f(0, 0, 0), "ab");
  element->m_Anchor = 4;
  element->m_Alignment = 2;
  element->m_PixelOffset = Vector2f(3, -2);
  element->m_FontSize = 20;
  element->m_FontStyle = 1;
  element->m_Color = ColorRGBA32(1, 2, 3, 4);
  element->m_PixelCorrect = false;
  element->m_Font = MakeRoundFont();
  const std::vector<uint8_t> bytes = Write(*element);
  // The copy starts with an empty text and none of the values set above, so what the checks find
  // must have come from the bytes.
  GUIText* copy = MakeText(Vector3f(0, 0, 0), "");
  Read(*copy, bytes);
  EXPECT_EQ(std::string(copy->m_Text.c_str()), "ab");
  EXPECT_EQ(copy->m_Anchor, 4);
  EXPECT_EQ(copy->m_Alignment, 2);
  EXPECT_FLOAT_EQ(copy->m_PixelOffset.y, -2.0f);
  EXPECT_EQ(copy->m_FontSize, 20);
  EXPECT_EQ(copy->m_FontStyle, 1);
  EXPECT_EQ(copy->m_Color.b, 3);
  EXPECT_FALSE(copy->m_PixelCorrect);
  EXPECT_TRUE(copy->m_RichText);
  // The font is stored as a reference, so the copy names the same font object by its id instead of
  // holding a second font.
  EXPECT_EQ(copy->m_Font.GetInstanceID(), element->m_Font.GetInstanceID());
  // Two characters take 4 bytes with their padding, five take 8; no padding at the end.
  element->m_Text = "abcde";
  // Each text is a 4 byte length, its characters and padding to 4: "ab" takes 4 + 2 + 2 = 8 bytes
  // and "abcde" 4 + 5 + 3 = 12, a difference of 4.
  EXPECT_EQ(Write(*element).size(), bytes.size() + 4);
  EXPECT_EQ((bytes.size() - 2) % 4, 0u) << "the two flags end the record";
}

TEST_F(GUITextTest, AFontWithoutAMaterialAndNoBuiltInFontDrawNothing) {
  GUIText* element = MakeText(Vector3f(0, 0, 0), "ab");
  Font* font = nullptr;
  Material* material = nullptr;
  LogCapture log;
  EXPECT_FALSE(element->GetFontAndMaterial(font, material));
  EXPECT_TRUE(log.Contains("Couldn't load default font!"));
  element->Render(Rectf(0, 0, 100, 100));  // nothing to draw with, nothing drawn

  Material* own = MakeObject<Material>();
  Font* round = MakeRoundFont();
  // The element's own material stays unset, so the choice has to fall through to the one on the
  // font.
  round->m_DefaultMaterial = own;
  element->m_Font = round;
  EXPECT_TRUE(element->GetFontAndMaterial(font, material));
  EXPECT_EQ(font, round);
  EXPECT_EQ(material, own) << "the font's default material";
}

TEST_F(GUITextTest, OriginOffsetsOfAnchorsAndAlignments) {
  GUIText* element = MakeText(Vector3f(0, 0, 0), "ab");
  Font* font = MakeRoundFont();
  element->m_Anchor = 8;
  element->m_Alignment = 2;
  const TextCacheEntry* lowerRight = element->LookUpText(*font);
  ASSERT_NE(lowerRight, nullptr);
  const float w = lowerRight->rect.width, h = lowerRight->rect.height;
  EXPECT_FLOAT_EQ(w, 20.0f);
  // Anchor 8 moves the text left by its width and alignment 2 moves it right by the same 20, so x
  // cancels to 0. On y the text is raised by its full height to stand on the anchor point.
  Vector2f o = element->GetOriginOffset(*lowerRight, true);
  EXPECT_FLOAT_EQ(o.x, 0.0f);
  EXPECT_FLOAT_EQ(o.y, h);

  element->m_Anchor = 0;
  // The entry is looked up again after each change, so the offset is worked out from the layout
  // that belongs to the element's current settings.
  const TextCacheEntry* upperLeft = element->LookUpText(*font);
  o = element->GetOriginOffset(*upperLeft, true);
  // Alignment is still 2 here, while anchor 0 adds no shift of its own, so the alignment's 20 is
  // all that remains.
  EXPECT_FLOAT_EQ(o.x, w);
  EXPECT_FLOAT_EQ(o.y, 0.0f);
  EXPECT_FLOAT_EQ(element->GetOriginOffset(*upperLeft, false).x, 0.0f) << "the rectangle ignores alignment";

  element->m_Anchor = 4;
  element->m_Alignment = 1;
  const TextCacheEntry* centre = element->LookUpText(*font);
  o = element->GetOriginOffset(*centre, true);
  EXPECT_FLOAT_EQ(o.x, -10.0f + 10.0f);
  // Anchor 4 is the middle, so y is half of the 20 high line.
  EXPECT_FLOAT_EQ(o.y, 10.0f);
}

TEST_F(GUITextTest, PixelCorrectTextLandsOnWholePixels) {
  GUIText* element = MakeText(Vector3f(0.5f, 0.5f, 0.0f), "ab");
  Font* font = MakeRoundFont();
  const TextCacheEntry* entry = element->LookUpText(*font);
  // The odd screen size puts the centre at half pixels: 0.5 * 1023 = 511.5 and 0.5 * 767 = 383.5,
  // which must come out as 512 and 384.
  const Matrix4x4f view = element->GetViewMatrix(Rectf(0, 0, 1023, 767), *entry, *font);
  EXPECT_FLOAT_EQ(view.Get(0, 3), 512.0f);
  EXPECT_FLOAT_EQ(view.Get(1, 3), 384.0f);
  EXPECT_FLOAT_EQ(view.Get(1, 1), -1.0f) << "y down in the mesh, up on screen";
  // The position plus this offset is 513.9 and 380.5, and the translation must still be whole: 514
  // and 381.
  element->m_PixelOffset = Vector2f(2.4f, -3.0f);
  const Matrix4x4f offset = element->GetViewMatrix(Rectf(0, 0, 1023, 767), *entry, *font);
  EXPECT_FLOAT_EQ(offset.Get(0, 3), 514.0f);
  EXPECT_FLOAT_EQ(offset.Get(1, 3), 381.0f);
}

TEST_F(GUITextTest, ScaledTextFollowsTheWorldScaleAndThePixelScale) {
  GUIText* element = MakeText(Vector3f(0.25f, 0.75f, 0.0f), "ab");
  element->m_PixelCorrect = false;
  element->GetTransform()->SetLocalScale(Vector3f(2, 3, 1));
  Font* font = MakeRoundFont();
  font->m_PixelScale = 0.5f;
  const TextCacheEntry* entry = element->LookUpText(*font);
  const Matrix4x4f view = element->GetViewMatrix(Rectf(0, 0, 800, 600), *entry, *font);
  // Each axis is world scale times the font's pixel scale times 0.05: 2 * 0.5 * 0.05 = 0.05 here,
  // and 3 * 0.5 * -0.05 = -0.075 on y, negative because the mesh runs downwards.
  EXPECT_FLOAT_EQ(view.Get(0, 0), 2 * 0.5f * 0.05f);
  EXPECT_FLOAT_EQ(view.Get(1, 1), 3 * 0.5f * -0.05f);
  // Without pixel correction the translation stays the transform's own position; it is not
  // multiplied by the 800 x 600 screen.
  EXPECT_FLOAT_EQ(view.Get(0, 3), 0.25f);
  EXPECT_FLOAT_EQ(view.Get(1, 3), 0.75f);
}

// Pins the byte offset of each field, which a round trip cannot do: a reader and writer that
// swapped two fields together would still agree with each other.
TEST_F(GUITextTest, TheBinaryFormFollowsTheFieldOrder) {
  GUIText* element = MakeText(Vector3f(0, 0, 0), "abc");
  element->m_Anchor = 7;
  element->m_Alignment = -2;
  element->m_PixelOffset = Vector2f(1.5f, 2.5f);
  element->m_FontSize = 11;
  element->m_FontStyle = 2;
  element->m_Color = ColorRGBA32(0x10, 0x20, 0x30, 0x40);
  element->m_RichText = false;
  const std::vector<uint8_t> bytes = Write(*element);
  // After the behaviour's fields (12 bytes of game object reference, the enabled flag, padding).
  ASSERT_EQ(bytes.size(), 16u + 4 + 4 + 4 + 16 + 24 + 12 + 2);
  // The size check above is an ASSERT, so a record of another length ends the test before any
  // offset below is used. The expected total is 82 bytes.
  size_t at = 16;
  // Values are copied out with memcpy because the bytes carry no alignment or type that would
  // allow reading them through an int32_t pointer.
  auto i32 = [&bytes](size_t p) {
    int32_t v;
    std::memcpy(&v, &bytes[p], 4);
    return v;
  };
  auto f32 = [&bytes](size_t p) {
    float v;
    std::memcpy(&v, &bytes[p], 4);
    return v;
  };
  EXPECT_EQ(i32(at), 3);
  EXPECT_EQ(bytes[at + 4], 'a');
  EXPECT_EQ(bytes[at + 7], 0) << "padding to 4";
  // Length, three characters and one byte of padding make 8, so the anchor starts at 24.
  at += 8;
  // Both are stored as 16 bit values sharing one 4 byte slot; the -2 shows that the sign survives.
  int16_t anchor, alignment;
  std::memcpy(&anchor, &bytes[at], 2);
  std::memcpy(&alignment, &bytes[at + 2], 2);
  EXPECT_EQ(anchor, 7);
  EXPECT_EQ(alignment, -2);
  at += 4;
  EXPECT_FLOAT_EQ(f32(at), 1.5f);
  EXPECT_FLOAT_EQ(f32(at + 4), 2.5f);
  // Line spacing and tab size were not set in this test, so these are the defaults 1 and 4.
  EXPECT_FLOAT_EQ(f32(at + 8), 1.0f);
  EXPECT_FLOAT_EQ(f32(at + 12), 4.0f);
  // Four floats and two references of 12 bytes each are passed over, which moves the offset from
  // 28 to 68.
  at += 16 + 24;  // the font and material references
  EXPECT_EQ(i32(at), 11);
  EXPECT_EQ(i32(at + 4), 2);
  // The colour is stored as the bytes 10 20 30 40 in r, g, b, a order, so a little-endian read
  // gives 0x40302010.
  EXPECT_EQ(uint32_t(i32(at + 8)), 0x40302010u);
  // The last two bytes, at 80 and 81, are the pixel correct flag, left at its default of true, and
  // the rich text flag cleared above.
  EXPECT_EQ(bytes[at + 12], 1);
  EXPECT_EQ(bytes[at + 13], 0);
}
