// The kept fuzz corpora replayed through the text fuzz entries: stored fonts opening their
// faces and packing characters, markup texts, layouts and stored GUITexts, each input's answers
// sound as its entry says; the seeds' minimal face is a working font.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/Runtime/Text/Fuzz/TextFuzzEntries.h"
#include "tests/Runtime/Text/TextTestSupport.h"
#include "tests/TestSupport/FuzzCorpusReplay.h"

namespace {
class TextFuzzCorpus : public text_test::TextWorldTest {};
}  // namespace

TEST_F(TextFuzzCorpus, StoredFontsAreHandledWithoutHarm) {
  ReplayFuzzCorpus(std::string(VELTO_TEXT_FUZZ_DIR) + "/font_corpus",
                   [](const uint8_t* data, size_t size) { return text_fuzz::FuzzFontRead(data, size); });
}

TEST_F(TextFuzzCorpus, MarkupTextsAreHandledWithoutHarm) {
  ReplayFuzzCorpus(std::string(VELTO_TEXT_FUZZ_DIR) + "/richtext_corpus",
                   [](const uint8_t* data, size_t size) { return text_fuzz::FuzzRichText(data, size); });
}

TEST_F(TextFuzzCorpus, LayoutsAreHandledWithoutHarm) {
  ReplayFuzzCorpus(std::string(VELTO_TEXT_FUZZ_DIR) + "/layout_corpus",
                   [](const uint8_t* data, size_t size) { return text_fuzz::FuzzLayout(data, size); });
}

TEST_F(TextFuzzCorpus, StoredGUITextsAreHandledWithoutHarm) {
  ReplayFuzzCorpus(std::string(VELTO_TEXT_FUZZ_DIR) + "/guitext_corpus",
                   [](const uint8_t* data, size_t size) { return text_fuzz::FuzzGUITextRead(data, size); });
}

TEST_F(TextFuzzCorpus, TheSeedFaceIsAWorkingFont) {
  // The first seed written by make_seeds.py: the whole minimal face, dynamic, size 16.
  bool found = false;
  for (const auto& file : std::filesystem::directory_iterator(std::string(VELTO_TEXT_FUZZ_DIR) + "/font_corpus")) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto* font = MakeObject<TextRenderingPrivate::Font>();
    SerializedByteBuffer buffer(kMemTempAlloc);
    buffer.assign(bytes.begin(), bytes.end());
    MemoryCacheReader reader(buffer);
    BinaryReadTransfer transfer(0);
    transfer.GetCache().Init(&reader, 0, buffer.size());
    font->TransferRead(transfer);
    transfer.GetCache().End();
    if (!font->IsDynamic() || font->m_FontSize != 16 || font->m_FontRenderingMode != 0 || font->m_FontData.size() < 400)
      continue;
    font->m_Texture = MakeObject<Texture2D>();
    font->OnLoadComplete(1);
    if (font->m_FontNames.empty() || font->m_FontNames.front() != "Velto Test") continue;
    found = true;
    EXPECT_NEAR(font->m_Ascent, 12.8f, 1e-4);  // 800 of 1000 units at 16 pixels
    const uint16_t a = 'A';
    ASSERT_TRUE(TextRenderingPrivate::RequestCharactersInTexture(*font, &a, 1, 0, 0, nullptr, 0, 1.0f));
    EXPECT_FLOAT_EQ(font->GetCharacterAdvance('A', 0, 0), 10.0f);  // 650 units
  }
  EXPECT_TRUE(found);
}
