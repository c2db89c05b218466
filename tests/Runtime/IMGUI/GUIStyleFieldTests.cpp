// Script fields of the engine classes over a native record (RectOffset, GUIStyle): written from
// the objects' records (a null field as the managed default), read back into records of new or
// existing objects, the styles completed after the read; described as their records' nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "Managed/Engine/Curves.h"
#include "Managed/Engine/GUIStyle.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/Serialization/TransferCommands.h"
#include "Runtime/Serialization/MemoryCacheStreams.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "tests/Runtime/IMGUI/GUISerializedScripts.h"
#include "tests/Runtime/IMGUI/GUITestWorld.h"

namespace {

using Bytes = std::vector<uint8_t>;
using GUIScripts::StyledPanel;

// Serialises the panel through the transfer cache record of its class and returns a copy of the
// bytes. The transfer's cache is ended before the copy is made, so the buffer is read after the
// writer has finished with it. ReadPanel and the safe read consume the result, and the refusal
// check patches it at a fixed byte offset.
Bytes WritePanel(StyledPanel* panel) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  MemoryCacheWriter writer(buffer);
  BinaryWriteTransfer transfer(0);
  transfer.GetCache().Init(&writer);
  TransferScriptingObjectWrite(transfer, panel, ClassOf<StyledPanel>(),
                               GetScriptTransferCacheRecord(ClassOf<StyledPanel>()));
  transfer.GetCache().End();
  return Bytes(buffer.begin(), buffer.end());
}

// Fills the given panel from the bytes and returns the script transfer's verdict, which is false
// when the stream is refused. The reader is bounded by the size of the copied buffer, so a stored
// count can be held against the bytes that really follow it.
bool ReadPanel(StyledPanel* panel, const Bytes& bytes) {
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(bytes.begin(), bytes.end());
  MemoryCacheReader reader(buffer);
  BinaryReadTransfer transfer(0, kMemDefault);
  transfer.GetCache().Init(&reader, 0, buffer.size());
  const bool accepted = TransferScriptingObjectRead(transfer, panel, ClassOf<StyledPanel>(),
                                                    GetScriptTransferCacheRecord(ClassOf<StyledPanel>()));
  transfer.GetCache().End();
  return accepted;
}

// The argument order is left, right, top, bottom, the same as in a GUIRectOffset initialiser.
VeltoEngine::RectOffset* Offset(int32_t left, int32_t right, int32_t top, int32_t bottom) {
  auto* offset = RuntimeApi::New<VeltoEngine::RectOffset>();
  offset->set_left(left);
  offset->set_right(right);
  offset->set_top(top);
  offset->set_bottom(bottom);
  return offset;
}

// The name and font size go through the managed properties, while a state background and the
// border are put straight into the native record. A test can therefore tell that the record itself
// travels and not just what the properties reach. 77 is also an id that the remap test translates.
VeltoEngine::GUIStyle* Style(const char* name, int32_t fontSize) {
  auto* style = RuntimeApi::New<VeltoEngine::GUIStyle>();
  style->set_name(MakeManagedString(name));
  style->set_fontSize(fontSize);
  style->nativeStyle->states[1].background = 77;
  style->nativeStyle->offsets[GUIStyleRecord::kBorder] = GUIRectOffset{4, 4, 5, 5};
  return style;
}

// Describes the panel's fields under a root node opened by hand, because the script transfer adds
// just the fields. The safe read must open its root with the same name and type,
// CommonString::Base and StyledPanel.
TypeTree PanelTree(StyledPanel* panel) {
  TypeTree tree;
  TypeTreeBuildTransfer transfer(0, tree, nullptr, 0);
  transfer.BeginNode(CommonString::Base, "StyledPanel", nullptr, 0);
  TransferScriptingObjectGenerateTypeTree(transfer, panel, ClassOf<StyledPanel>(),
                                          GetScriptTransferCacheRecord(ClassOf<StyledPanel>()));
  transfer.EndNode();
  return tree;
}

