// Bitmap-font layout and the text mesh over a fixed-width test font (every glyph one unit wide
// and tall, texel size 1): glyph slots and their cap, inline colour and gradient commands,
// anchors and centred snapping, line breaks, kerning through its pair index, and the text
// mesh's dirty flags, dispatcher queueing, word wrapping and pixel fit.
#include <string>

#include "Game/Toolkits/Sprites/PlivTextMesh.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Mesh.h"
#include "tests/Game/Toolkits/Sprites/SpriteToolkitTestSupport.h"

namespace sprite_toolkit_tests {
namespace {
using Pliv::Len;
using Pliv::PlivTextGeometry;

// The cases work on two levels. Lay calls the layout functions directly and returns raw buffers,
// while NewTextMesh goes through the component with its dirty flags and queue.
class TextMeshes : public SpriteToolkitTest {
 protected:
  static Pliv::PlivTextMeshSettings* NewSettings(Pliv::PlivFontData* font, int32_t maxGlyphs = 16) {
    auto* settings = RuntimeApi::New<Pliv::PlivTextMeshSettings>();
    settings->font = font;
    settings->maxGlyphs = maxGlyphs;
    return settings;
  }
  /// The layout of `text` into fresh buffers of the settings' slots.
  struct Layout {
    // The arrays cover all the glyph slots, so they may be longer than the text needs; drawn tells
    // how many glyphs were really written. Glyph i starts at vertex 4i, with its corners in the
    // order upper left, upper right, lower left, lower right.
    ManagedArrayOf<VE::Vector3>* positions;
    ManagedArrayOf<VE::Vector2>* uvs;
    ManagedArrayOf<VE::Vector2>* gradient;
    ManagedArrayOf<VE::Color32>* colors;
    int32_t drawn;
  };
  static Layout Lay(Pliv::PlivTextMeshSettings* settings, Pliv::PlivFontData* font, const char* text) {
    // The order matters: the parameters come first, the buffer sizes are taken from them, and the
    // glyphs are written into arrays of exactly those sizes.
    Pliv::PlivTextGeometryParams* p = PlivTextGeometry::Prepare(settings, font, S(text));
    int32_t vertices = 0, indices = 0;
    PlivTextGeometry::QueryBufferSizes(p, vertices, indices);
    Layout out{ManagedArrayOf<VE::Vector3>::New(vertices), ManagedArrayOf<VE::Vector2>::New(vertices),
               ManagedArrayOf<VE::Vector2>::New(vertices), ManagedArrayOf<VE::Color32>::New(vertices), 0};
    out.drawn = PlivTextGeometry::WriteGlyphs(out.positions, out.uvs, out.gradient, out.colors, 0, p);
    return out;
  }
  static bool Same(VE::Color32 c, int r, int g, int b, int a) { return c.r == r && c.g == g && c.b == b && c.a == a; }
  Pliv::PlivTextMesh* NewTextMesh(Pliv::PlivFontData* font, const char* text) {
    auto* object = RuntimeApi::New<VE::GameObject>(S("Text"));
    auto* mesh = object->AddComponentGeneric<Pliv::PlivTextMesh>();
    mesh->set_Font(font);
    mesh->set_Text(S(text));
    // The setters just mark the mesh as changed and queue it. Flushing here applies the changes at
    // once, so a case starts with a built mesh and an empty queue.
    Pliv::PlivTextMesh::FlushPending();
    return mesh;
  }
};

TEST_F(TextMeshes, GlyphSlotsCommandsAndCarets) {
  Pliv::PlivFontData* font = NewFont();
  // Four slots make 16 vertices, whatever the length of the text.
  Pliv::PlivTextMeshSettings* settings = NewSettings(font, 4);
  EXPECT_EQ(Lay(settings, font, "abcdefg").drawn, 4) << "capped at the slots";
  EXPECT_EQ(Lay(settings, font, "ab\ncd").drawn, 4) << "line breaks are no glyphs";
  // Carets are read as commands from here on; without this setting they are ordinary characters.
  settings->inlineStyles = true;
  // A doubled caret stands for one literal caret, so the four characters give the three glyphs A,
  // ^ and B.
  const Layout carets = Lay(settings, font, "A^^B");
  EXPECT_EQ(carets.drawn, 3);
  // The test font stores a character's code as its texture x, so the coordinate at vertex 4
  // identifies the second glyph.
  EXPECT_FLOAT_EQ((*carets.uvs)[4].x, float(u'^')) << "the middle glyph is the caret";
  // Degenerate slots past the last glyph.
  EXPECT_FLOAT_EQ((*carets.positions)[12].x, 0);

  // Vertex 0 is checked against the top colour and vertex 3 against the bottom one. In the short
  // forms a hex digit fills a channel by repetition, so F is 255; the long form takes two digits,
  // so 80 is 128. The form with g reads two short colours, top and then bottom. Wrong digits and a
  // command cut off by the end of the text both give opaque magenta.
  const struct {
    const char* text;
    int top[4];
    int bottom[4];
  } colours[] = {{"^cF00Fab", {255, 0, 0, 255}, {255, 0, 0, 255}},
                 {"^gF00F00FFab", {255, 0, 0, 255}, {0, 0, 255, 255}},
                 {"^CFF000080ab", {255, 0, 0, 128}, {255, 0, 0, 128}},
                 {"^cZZZZab", {255, 0, 255, 255}, {255, 0, 255, 255}},
                 {"^cF0", {255, 0, 255, 255}, {255, 0, 255, 255}}};
  for (const auto& c : colours) {
    const Layout l = Lay(settings, font, c.text);
    EXPECT_TRUE(Same((*l.colors)[0], c.top[0], c.top[1], c.top[2], c.top[3])) << c.text;
    EXPECT_TRUE(Same((*l.colors)[3], c.bottom[0], c.bottom[1], c.bottom[2], c.bottom[3])) << c.text;
  }
  EXPECT_EQ(Lay(settings, font, "^cF00Fab").drawn, 2) << "the command draws nothing";

  // The command picks slot 2 of 4, and the gradient coordinate is the slot divided by the count: 2
  // / 4 = 0.5.
  font->hasGradientTexture = true;
  font->gradientSlots = 4;
  const Layout gradient = Lay(settings, font, "^2a");
  EXPECT_EQ(gradient.drawn, 1);
  EXPECT_FLOAT_EQ((*gradient.gradient)[0].x, 0.5f);
  // Gradients are switched off again because the layouts below reuse this font.
  font->hasGradientTexture = false;

  // A trailing caret is measured but not drawn.
  Pliv::PlivTextGeometryParams* p = PlivTextGeometry::Prepare(settings, font, S("ab^"));
  // The measured width counts three advances of 1, although two glyphs are drawn, so the width can
  // exceed what is visible.
  EXPECT_FLOAT_EQ(PlivTextGeometry::MeasureText(S("ab^"), p).x, 3);
  EXPECT_EQ(Lay(settings, font, "ab^").drawn, 2);

  // Rotated glyphs swap the coordinates of vertices 0 and 3 only.
  (*font->glyphs)[u'r']->rotated = true;
  const Layout rotated = Lay(settings, font, "r");
  // Unrotated, vertex 0 would have the code itself and vertices 1 and 3 the code plus one. After
  // the swap 0 and 3 have changed places and 1 is as before.
  EXPECT_FLOAT_EQ((*rotated.uvs)[0].x, float(u'r') + 1);
  EXPECT_FLOAT_EQ((*rotated.uvs)[1].x, float(u'r') + 1);
  EXPECT_FLOAT_EQ((*rotated.uvs)[3].x, float(u'r'));
}

TEST_F(TextMeshes, AnchorsLinesAndTheFontsMissingLineBreak) {
  Pliv::PlivFontData* font = NewFont();
  Pliv::PlivTextMeshSettings* settings = NewSettings(font);
  settings->anchor = 1;  // upper centre, snapped down to whole texels
  // Half of the width 5 is 2.5, and -2.5 rounded down to a whole texel is -3. Rounding towards
  // zero would give -2.
  EXPECT_FLOAT_EQ((*Lay(settings, font, "abcde").positions)[0].x, -3);
  settings->anchor = 6;  // lower left: the first line one step above the origin
  // The line break takes no glyph slot, so the second line starts with glyph 2, and vertex 10 is
  // that glyph's lower left corner.
  const Layout lower = Lay(settings, font, "ab\ncd");
  EXPECT_FLOAT_EQ((*lower.positions)[2].y, 1) << "first line's baseline";
  EXPECT_FLOAT_EQ((*lower.positions)[10].y, 0) << "second line's baseline";
  settings->anchor = 2;
  const Layout right = Lay(settings, font, "abc\nd");
  // The first line is three units wide and starts at -3. The second holds one glyph, number 3,
  // which starts at -1; aligning the block as a whole would put it at -3 as well.
  EXPECT_FLOAT_EQ((*right.positions)[0].x, -3);
  EXPECT_FLOAT_EQ((*right.positions)[12].x, -1) << "each line aligned on its own";

  // Measuring and placing both break lines at the character, glyph or not.
  Pliv::PlivFontData* plain = NewFont(128, false);
  // In this font code 10 shares the glyph of code 0, as a character without a glyph of its own
  // does. The break must still be recognised by its code, or the text would run on as one line.
  settings->font = plain;
  settings->anchor = 0;
  const Layout broken = Lay(settings, plain, "ab\ncd");
  EXPECT_EQ(broken.drawn, 4);
  EXPECT_FLOAT_EQ((*broken.positions)[8].x, 0) << "the third glyph starts the second line";
  // From the upper left anchor the glyphs hang below the origin: the first baseline is at -1 and
  // the second, one line advance lower, at -2.
  EXPECT_FLOAT_EQ((*broken.positions)[10].y, -2);
}

TEST_F(TextMeshes, KerningFindsTheFirstMatchingPairThroughItsIndex) {
  Pliv::PlivFontData* font = NewFont();
  // The pair A, V appears twice with different offsets, so the result tells which of the two was
  // found. V, A is a pair of its own, since the order of the characters counts.
  const struct {
    int first, second;
    float offset;
  } pairs[] = {{'A', 'V', -0.25f}, {'A', 'V', -0.75f}, {'V', 'A', -0.5f}, {'T', 'o', 0.125f}};
  font->kerningPairs = ManagedArrayOf<Pliv::PlivKerningPair*>::New(4);
  for (int32_t i = 0; i < 4; ++i) {
    auto* pair = RuntimeApi::New<Pliv::PlivKerningPair>();
    pair->firstCode = pairs[i].first;
    pair->secondCode = pairs[i].second;
    pair->offset = pairs[i].offset;
    (*font->kerningPairs)[size_t(i)] = pair;
  }
  // The index is compared with a plain scan of the table over 25 combinations, including many that
  // have no pair and the code 0, so that a wrong hit shows up as well as a missed one.
  for (int first : {int('A'), int('V'), int('T'), int('o'), 0})
    for (int second : {int('A'), int('V'), int('T'), int('o'), 0})
      EXPECT_EQ(font->KerningOffset(first, second), font->KerningOffsetByScan(first, second))
          << char(first) << char(second);
  EXPECT_FLOAT_EQ(font->KerningOffset('A', 'V'), -0.25f) << "the first of two equal pairs";
  Pliv::PlivTextMeshSettings* settings = NewSettings(font);
  settings->applyKerning = true;
  Pliv::PlivTextGeometryParams* p = PlivTextGeometry::Prepare(settings, font, S("AVA"));
  // Three advances of 1, less 0.25 for A, V and 0.5 for V, A, leave 2.25.
  EXPECT_FLOAT_EQ(PlivTextGeometry::MeasureText(S("AVA"), p).x, 3 - 0.25f - 0.5f);
  // A replaced table is indexed again.
  font->kerningPairs = ManagedArrayOf<Pliv::PlivKerningPair*>::New(1);
  (*font->kerningPairs)[0] = RuntimeApi::New<Pliv::PlivKerningPair>();
  (*font->kerningPairs)[0]->firstCode = 'A';
  (*font->kerningPairs)[0]->secondCode = 'V';
  (*font->kerningPairs)[0]->offset = 1;
  // The lookups above have already built an index for the old table. Getting 1 here means the
  // lookup noticed the new array and did not answer -0.25 from the stale index.
  EXPECT_FLOAT_EQ(font->KerningOffset('A', 'V'), 1);
}

TEST_F(TextMeshes, ChangesQueueOnceAndApplyWhatTheyMarked) {
  Pliv::PlivFontData* font = NewFont();
  Pliv::PlivTextMesh* text = NewTextMesh(font, "abcdef");
  ASSERT_TRUE(Present(text->mesh));
  // The size comes from the slots: 16 x 4 = 64 vertices for a text of six characters.
  EXPECT_EQ(text->mesh->get_vertexCount(), 64) << "16 slots";
  EXPECT_EQ(int32_t(text->dirtyFlags), 0);
  Pliv::PlivUpdateDispatcher* dispatcher = Pliv::PlivUpdateDispatcher::get_Instance();
  text->set_LetterSpacing(0);
  EXPECT_EQ(dispatcher->pending->get_Count(), 0) << "an unchanged spacing marks nothing";
  text->set_Text(text->get_Text());
  text->set_TopColor(VE::Color{1, 0, 0, 1});
  EXPECT_EQ(dispatcher->pending->get_Count(), 1) << "queued once for both changes";
  // Two separate flag bits are set while the queue holds a single entry, so one flush can apply
  // both changes.
  EXPECT_EQ(int32_t(text->dirtyFlags), 3);
  Pliv::PlivTextMesh::FlushPending();
  EXPECT_TRUE(Same((*text->tintedColors)[0], 255, 0, 0, 255));

  // The slot count changes the size of the buffers, so this flush has to replace the arrays and
  // not just refill them: 3 x 4 = 12.
  text->set_MaxGlyphs(3);
  Pliv::PlivTextMesh::FlushPending();
  EXPECT_EQ(text->mesh->get_vertexCount(), 12);
  // The first count is of the glyphs in the text, the second is of those that fit into the slots.
  EXPECT_EQ(text->CountGlyphs(), 6);
  EXPECT_EQ(text->CountVisibleGlyphs(), 3);

  font->gradientSlots = 4;
  // An index past the end wraps around: 5 modulo 4 is 1. Clamping would give 3.
  text->set_GradientIndex(5);
  EXPECT_EQ(text->get_GradientIndex(), 1);

  // No camera at all: a scale of one with the signs kept.
  text->set_Scale(VE::Vector3{2, -3, 1});
  text->FitToPixels();
  // The sizes 2 and 3 are replaced by one, but the negative y is kept, so a text that was flipped
  // stays flipped.
  EXPECT_FLOAT_EQ(text->get_Scale().y, -1);
  EXPECT_FLOAT_EQ(text->get_Scale().x, 1);
}

TEST_F(TextMeshes, InlineColoursAreTintedInTheSameApply) {
  Pliv::PlivFontData* font = NewFont();
  Pliv::PlivTextMesh* text = NewTextMesh(font, "ab");
  text->set_InlineStyles(true);
  // White leaves the command's colour unchanged when it is multiplied in, so the green expected
  // below comes from the text alone.
  text->set_TopColor(VE::Color{1, 1, 1, 1});
  Pliv::PlivTextMesh::FlushPending();
  // Just the text changes between the two flushes. Its colours still have to pass through the tint
  // in that same flush, otherwise the mesh would keep those of the previous text.
  text->set_Text(S("^c0F0Fab"));
  Pliv::PlivTextMesh::FlushPending();
  EXPECT_TRUE(Same((*text->tintedColors)[0], 0, 255, 0, 255)) << "the command's colour reached the mesh";
  // A channel-packed font ignores the tint.
  font->channelPacked = true;
  // A black tint would turn the green channel to 0 if it were applied, so the unchanged 255 shows
  // that it is skipped.
  text->set_TopColor(VE::Color{0, 0, 0, 1});
  Pliv::PlivTextMesh::FlushPending();
  EXPECT_TRUE(Same((*text->tintedColors)[0], 0, 255, 0, 255));
}

TEST_F(TextMeshes, WrappingBreaksAfterSpacesOrInsideLongWords) {
  Pliv::PlivFontData* font = NewFont();
  Pliv::PlivTextMesh* text = NewTextMesh(font, "aaa bbbbbb");
  text->set_WrapEnabled(true);
  text->set_WrapWidth(5);
  Pliv::PlivTextMesh::FlushPending();
  // The first word and its space take four units, and the next word does not fit into the
  // remaining one, so the line breaks after the space. That word is six units wide, more than a
  // whole line, so it is cut after five characters.
  EXPECT_EQ(Text(text->get_WrappedText()), "aaa \nbbbbb\nb");
  text->set_InlineStyles(true);
  // The visible glyphs are a, a, ^ and a, four units in a width of 5, so no break is put in.
  // Counting the command's characters would exceed the width.
  text->set_Text(S("^cF00Faa^^a"));
  Pliv::PlivTextMesh::FlushPending();
  EXPECT_EQ(Text(text->get_WrappedText()), "^cF00Faa^^a") << "commands keep their characters, carets count once";
  // Characters the font lacks become code 0 in the wrapped text.
  std::u16string missing = u"a\u0400";
  // The test font covers the codes 0 to 127, so the second character lies outside its table.
  text->set_Text(RuntimeApi::NewStringFromUTF16(missing.data(), missing.size()));
  Pliv::PlivTextMesh::FlushPending();
  // The replacement keeps the length, and the check stops the case before index 1 is read from a
  // shorter string.
  ASSERT_EQ(text->get_WrappedText()->GetLength(), 2);
  EXPECT_EQ(text->get_WrappedText()->GetChars()[1], 0);
}

TEST_F(TextMeshes, ADamagedFontWithoutAGlyphOrCodeZeroSkipsTheCharacter) {
  // Damaged font data: glyph entries that are null, a glyph table without code 0, and no table.
  Pliv::PlivFontData* holes = NewFont();
  (*holes->glyphs)[size_t(u'b')] = nullptr;
  (*holes->glyphs)[0] = nullptr;
  // A table of length zero, unlike the null table below: code 0 is out of range here, so the usual
  // fallback glyph cannot be read.
  Pliv::PlivFontData* empty = NewFont(0);
  Pliv::PlivFontData* none = NewFont();
  none->glyphs = nullptr;
  // In the first font a and c are drawn; b is a null entry, and the unknown last character falls
  // back to code 0, which is null too. That leaves two glyphs and a width of 2. The other two
  // fonts give nothing for either.
  const struct {
    Pliv::PlivFontData* font;
    int32_t drawn;
    float width;
  } cases[] = {{holes, 2, 2}, {empty, 0, 0}, {none, 0, 0}};
  for (const auto& c : cases) {
    Pliv::PlivTextMeshSettings* settings = NewSettings(c.font);
    EXPECT_EQ(Lay(settings, c.font, "abc\u0400").drawn, c.drawn);
    Pliv::PlivTextGeometryParams* p = PlivTextGeometry::Prepare(settings, c.font, S("abc"));
    EXPECT_FLOAT_EQ(PlivTextGeometry::MeasureText(S("abc"), p).x, c.width);
    // No result is checked for the component. The case passes when building and wrapping run
    // through on damaged data, first without wrapping and then with it.
    Pliv::PlivTextMesh* text = NewTextMesh(c.font, "ab cb");
    text->set_WrapEnabled(true);
    text->set_WrapWidth(2);
    Pliv::PlivTextMesh::FlushPending();
  }
}

TEST_F(TextMeshes, AFontAssignedAfterAFailedApplyQueuesAgain) {
  auto* object = RuntimeApi::New<VE::GameObject>(S("Text"));
  auto* text = object->AddComponentGeneric<Pliv::PlivTextMesh>();
  text->set_Text(S("ab"));
  // This flush takes the mesh out of the queue without being able to apply anything.
  Pliv::PlivTextMesh::FlushPending();
  EXPECT_FALSE(Present(text->mesh)) << "no font: nothing applied, the flags stay";
  EXPECT_NE(int32_t(text->dirtyFlags), 0);
  text->set_Font(NewFont());
  // The flags are still set from the failed attempt, so being dirty does not mean being queued. If
  // the setter relied on the flags alone, the mesh would not be queued here and the text would
  // stay invisible.
  EXPECT_EQ(Pliv::PlivUpdateDispatcher::get_Instance()->pending->get_Count(), 1) << "queued again";
  Pliv::PlivTextMesh::FlushPending();
  ASSERT_TRUE(Present(text->mesh));
  EXPECT_EQ(text->mesh->get_vertexCount(), 64);
}

}  // namespace
}  // namespace sprite_toolkit_tests
