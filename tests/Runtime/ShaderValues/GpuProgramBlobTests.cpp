/*
 * Writes compiled GPU-program entries with the blob writer, parses them with the runtime reader
 * and compares the fields. FullEntry supplies the common input, and Parsed owns the description
 * that comes back, with a null d meaning that the parse failed. The failure tests shorten or alter
 * good bytes and expect the whole entry to be refused. Containers hold several entries found by
 * index, and the last test checks that a text description gives the same bytes as an Entry built
 * in code.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/ShaderValues/GpuProgramBlob.h"
#include "Runtime/ShaderValues/GpuProgramDescription.h"
#include "Runtime/ShaderValues/ShaderKeywords.h"
#include "tools/GpuProgramBlobWriter/GpuProgramBlobWriter.h"

namespace blob = gpu_program_blob;

namespace {

// An entry with something in every field.
blob::Entry FullEntry() {
  blob::Entry e;
  e.programType = 4;
  e.keywords = {"SPOT", "FOG_EXP"};
  e.code = "#version 300 es\nvoid main() {}\n";
  e.sourceMask = 0x80;
  // Pairs are source, then target; a target of -1 leaves the source without one. Bit 7 of
  // sourceMask has no pair here, so it reaches the parsed mask only if the two are merged.
  e.bindings = {{0, 0}, {2, 1}, {3, -1}};
  e.groups = {{"$Globals", 48, {{"_Color", 0, 1, 4, false, 5}, {"_Proj", 0, 4, 4, true, 6}}},
              {"PerDraw", 128, {{"_World", 0, 4, 4, true, 0}, {"_Fade", 3, 1, 1, false, 64}}}};
  // The number after the name is the kind: 0 texture, 1 constant buffer binding, 2 buffer. Kind 3
  // is unknown to the reader and stands before _Lights, so skipping it by the wrong length would
  // spoil that record.
  e.resources = {{"_MainTex", 0, 0, blob::TextureExtra(2, -1)},
                 {"_Cube", 0, 1, blob::TextureExtra(4, 3)},
                 {"PerDraw", 1, 2, 0},
                 {"_Unknown", 3, 9, 9},
                 {"_Lights", 2, 4, 0}};
  return e;
}

// Destroys the description at the end of the scope, even when an ASSERT leaves the test early.
// Some callers pass a temporary vector and use d after it is gone, so the description must not
// depend on the input bytes.
struct Parsed {
  GpuProgramDescription* d;
  explicit Parsed(const std::vector<uint8_t>& bytes)
      : d(ParseGpuProgramBlob(bytes.data(), bytes.data() + bytes.size())) {}
  ~Parsed() { DestroyGpuProgramDescription(d); }
};

}  // namespace

TEST(GpuProgramBlob, WrittenEntryReadsBackEveryField) {
  const std::vector<uint8_t> bytes = blob::WriteEntry(FullEntry());
  EXPECT_EQ(bytes.size() % 4, 0u);
  EXPECT_EQ(GetGpuProgramBlobType(bytes.data(), bytes.data() + bytes.size()), 4);
  Parsed parsed(bytes);
  ASSERT_NE(parsed.d, nullptr);
  const GpuProgramDescription& d = *parsed.d;
  EXPECT_EQ(d.programType, 4);
  EXPECT_EQ(d.gpuProgramIndex, -1);
  EXPECT_EQ(std::string(d.code.begin(), d.code.end()), FullEntry().code);
  ShaderKeywordSet keywords;
  keywords.Enable(0);
  keywords.Enable(21);
  EXPECT_EQ(d.keywords, keywords);
  // targets is indexed by target and holds the source: the pair {2, 1} gives targets[1] = 2. The
  // pair {3, -1} fills no slot, so targetMask has just bits 0 and 1.
  EXPECT_EQ(d.bindings.targets[0], 0);
  EXPECT_EQ(d.bindings.targets[1], 2);
  EXPECT_EQ(d.bindings.targets[2], -1);
  EXPECT_EQ(d.bindings.targetMask, 0x3u);
  EXPECT_EQ(d.bindings.sourceMask, 0x8Du);  // 0, 2, 3 bound; 7 from the mask

  // Group 0 is the description's own lists; its name and size add no constant buffer.
  ASSERT_EQ(d.values.size(), 1u);
  EXPECT_STREQ(d.values[0].name.c_str(), "_Color");
  EXPECT_EQ(d.values[0].index, 5);
  EXPECT_EQ(d.values[0].count, 4);
  ASSERT_EQ(d.matrices.size(), 1u);
  EXPECT_EQ(d.matrices[0].count, 4);
  ASSERT_EQ(d.constantBuffers.size(), 1u);
  const GpuProgramConstantBuffer& cb = d.constantBuffers[0];
  EXPECT_STREQ(cb.name.c_str(), "PerDraw");
  EXPECT_EQ(cb.size, 128);
  ASSERT_EQ(cb.matrices.size(), 1u);
  ASSERT_EQ(cb.values.size(), 1u);
  EXPECT_EQ(cb.values[0].type, 3);
  EXPECT_EQ(cb.values[0].index, 64);

  ASSERT_EQ(d.textures.size(), 2u);
  EXPECT_EQ(d.textures[0].dimension, 2);
  EXPECT_EQ(d.textures[0].samplerIndex, -1);
  EXPECT_EQ(d.textures[1].dimension, 4);
  EXPECT_EQ(d.textures[1].samplerIndex, 3);
  ASSERT_EQ(d.constantBufferBindings.size(), 1u);
  EXPECT_EQ(d.constantBufferBindings[0].bindIndex, 2);
  // The unknown kind was consumed; the buffer after it still read.
  ASSERT_EQ(d.buffers.size(), 1u);
  EXPECT_STREQ(d.buffers[0].name.c_str(), "_Lights");
  EXPECT_EQ(d.buffers[0].index, 4);
}

TEST(GpuProgramBlob, TextureExtraWordsSplitIntoDimensionAndSampler) {
  // The low byte is the dimension and the upper 24 bits are the sampler, read as signed:
  // 0xFFFFFF02 gives 2 and -1, 0x304 gives 4 and 3.
  const struct {
    uint32_t extra;
    int32_t dimension, sampler;
  } cases[] = {{0xFFFFFF02u, 2, -1}, {0x00000304u, 4, 3}, {0x00000003u, 3, 0}};
  for (const auto& c : cases) {
    blob::Entry e;
    e.resources = {{"_T", 0, 1, c.extra}};
    Parsed parsed(blob::WriteEntry(e));
    ASSERT_NE(parsed.d, nullptr);
    ASSERT_EQ(parsed.d->textures.size(), 1u);
    EXPECT_EQ(parsed.d->textures[0].dimension, c.dimension) << std::hex << c.extra;
    EXPECT_EQ(parsed.d->textures[0].samplerIndex, c.sampler) << std::hex << c.extra;
  }
}

TEST(GpuProgramBlob, ShortOrForeignEntriesHaveNoTypeAndFail) {
  const std::vector<uint8_t> full = blob::WriteEntry(FullEntry());
  // These sizes leave fewer than two whole 32-bit words, and the type then reads as 0, the same
  // answer as for a changed first byte below.
  for (size_t size : {0, 3, 4, 7}) {
    std::vector<uint8_t> bytes(full.begin(), full.begin() + size);
    EXPECT_EQ(GetGpuProgramBlobType(bytes.data(), bytes.data() + bytes.size()), 0) << size;
    Parsed parsed(bytes);
    EXPECT_EQ(parsed.d, nullptr) << size;
  }
  std::vector<uint8_t> foreign = full;
  foreign[0] ^= 1;
  EXPECT_EQ(GetGpuProgramBlobType(foreign.data(), foreign.data() + foreign.size()), 0);
  EXPECT_EQ(Parsed(foreign).d, nullptr);
}

TEST(GpuProgramBlob, EveryTruncatedPrefixFails) {
  const std::vector<uint8_t> full = blob::WriteEntry(FullEntry());
  // Stops one byte short of the full entry, so even the last byte is shown to be required.
  for (size_t size = 0; size < full.size(); ++size) {
    // A copy of exactly the prefix, so any read beyond it would leave the allocation.
    std::vector<uint8_t> prefix(full.begin(), full.begin() + size);
    Parsed parsed(prefix);
    EXPECT_EQ(parsed.d, nullptr) << size;
  }
  EXPECT_NE(Parsed(full).d, nullptr);
}

TEST(GpuProgramBlob, BindingsOutsideTheChannelTablesFailTheEntry) {
  // Tries both sides of each limit: targets run from -1 to 27 and sources from 0 to 31, so targets
  // 28 and -2 and sources 32 and -1 refuse the entry.
  const struct {
    int32_t source, target;
    bool ok;
  } cases[] = {{0, 27, true}, {31, -1, true}, {0, 28, false}, {0, -2, false}, {32, 0, false}, {-1, 0, false}};
  for (const auto& c : cases) {
    blob::Entry e;
    e.bindings = {{c.source, c.target}};
    Parsed parsed(blob::WriteEntry(e));
    EXPECT_EQ(parsed.d != nullptr, c.ok) << c.source << " " << c.target;
    if (parsed.d && c.target == -1) {
      EXPECT_EQ(parsed.d->bindings.targetMask, 0u);
      // The shift needs an unsigned 1, because source 31 lands in the top bit.
      EXPECT_EQ(parsed.d->bindings.sourceMask, 1u << c.source);
    }
  }
}

TEST(GpuProgramBlob, StringsAndCodeAdvanceByTheirPaddedLength) {
  std::vector<uint8_t> bytes = blob::WriteEntry(blob::Entry{});
  // A string of length 5: 4 + 8 bytes.
  std::vector<uint8_t> text = {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0xAB};
  GpuProgramBlobReader reader(text.data(), text.data() + text.size());
  CoreString value;
  ASSERT_TRUE(reader.ReadString(value));
  EXPECT_STREQ(value.c_str(), "hello");
  EXPECT_EQ(reader.GetPosition(), text.data() + 12);
  GpuProgramBlobReader code(text.data(), text.data() + text.size());
  dynamic_array<uint8_t> bytesRead(kMemTempAlloc);
  ASSERT_TRUE(code.ReadBytes(bytesRead));
  EXPECT_EQ(bytesRead.size(), 5u);
  EXPECT_EQ(code.GetPosition(), text.data() + 12);
  // The padding must be there too.
  GpuProgramBlobReader cut(text.data(), text.data() + 11);
  EXPECT_FALSE(cut.ReadString(value));
  // A failed read leaves the cursor at the length word, not after it.
  EXPECT_EQ(cut.GetPosition(), text.data());
  // A huge length never wraps the cursor.
  std::vector<uint8_t> huge = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4};
  // Rounding 0xFFFFFFFF up to a multiple of 4 in 32 bits would give 0, which would seem to fit in
  // the four bytes left.
  GpuProgramBlobReader wide(huge.data(), huge.data() + huge.size());
  EXPECT_FALSE(wide.ReadString(value));
  EXPECT_NE(Parsed(bytes).d, nullptr);  // an entry with every count 0
}

TEST(GpuProgramBlob, ContainerEntriesAreFoundByIndexAndCheckedAgainstTheBlob) {
  blob::Entry second = FullEntry();
  second.programType = 7;
  std::vector<uint8_t> container = blob::WriteContainer({blob::WriteEntry(FullEntry()), blob::WriteEntry(second)});
  const uint8_t *begin = nullptr, *end = nullptr;
  ASSERT_TRUE(GetGpuProgramBlobEntry(container.data(), container.size(), 1, begin, end));
  EXPECT_EQ(GetGpuProgramBlobType(begin, end), 7);
  EXPECT_EQ((begin - container.data()) % 4, 0);
  EXPECT_FALSE(GetGpuProgramBlobEntry(container.data(), container.size(), 2, begin, end));
  EXPECT_FALSE(GetGpuProgramBlobEntry(container.data(), 0, 0, begin, end));
  // An entry whose size runs past the blob counts as absent.
  std::vector<uint8_t> damaged = container;
  damaged[8] = 0xFF;
  damaged[9] = 0xFF;
  EXPECT_FALSE(GetGpuProgramBlobEntry(damaged.data(), damaged.size(), 0, begin, end));
  // A count larger than the table the blob holds.
  std::vector<uint8_t> countOnly = {0x10, 0, 0, 0};
  // The count says 16, so index 3 is below it, yet the blob ends right after the count and has no
  // table row to read.
  EXPECT_FALSE(GetGpuProgramBlobEntry(countOnly.data(), countOnly.size(), 3, begin, end));
}

TEST(GpuProgramBlobWriter, DescriptionsWriteTheSameEntries) {
  // The doubled backslash leaves \n as two characters, which the parser turns into a line break
  // within the code; a real line break ends the statement. Each param line joins the group named
  // last.
  const char* text =
      "# one entry\n"
      "entry\n"
      "type 4\n"
      "keyword SPOT FOG_EXP\n"
      "code #version 300 es\\nvoid main() {}\\n\n"
      "sources 0x80\n"
      "bind 0 0\nbind 2 1\nbind 3 -1\n"
      "group $Globals 48\n"
      "param _Color 0 1 4 0 5\nparam _Proj 0 4 4 1 6\n"
      "group PerDraw 128\n"
      "param _World 0 4 4 1 0\nparam _Fade 3 1 1 0 64\n"
      "texture _MainTex 0 2 -1\ntexture _Cube 1 4 3\ncbuffer PerDraw 2\nresource _Unknown 3 9 9\nbuffer _Lights 4\n"
      "end\n";
  std::vector<blob::Entry> entries;
  std::string error;
  ASSERT_TRUE(blob::ParseDescription(text, entries, error)) << error;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(blob::WriteEntry(entries[0]), blob::WriteEntry(FullEntry()));

  const struct {
    const char* text;
    const char* error;
  } bad[] = {{"type 4\n", "line 1: 'type' outside an entry"},
             {"entry\nparam a 0 1 1 0 0\nend\n", "line 2: 'param' before any group"},
             {"entry\nbind x 1\nend\n", "line 2: expected: bind <source> <target>"},
             {"entry\nfrobnicate\nend\n", "line 2: unknown keyword 'frobnicate'"},
             {"entry\ntype 4\n", "line 2: entry without 'end'"}};
  for (const auto& b : bad) {
    // The same error string serves every pass and is compared whole, so a failure must replace the
    // earlier message and not append to it.
    EXPECT_FALSE(blob::ParseDescription(b.text, entries, error)) << b.text;
    EXPECT_EQ(error, b.error);
  }
}
