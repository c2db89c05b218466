/*
 * Pins down the block of common strings, its reference table, the lookup by content, and the name
 * string built on top of them. The expected offsets are written out by hand and shared by the
 * block and lookup tests, so a string that is added, renamed or moved fails there. The lookup
 * turns equal text from elsewhere into the address inside the block. SharedNameString relies on
 * that: a common name is held as a pointer into the block without a count, and other text lives in
 * a counted allocation shared between copies.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Strings/CommonString.h"

namespace {
// The stored-file offsets of every common string, in block order.
const std::vector<std::pair<int, std::string>> kExpectedOffsets = {
    {0, "AABB"},
    {5, "AnimationClip"},
    {19, "AnimationCurve"},
    {34, "AnimationState"},
    {49, "Array"},
    {55, "Base"},
    {60, "BitField"},
    {69, "bitset"},
    {76, "bool"},
    {81, "char"},
    {86, "ColorRGBA"},
    {96, "Component"},
    {106, "data"},
    {111, "deque"},
    {117, "double"},
    {124, "dynamic_array"},
    {138, "FastPropertyName"},
    {155, "first"},
    {161, "float"},
    {167, "Font"},
    {172, "GameObject"},
    {183, "Generic Type"},
    {196, "GradientNEW"},
    {208, "GUID"},
    {213, "GUIStyle"},
    {222, "int"},
    {226, "list"},
    {231, "long long"},
    {241, "map"},
    {245, "Matrix4x4f"},
    {256, "MdFour"},
    {263, "GameBehaviour"},
    {277, "GameScript"},
    {288, "m_ByteSize"},
    {299, "m_Curve"},
    {307, "m_EditorClassIdentifier"},
    {331, "m_EditorHideFlags"},
    {349, "m_Enabled"},
    {359, "m_ExtensionPtr"},
    {374, "m_GameObject"},
    {387, "m_Index"},
    {395, "m_IsArray"},
    {405, "m_IsStatic"},
    {416, "m_MetaFlag"},
    {427, "m_Name"},
    {434, "m_ObjectHideFlags"},
    {452, "m_PrefabInternal"},
    {469, "m_PrefabParentObject"},
    {490, "m_Script"},
    {499, "m_StaticEditorFlags"},
    {519, "m_Type"},
    {526, "m_Version"},
    {536, "Object"},
    {543, "pair"},
    {548, "PPtr<Component>"},
    {564, "PPtr<GameObject>"},
    {581, "PPtr<Material>"},
    {596, "PPtr<GameBehaviour>"},
    {616, "PPtr<GameScript>"},
    {633, "PPtr<Object>"},
    {646, "PPtr<Prefab>"},
    {659, "PPtr<Sprite>"},
    {672, "PPtr<TextAsset>"},
    {688, "PPtr<Texture>"},
    {702, "PPtr<Texture2D>"},
    {718, "PPtr<Transform>"},
    {734, "Prefab"},
    {741, "Quaternionf"},
    {753, "Rectf"},
    {759, "RectInt"},
    {767, "RectOffset"},
    {778, "second"},
    {785, "set"},
    {789, "short"},
    {795, "size"},
    {800, "SInt16"},
    {807, "SInt32"},
    {814, "SInt64"},
    {821, "SInt8"},
    {827, "staticvector"},
    {840, "string"},
    {847, "TextAsset"},
    {857, "TextMesh"},
    {866, "Texture"},
    {874, "Texture2D"},
    {884, "Transform"},
    {894, "TypelessData"},
    {907, "UInt16"},
    {914, "UInt32"},
    {921, "UInt64"},
    {928, "UInt8"},
    {934, "unsigned int"},
    {947, "unsigned long long"},
    {966, "unsigned short"},
    {981, "vector"},
    {988, "Vector2f"},
    {997, "Vector3f"},
    {1006, "Vector4f"},
    {1015, "m_ScriptingClassIdentifier"},
    {1042, ""},
};
}  // namespace

// Each string takes its length plus one NUL, and the running sum must meet the stored offset.
// "AABB" takes 5 bytes, so "AnimationClip" starts at 5 and, with 14 bytes of its own, puts
// "AnimationCurve" at 19. A change in one length would shift the strings after it.
TEST(CommonStringBuffer, HoldsTheHundredStringsAtTheirStoredOffsets) {
  ASSERT_EQ(kCommonStringBufferSize, 1043u);
  ASSERT_EQ(kExpectedOffsets.size(), size_t(kCommonStringCount));
  size_t walk = 0;
  for (const auto& [offset, text] : kExpectedOffsets) {
    EXPECT_EQ(walk, size_t(offset)) << text;
    EXPECT_STREQ(kCommonStringBuffer + offset, text.c_str());
    EXPECT_EQ(CommonStringOffset(text.c_str()), offset) << text;
    walk += text.size() + 1;
  }
  // The final entry is the empty string at 1042; its NUL is the last byte and brings the sum to
  // 1043.
  EXPECT_EQ(walk, kCommonStringBufferSize);
  // "Name" does occur in the block, at 429 as the tail of "m_Name", but no string starts there.
  EXPECT_EQ(CommonStringOffset("Name"), -1) << "only whole strings count";
}

// The first two entries mark the start of the block and the address one past its end. The strings
// follow from index 2, which is why the loop compares entry i + 2 with expected[i].
TEST(CommonStringBuffer, ReferenceTableKeepsItsOrder) {
  const char* const expected[] = {
      "Array",  "bool",   "char",           "ColorRGBA",    "double",       "first",       "float",    "int",
      "map",    "pair",   "PPtr<Material>", "PPtr<Object>", "PPtr<Sprite>", "Quaternionf", "Rectf",    "second",
      "set",    "SInt16", "SInt32",         "SInt64",       "SInt8",        "string",      "UInt16",   "UInt32",
      "UInt64", "UInt8",  "unsigned int",   "vector",       "Vector2f",     "Vector3f",    "Vector4f", ""};
  EXPECT_EQ(kCommonStringReferences[0], kCommonStringBuffer);
  EXPECT_EQ(kCommonStringReferences[1], kCommonStringBuffer + 1043);
  for (int i = 0; i < 32; ++i) {
    // Equal text is not enough: the entry has to point into the block and not at another literal
    // with the same characters.
    EXPECT_TRUE(IsCommonStringPointer(kCommonStringReferences[i + 2])) << i + 2;
    EXPECT_STREQ(kCommonStringReferences[i + 2], expected[i]) << i + 2;
  }
  // The last reference is the empty string, compared by address because its text alone would not
  // tell where it lies.
  EXPECT_EQ(kCommonStringReferences[33], kCommonStringBuffer + 1042);
}

TEST(CommonStringTable, HashesAndLooksUpByContent) {
  // Shifting left by four bits and adding the next byte gives 0x41, 0x451, 0x4552 and 0x45562.
  // That is 284002, which leaves 9 when divided by 19.
  EXPECT_EQ(CommonStringHash("AABB"), 0x45562u);
  EXPECT_EQ(CommonStringHash("AABB") % 19, 9u);
  EXPECT_EQ(CommonStringHash("m_Name"), 0x7344835u);
  EXPECT_EQ(CommonStringHash("m_Name") % 19, 3u);
  EXPECT_EQ(CommonStringHash(""), 0u);

  const CommonStringTable* table = GetCommonStringTable();
  ASSERT_NE(table, nullptr);
  // The copy has an address of its own, so the lookup can succeed just by comparing the text.
  std::string separate = "GameObject";
  EXPECT_EQ(GetCommonStringInTable(table, separate.c_str()), kCommonStringBuffer + 172);
  // Matching is case-sensitive, and text that is not in the block gives null, as does a null
  // argument.
  EXPECT_EQ(GetCommonStringInTable(table, "gameobject"), nullptr);
  EXPECT_EQ(GetCommonStringInTable(table, nullptr), nullptr);
  std::string empty;
  EXPECT_EQ(GetCommonStringInTable(table, empty.c_str()), kCommonStringBuffer + 1042);
  const char* middle = kCommonStringBuffer + 427 + 2;  // "Name" inside "m_Name"
  // A pointer that already lies in the block comes back unchanged, even from the middle of a
  // string. A search by content would have returned null, since "Name" is not a common string.
  EXPECT_EQ(GetCommonStringInTable(table, middle), middle);
  // Every string of the block is found at its own address.
  for (const auto& [offset, text] : kExpectedOffsets)
    EXPECT_EQ(GetCommonStringInTable(table, std::string(text).c_str()), kCommonStringBuffer + offset) << text;
}

// Follows the reference count through assignment, copying and destruction, with c_str() showing
// whether text is shared.
TEST(SharedNameString, CommonNamesCostNothingOthersAreCounted) {
  SharedNameString common;
  std::string transform = "Transform";
  common.Assign(transform.c_str());
  EXPECT_TRUE(common.IsCommon());
  EXPECT_EQ(common.c_str(), kCommonStringBuffer + 884);
  // Zero marks text that is not counted; the block is static, so nobody has to free it.
  EXPECT_EQ(common.GetReferenceCount(), 0u);

  // Created on the heap so that it can be destroyed while the copies still use its text.
  auto* first = new SharedNameString;
  first->Assign("Player", kMemBaseObject);
  EXPECT_FALSE(first->IsCommon());
  EXPECT_STREQ(first->c_str(), "Player");
  EXPECT_EQ(first->GetReferenceCount(), 1u);
  uint32_t header;
  // Four bytes ahead of the text lies a header with the memory label in its upper 16 bits.
  memcpy(&header, first->c_str() - 4, 4);
  EXPECT_EQ(header >> 16, uint32_t(kMemBaseObject));

  SharedNameString second(*first);
  // Copy construction and copy assignment both join the same allocation, which makes three
  // holders.
  SharedNameString third;
  third = *first;
  EXPECT_EQ(second.c_str(), first->c_str());
  EXPECT_EQ(first->GetReferenceCount(), 3u);
  delete first;
  // The text outlives the object that created it, because two holders remain.
  EXPECT_STREQ(second.c_str(), "Player");
  EXPECT_EQ(second.GetReferenceCount(), 2u);
  // Changing to a common name gives up this holder's share and leaves the text of the others
  // alone.
  third.Assign("Transform");
  EXPECT_EQ(second.GetReferenceCount(), 1u);
}
