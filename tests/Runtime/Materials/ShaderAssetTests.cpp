/*
 * Checks how a shader asset is built from its text and its compressed program blob, how it is
 * saved and read back, and how queued changes to it are applied. The blob tests share one shader
 * text that refers to programs by index; MakeBlob builds the matching entries and Compress packs
 * them. The blob has to be set before the text, because setting the text runs the parse that reads
 * the entries. Failures show up as log messages, which LogCapture collects for the checks.
 */
#include <gtest/gtest.h>

#include <lz4.h>

#include <string>
#include <vector>

#include "Runtime/Materials/GlintformProgram.h"
#include "Runtime/Materials/GlintformShader.h"
#include "Runtime/Materials/Shader.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/ObjectSerialization.h"
#include "Runtime/Serialization/TypeTree.h"
#include "tests/TestSupport/LogCapture.h"
#include "tools/GpuProgramBlobWriter/GpuProgramBlobWriter.h"

namespace {

// A pass whose two programs come from blob entries 0 and 1.
const char* const kBlobShader =
    "Shader \"Blob\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles3 \" { GpuProgramIndex 0 } } "
    "Program \"fp\" { SubProgram \"gles3 \" { GpuProgramIndex 1 } } } } }";

std::vector<uint8_t> MakeBlob() {
  gpu_program_blob::Entry vertex;
  vertex.programType = 4;
  vertex.code = "#version 300 es\nvoid main() {}\n";
  vertex.groups.push_back({});
  // The fragment entry is a plain copy of the vertex entry. What ties them to the text is their
  // order in the container: index 0 is used by the vp program and index 1 by the fp program.
  gpu_program_blob::Entry fragment = vertex;
  return gpu_program_blob::WriteContainer(
      {gpu_program_blob::WriteEntry(vertex), gpu_program_blob::WriteEntry(fragment)});
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& raw) {
  // LZ4_compressBound gives the worst-case size, so the output cannot run out of room. The buffer
  // is cut to the size really written afterwards, since its length is passed on as the packed
  // size.
  std::vector<uint8_t> out(LZ4_compressBound(static_cast<int>(raw.size())));
  int n = LZ4_compress_default(reinterpret_cast<const char*>(raw.data()), reinterpret_cast<char*>(out.data()),
                               static_cast<int>(raw.size()), static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// Counts the variants in one program slot of the first pass of the first subshader. No loaded
// shader, no subshader or an empty slot counts as 0; a subshader that exists must have at least
// one pass.
size_t VariantCount(const Shader& shader, int slot) {
  const Glintform::LoadedShader* loaded = shader.GetLoadedShader();
  if (!loaded || loaded->subShaders.empty()) return 0;
  Glintform::Program* p = loaded->subShaders[0]->passes[0]->state.programs[slot];
  return p ? p->GetSubPrograms().size() : 0;
}

}  // namespace

TEST(ShaderAsset, TextThatYieldsNothingUsableFallsBackToTheDefault) {
  LogCapture log;
  Shader shader(kMemBaseObject, kCreateObjectDefault);
  // 33 is the length of the text without its terminator. An empty SubShader is a syntax error, but
  // the warning can still name the shader "Broken".
  EXPECT_FALSE(shader.SetScriptText("Shader \"Broken\" { SubShader { } }", 33));
  EXPECT_FALSE(shader.IsSupported());
  EXPECT_NE(log.Text().find("WARNING: Shader Unsupported: 'Broken' - Setting to default shader."), std::string::npos);
  EXPECT_NE(log.Text().find("Parse error: syntax error"), std::string::npos);
}

TEST(ShaderAsset, UsableTextParsesAndNamesTheShader) {
  Shader shader(kMemBaseObject, kCreateObjectDefault);
  std::string text =
      "Shader \"Good/One\" { SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { "
      "Tags { \"LightMode\" = \"shadowcaster\" } Program \"vp\" { SubProgram { \"v\" } } "
      "Program \"fp\" { SubProgram { \"f\" } } } } }";
  ASSERT_TRUE(shader.SetScriptText(text.data(), text.size()));
  EXPECT_STREQ(shader.GetName(), "Good/One");
  // The Queue tag of the subshader, "Transparent", ends up as the number 3000.
  EXPECT_EQ(shader.GetLoadedShader()->renderQueue, 3000);
  // Starts at -1 so that the 0 checked below must have been written by the call.
  int32_t index = -1;
  EXPECT_NE(shader.GetPassWithFallback(0, index), nullptr);
  EXPECT_EQ(index, 0);
}

TEST(ShaderAsset, CompressedBlobSurvivesReparseAndSave) {
  std::vector<uint8_t> raw = MakeBlob();
  std::vector<uint8_t> packed = Compress(raw);
  Shader shader(kMemBaseObject, kCreateObjectDefault);
  // The unpacked size travels beside the bytes because a raw LZ4 block does not record it.
  shader.SetCompressedProgramBlob(packed.data(), packed.size(), static_cast<uint32_t>(raw.size()));
  ASSERT_TRUE(shader.SetScriptText(kBlobShader, std::strlen(kBlobShader)));
  EXPECT_EQ(VariantCount(shader, 1), 1u);
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;
  EXPECT_FALSE(shader.GetSubProgramBlobEntry(0, begin, end));  // decompressed only while parsing

  // A re-parse still finds its programs.
  {
    LogCapture log;
    // The first parse left no unpacked data behind, so this one has to unpack the kept compressed
    // bytes again. If those had been dropped, the log would hold the message checked for next.
    ASSERT_TRUE(shader.SetScriptText(kBlobShader, std::strlen(kBlobShader)));
    EXPECT_EQ(log.Text().find("Failed to find expected binary shader data"), std::string::npos);
    EXPECT_EQ(VariantCount(shader, 2), 1u);
  }

  // Written and read back, the compressed programs and their size come along.
  SerializedByteBuffer buffer;
  ASSERT_TRUE(WriteObjectToBuffer(shader, buffer, 0));
  // The copy is given neither text nor blob by hand, so what is checked on it came from the read.
  Shader copy(kMemBaseObject, kCreateObjectDefault);
  ASSERT_TRUE(ReadObjectFromBuffer(copy, buffer, 0));
  EXPECT_EQ(copy.GetDecompressedBlobSize(), raw.size());
  ASSERT_EQ(copy.GetCompressedProgramBlob().size(), packed.size());
  EXPECT_TRUE(copy.IsBaked());
  EXPECT_EQ(std::string(copy.GetScriptText().c_str()), kBlobShader);
}

TEST(ShaderAsset, DamagedOrShortBlobIsIgnoredWithAWarning) {
  std::vector<uint8_t> raw = MakeBlob();
  std::vector<uint8_t> packed = Compress(raw);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    // Two ways to fail: bytes that are no valid block, given with the right size, and a valid
    // block with a declared size 64 bytes too large, so that unpacking yields less than promised.
    // Both must give the same warning.
    uint32_t size;
  } cases[] = {{"garbage", {0xFF, 0xFF, 0xFF, 0xFF, 0x01}, static_cast<uint32_t>(raw.size())},
               {"short", packed, static_cast<uint32_t>(raw.size() + 64)}};
  for (const Case& c : cases) {
    LogCapture log;
    Shader shader(kMemBaseObject, kCreateObjectDefault);
    shader.SetCompressedProgramBlob(c.bytes.data(), c.bytes.size(), c.size);
    // The result is left unchecked; what counts is the log. With the blob refused, the program
    // indices in the text find no data, which gives the second message.
    shader.SetScriptText(kBlobShader, std::strlen(kBlobShader));
    EXPECT_NE(log.Text().find("compiled program data could not be decompressed"), std::string::npos) << c.what;
    EXPECT_NE(log.Text().find("Failed to find expected binary shader data in 'Blob'."), std::string::npos) << c.what;
  }
}

TEST(ShaderAsset, TheTextIsTheTextAssetPartAndLeadsTheSerializedFields) {
  EXPECT_TRUE(IsDerivedFrom(Shader::kClassID, 49));
  Shader shader(kMemBaseObject, kCreateObjectDefault);
  const std::string text =
      "Shader \"Text/Part\" { SubShader { Pass { Program \"vp\" { SubProgram { \"v\" } } "
      "Program \"fp\" { SubProgram { \"f\" } } } } }";
  // The cast picks the text asset's own setter, which takes a string object and no length. The
  // shader must still be rebuilt when it is reached this way.
  static_cast<TextAsset&>(shader).SetScriptText(CoreString(text.c_str()));
  EXPECT_TRUE(shader.IsSupported()) << "replacing the text through the text asset builds it";
  EXPECT_STREQ(shader.GetScriptClassName(), "Text/Part");
  TypeTree tree;
  BuildTypeTreeForObject(shader, tree, 0);
  std::vector<std::string> fields;
  // Walks the top level only, so fields nested inside these are not listed. The vectors are
  // compared in order, which pins the layout: m_Name and m_Script come before the blob and
  // dependency fields.
  for (TypeTreeIterator field = tree.Root().FirstChild(); field; field = field.NextSibling())
    fields.push_back(field.GetName());
  EXPECT_EQ(fields, (std::vector<std::string>{"m_Name", "m_Script", "m_PathName", "decompressedSize",
                                              "m_SubProgramBlob", "m_Dependencies", "m_ShaderIsBaked"}));
}

TEST(ShaderAsset, PendingChangesSwitchOrKeepBetweenRenders) {
  const std::string text =
      "Shader \"Pending\" { SubShader { Pass { Program \"vp\" { SubProgram { \"v\" } } "
      "Program \"fp\" { SubProgram { \"f\" } } } } }";
  // Found by instance id, as the pending lists hold them.
  auto make = [] { return static_cast<Shader*>(CreateObjectFromClassID(48, 0, kMemBaseObject, kCreateObjectDefault)); };
  Shader& both = *make();
  Shader& revalidated = *make();
  ASSERT_TRUE(both.SetScriptText(text.data(), text.size()));
  ASSERT_TRUE(revalidated.SetScriptText(text.data(), text.size()));
  Shader::QueueRevalidate(&both);
  Shader::QueueSwitchToDefault(&both);
  Shader::QueueRevalidate(&revalidated);
  Shader::QueueRevalidate(nullptr);  // queued as id 0, skipped
  // A null shader takes a place in the list as id 0, and the ids stand in the order they were
  // queued. Skipping happens only when the list is processed.
  EXPECT_EQ(Shader::GetPendingRevalidations(),
            (std::vector<int32_t>{both.GetInstanceID(), revalidated.GetInstanceID(), 0}));
  Shader::ProcessPendingShaderChanges();
  // Being on both lists ends in the switch, even though the revalidation was queued first and the
  // text is valid. The pointers are compared, so the shader must use the default's loaded data
  // itself, not a copy.
  EXPECT_EQ(both.GetLoadedShader(), Shader::GetDefaultLoadedShader()) << "queued on both lists";
  EXPECT_FALSE(both.IsSupported());
  EXPECT_TRUE(revalidated.IsSupported()) << "its subshader still validates";
  EXPECT_TRUE(Shader::GetPendingRevalidations().empty());
  EXPECT_TRUE(Shader::GetPendingSwitchesToDefault().empty());
  DestroyObject(&both);
  DestroyObject(&revalidated);
}