/// Maps instance ids through a table and records what it was asked.
class TableFunctor : public GenerateIDFunctor {
 public:
  std::map<int32_t, int32_t> table;
  std::vector<int32_t> asked;
  int32_t GenerateInstanceID(int32_t instanceID, TransferMetaFlags) override {
    // The id is recorded before the lookup, so unknown, zero and repeated ids count too. An id
    // missing from the table is returned unchanged, which leaves that reference as it was.
    asked.push_back(instanceID);
    auto found = table.find(instanceID);
    return found == table.end() ? instanceID : found->second;
  }
};

class GUIStyleFields : public GUIWorldTest {};

TEST_F(GUIStyleFields, OffsetsAndStylesWriteTheirRecordsAndReadBackIntoObjects) {
  auto* written = RuntimeApi::New<StyledPanel>();
  written->padding = Offset(1, 2, 3, 4);
  written->style = Style("button", 14);
  auto* styles = ManagedArrayOf<VeltoEngine::GUIStyle*>::New(2);
  styles->Data()[0] = Style("box", 10);  // element 1 stays null: the native default
  written->styles = styles;
  auto* offsets = ManagedArrayOf<VeltoEngine::RectOffset*>::New(1);
  offsets->Data()[0] = Offset(-1, 0, 9, 8);
  written->offsets = offsets;
  // This value is stored after the records, so a record that reads too few or too many bytes
  // shifts it and the comparison with 1234 fails.
  written->after = 1234;
  const Bytes bytes = WritePanel(written);
  EXPECT_EQ(written->unset, nullptr) << "a null field is written as the default and stays null";

  auto* read = RuntimeApi::New<StyledPanel>();
  // The object starts with zeros, so the 1 and 4 expected later can come from the stream alone,
  // and the pointer comparison shows that it was filled in place and not replaced.
  VeltoEngine::RectOffset* kept = Offset(0, 0, 0, 0);
  read->padding = kept;
  ASSERT_TRUE(ReadPanel(read, bytes));
  EXPECT_EQ(read->after, 1234) << "the fields after the records are in place";
  EXPECT_EQ(read->padding, kept) << "an existing object takes the record";
  EXPECT_EQ(read->padding->get_left(), 1);
  EXPECT_EQ(read->padding->get_bottom(), 4);
  ASSERT_NE(read->unset, nullptr) << "a null field gets a new object";
  EXPECT_EQ(read->unset->get_right(), 0);
  ASSERT_NE(read->style, nullptr);
  EXPECT_EQ(ScriptingStringToUTF8(read->style->get_name()), "button");
  EXPECT_EQ(read->style->get_fontSize(), 14);
  EXPECT_EQ(read->style->nativeStyle->states[1].background, 77);
  EXPECT_EQ(read->style->nativeStyle->offsets[GUIStyleRecord::kBorder].top, 5);
  ASSERT_NE(read->style->get_hover(), nullptr) << "completed after the read: its state wrappers exist";
  ASSERT_NE(read->styles, nullptr);
  ASSERT_EQ(read->styles->Length(), 2);
  EXPECT_EQ(ScriptingStringToUTF8(read->styles->Data()[0]->get_name()), "box");
  // This element was written from a null and comes back as an object: a null style does not
  // survive a round trip.
  ASSERT_NE(read->styles->Data()[1], nullptr);
  EXPECT_TRUE(read->styles->Data()[1]->get_stretchWidth()) << "the native default";
  ASSERT_EQ(read->offsets->Length(), 1);
  EXPECT_EQ(read->offsets->Data()[0]->get_left(), -1);
  EXPECT_EQ(read->offsets->Data()[0]->get_top(), 9);

  // A style count beyond the bytes left refuses the stream: it follows the two offsets (16
  // bytes each) and the style ("button": 12 bytes of name, then 344).
  Bytes refused = bytes;
  // After the patched count the stream holds just two styles, one offset with its own count, and
  // an int, far fewer bytes than a million styles need.
  const int32_t huge = 1000000;
  // The count sits at byte 388. A style name of another padded length, or a new field before the
  // array, moves it, and the patch would then land in other data.
  std::memcpy(refused.data() + 16 + 16 + 12 + 344, &huge, sizeof huge);
  EXPECT_FALSE(ReadPanel(RuntimeApi::New<StyledPanel>(), refused));
}

// Data read through a stored tree gives the same records; the remap kind visits the styles'
// texture and font references (and nothing of the offsets) and stores the answers.
TEST_F(GUIStyleFields, SafeReadsAndReferenceRemapsReachTheRecords) {
  auto* written = RuntimeApi::New<StyledPanel>();
  written->padding = Offset(5, 6, 7, 8);
  written->style = Style("label", 12);
  written->styles = ManagedArrayOf<VeltoEngine::GUIStyle*>::New(1);
  written->styles->Data()[0] = Style("window", 9);
  written->styles->Data()[0]->nativeStyle->font = 31;
  const Bytes bytes = WritePanel(written);
  // The tree comes from the same panel as the bytes, so both describe one layout.
  const TypeTree tree = PanelTree(written);

  auto* read = RuntimeApi::New<StyledPanel>();
  SerializedByteBuffer buffer(kMemTempAlloc);
  buffer.assign(bytes.begin(), bytes.end());
  MemoryCacheReader reader(buffer);
  SafeReadTransfer safe;
  safe.SetupReading(tree, &reader, 0, buffer.size(), 0);
  SafeReadConverter converter = nullptr;
  // The root has to be open before the script fields can be looked up beneath it, and EndField
  // closes it again after they are read.
  ASSERT_GT(safe.BeginField(CommonString::Base, "StyledPanel", &converter, true), 0);
  TransferScriptingObjectSafeRead(safe, read, ClassOf<StyledPanel>(),
                                  GetScriptTransferCacheRecord(ClassOf<StyledPanel>()));
  safe.EndField();
  ASSERT_NE(read->padding, nullptr);
  EXPECT_EQ(read->padding->get_top(), 7);
  ASSERT_NE(read->style, nullptr);
  EXPECT_EQ(ScriptingStringToUTF8(read->style->get_name()), "label");
  EXPECT_EQ(read->style->nativeStyle->states[1].background, 77);
  ASSERT_NE(read->styles, nullptr);
  ASSERT_EQ(read->styles->Length(), 1);
  EXPECT_EQ(read->styles->Data()[0]->nativeStyle->font, 31);

  TableFunctor functor;
  functor.table = {{77, 88}, {31, 32}};
  PPtrRemapTransfer remap(0, true);
  remap.SetGenerateIDFunctor(&functor);
  // The remap changes the native records of the written panel in place. The bytes were taken
  // earlier, so the panel that was read keeps 77 and 31.
  TransferScriptingObjectRemapPPtrs(remap, written, ClassOf<StyledPanel>(),
                                    GetScriptTransferCacheRecord(ClassOf<StyledPanel>()));
  // Two styles with nine references make 18 questions. Unset references are asked as well, and 77
  // is asked twice, once for each style.
  EXPECT_EQ(functor.asked.size(), 18u) << "eight backgrounds and the font of each style";
  EXPECT_EQ(written->style->nativeStyle->states[1].background, 88);
  EXPECT_EQ(written->styles->Data()[0]->nativeStyle->states[1].background, 88);
  EXPECT_EQ(written->styles->Data()[0]->nativeStyle->font, 32);
  EXPECT_EQ(written->padding->get_left(), 5);
}

TEST_F(GUIStyleFields, TheFieldsAreDescribedAsTheirRecords) {
  // No field is assigned, so the element nodes checked below cannot depend on existing array
  // elements.
  auto* panel = RuntimeApi::New<StyledPanel>();
  const TypeTree tree = PanelTree(panel);
  struct Row {
    const char* path;
    const char* type;
  };
  // An array is described by nested nodes, the field, then Array, then data, and the type of data
  // is the element type.
  for (const Row& row : {Row{"padding", "RectOffset"}, Row{"padding.m_Left", "int"}, Row{"style", "GUIStyle"},
                         Row{"style.m_Normal.m_Background", "PPtr<Texture2D>"}, Row{"styles", "vector"},
                         Row{"styles.Array.data", "GUIStyle"}, Row{"offsets.Array.data", "RectOffset"}}) {
    SCOPED_TRACE(row.path);
    TypeTreeIterator it = tree.Root().FindPath(row.path);
    // A missing path ends the test here, before the type name is taken from a null iterator; the
    // trace names the path.
    ASSERT_FALSE(it.IsNull());
    EXPECT_STREQ(it.GetTypeName(), row.type);
  }
}

}  // namespace
