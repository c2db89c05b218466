/*
 * Finds the glyphs and kerning of a bitmap font and turns text into vertex, colour and index
 * arrays with four vertices for each glyph. PlivFontData picks the platform's variant, prepares
 * its material and resolves character codes. PlivTextGeometry measures the text first, as vertical
 * alignment needs the full height, then writes the glyphs line by line and shifts each finished
 * line sideways. Inline style commands act through static colour and gradient states, and one
 * shared parameter object carries the input, so two texts cannot be written at the same time.
 */
#include "Game/Toolkits/Sprites/PlivFont.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Managed/Engine/Debug.h"

namespace Pliv {
namespace VE = VeltoEngine;
namespace {
constexpr char16_t kLineBreak = 10;
constexpr char16_t kCaret = u'^';
// Gives -1 for anything that is no hexadecimal digit, which ParseColor takes as a failed command.
int32_t HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}
// Packs the ordered pair into one key: (1, 2) becomes 4294967298, while (2, 1) differs. The
// unsigned casts keep a negative second code from spilling over the first.
int64_t PairKey(int32_t first, int32_t second) { return int64_t((uint64_t(uint32_t(first)) << 32) | uint32_t(second)); }
}  // namespace

// --- PlivFont ------------------------------------------------------------------------------------

void PlivFont::StaticCtor() { CurrentFormatVersion = 1; }

void PlivFont::MigrateLegacySizing() {
  if (formatVersion >= CurrentFormatVersion) return;
  const int32_t old = formatVersion;
  VE::Debug::Log(MakeManagedString("PlivFont: upgrading '" + RuntimeApi::StringToUTF8(get_name()) +
                                   "' from format version " + std::to_string(old)));
  if (old == 0) {
    // Checked before any field changes, so a font without a sizing object keeps its old format
    // version.
    if (!sizing) RuntimeApi::RaiseNullReferenceException();
    if (useCameraSizing) {
      sizing->kind = PlivSizing::PixelsPerWorldUnit;
      sizing->pixelsPerWorldUnit = 1;
    } else {
      sizing->kind = PlivSizing::Explicit;
      sizing->orthographicSize = legacyOrthographicSize;
      sizing->height = float(legacyTargetHeight);
    }
  }
  // Makes the upgrade run once; a second run would write the legacy values over the sizing again.
  formatVersion = CurrentFormatVersion;
}

// --- PlivFontData --------------------------------------------------------------------------------

PlivFontData* PlivFontData::Resolve() {
  // The chosen variant is reused only while its material copy is alive; once that is gone, the
  // choice and PrepareMaterial run again.
  if (Present(platformVariant) && Present(platformVariant->materialCopy)) return platformVariant;
  if (!hasPlatformVariants) {
    platformVariant = this;
  } else {
    ManagedString* id = PlivSystemSettings::PlatformVariantId(platformNames, platformAssetIds);
    platformVariant = PlivSystemSettings::LoadByAssetId<PlivFontData*>(id);
    // A variant that was announced but cannot be loaded raises here instead of falling back to
    // this font.
    if (!Present(platformVariant)) RuntimeApi::RaiseNullReferenceException();
  }
  platformVariant->PrepareMaterial();
  return platformVariant;
}

void PlivFontData::PrepareMaterial() {
  // A font that does not own a copy uses the original material directly, so changes to
  // materialCopy are changes to the shared material.
  if (!ownsMaterialCopy) {
    materialCopy = material;
    return;
  }
  if (Present(sourceCollection)) {
    PlivSpriteCollectionData* resolved = sourceCollection->Resolve();
    // Shares the collection's copy of the same material. The materials and materialCopies arrays
    // run in parallel, so the index found in one is used in the other; without a match
    // materialCopy stays as it was.
    for (int32_t i = 0; i < Len(resolved->materials); ++i)
      if (VE::Object::OperatorEqual((*resolved->materials)[size_t(i)], material)) {
        materialCopy = At(resolved->materialCopies, i);
        return;
      }
    return;
  }
  materialCopy = VE::Object::InstantiateGeneric(material);
  materialCopy->set_hideFlags(VE::HideFlags::DontSave);
}

void PlivFontData::BuildGlyphLookup() {
  // Does nothing for fonts indexed by array, nor once the lookup exists.
  if (!lookupByCode || glyphLookup) return;
  const int32_t count = glyphList ? glyphList->get_Count() : 0;
  glyphLookup = RuntimeApi::New<System::Collections::Generic::Dictionary<int32_t, PlivGlyph*>>(count);
  // The code and glyph lists run in parallel, and the code list must be at least as long. With
  // set_Item the last glyph of a repeated code wins.
  for (int32_t i = 0; i < count; ++i) glyphLookup->set_Item(glyphCodeList->get_Item(i), glyphList->get_Item(i));
}

void PlivFontData::StoreGlyphLookup(System::Collections::Generic::Dictionary<int32_t, PlivGlyph*>* lookup) {
  // Writes the dictionary out as the two parallel lists that BuildGlyphLookup reads, always
  // starting from new lists.
  glyphCodeList = RuntimeApi::New<System::Collections::Generic::List<int32_t>>();
  glyphList = RuntimeApi::New<System::Collections::Generic::List<PlivGlyph*>>();
  lookup->ForEach([this](int32_t code, PlivGlyph* glyph) {
    glyphCodeList->Add(code);
    glyphList->Add(glyph);
  });
}

PlivGlyph* PlivFontData::GlyphFor(int32_t code) {
  // Has to come first: for fonts with a dictionary this call also builds glyphLookup, which is
  // used right below.
  const int32_t resolved = ResolvedCode(code);
  if (lookupByCode) {
    PlivGlyph* glyph = nullptr;
    return glyphLookup->TryGetValue(resolved, glyph) ? glyph : nullptr;
  }
  // An unknown code has become 0 by now, so null means that the font has no glyph there either.
  return glyphs && resolved < Len(glyphs) ? At(glyphs, resolved) : nullptr;
}

int32_t PlivFontData::ResolvedCode(int32_t code) {
  if (lookupByCode) {
    BuildGlyphLookup();
    return glyphLookup->ContainsKey(code) ? code : 0;
  }
  // Codes outside the array fall back to 0: with 256 glyphs, 255 stays and 256 becomes 0.
  return glyphs && code >= 0 && code < Len(glyphs) ? code : 0;
}

// Looks up the raw codes, not the resolved ones. The index is built on first use and maps each
// pair to its position in the array.
float PlivFontData::KerningOffset(int32_t first, int32_t second) {
  if (!kerningPairs || kerningPairs->Length() == 0) return 0;
  // A replaced array is noticed by its address; pairs edited inside the same array do not rebuild
  // the index.
  if (!kerningIndex || kerningIndexSource != kerningPairs) {
    kerningIndex = RuntimeApi::New<System::Collections::Generic::Dictionary<int64_t, int32_t>>(kerningPairs->Length());
    // The first pair of each (first, second) wins, as a walk from the start would find it.
    for (int32_t i = kerningPairs->Length() - 1; i >= 0; --i) {
      PlivKerningPair* pair = (*kerningPairs)[size_t(i)];
      kerningIndex->set_Item(PairKey(pair->firstCode, pair->secondCode), i);
    }
    kerningIndexSource = kerningPairs;
  }
  int32_t index = -1;
  return kerningIndex->TryGetValue(PairKey(first, second), index) ? (*kerningPairs)[size_t(index)]->offset : 0.0f;
}

// Gives the same first match as KerningOffset without building an index, at the cost of a walk
// through the pairs on every call.
float PlivFontData::KerningOffsetByScan(int32_t first, int32_t second) {
  for (int32_t i = 0; kerningPairs && i < kerningPairs->Length(); ++i) {
    PlivKerningPair* pair = (*kerningPairs)[size_t(i)];
    if (pair->firstCode == first && pair->secondCode == second) return pair->offset;
  }
  return 0;
}

// --- PlivTextGeometry ----------------------------------------------------------------------------

void PlivTextGeometry::StaticCtor() {
  // A single object for all callers: PrepareBody overwrites its fields, so its result holds only
  // until the next call.
  sharedParams = RuntimeApi::New<PlivTextGeometryParams>();
  channelColors = ManagedArrayOf<VE::Color32>::New(4);
  (*channelColors.Get())[0] = VE::Color32{0, 0, 255, 0};
  (*channelColors.Get())[1] = VE::Color32{0, 255, 0, 0};
  (*channelColors.Get())[2] = VE::Color32{255, 0, 0, 0};
  (*channelColors.Get())[3] = VE::Color32{0, 0, 0, 255};
  topColorState = VE::Color32{255, 255, 255, 255};
  bottomColorState = VE::Color32{255, 255, 255, 255};
  gradientOffsetState = 0;
  gradientSlotsState = 1;
  errorColor = VE::Color32{255, 0, 255, 255};
}

PlivTextGeometryParams* PlivTextGeometry::PrepareBody(PlivTextMeshSettings* settings, PlivFontData* font,
                                                      ManagedString* text) {
  PlivTextGeometryParams* p = sharedParams;
  p->settings = settings;
  p->font = font;
  p->text = text;
  return p;
}

// Counts the characters after the caret, letter included: 'c' has 4 digits, 'C' 8, 'g' twice 4 and
// 'G' twice 8. Zero means no command, so the caret is dropped and the next character is treated as
// text.
int32_t PlivTextGeometry::StyleCommandLengthBody(char16_t letter) {
  switch (letter) {
    case u'c': return 5;
    case u'C': return 9;
    case u'g': return 9;
    case u'G': return 17;
    default: return letter >= u'0' && letter <= u'9' ? 1 : 0;
  }
}

// Follows the same line, command and spacing steps as WriteGlyphsBody. The height comes out
// negative, as lines grow downwards: two lines with a step of 1 give -2, and an empty text still
// counts one line. VerticalOriginBody relies on that sign.
VE::Vector2 PlivTextGeometry::MeasureTextBody(ManagedString* text, PlivTextGeometryParams* parameters) {
  PlivTextMeshSettings* s = parameters->settings;
  PlivFontData* f = parameters->font;
  const float step = (f->lineAdvance + s->lineGap) * s->scale.y;
  float width = 0, widest = 0, y = 0;
  int32_t glyphs = 0;
  const int32_t length = text->GetLength();
  const char16_t* chars = text->GetChars();
  for (int32_t i = 0; i < length && glyphs < s->maxGlyphs; ++i) {
    const char16_t c = chars[i];
    if (c == kLineBreak) {
      widest = std::max(width, widest);
      y -= step;
      width = 0;
      continue;
    }
    if (s->inlineStyles && c == kCaret && i + 1 < length) {
      if (chars[i + 1] != kCaret) {
        // Lands on the command's last character, and the loop's increment moves past it: a 'c'
        // command adds 5 to the caret's position.
        i += StyleCommandLength(chars[i + 1]);
        continue;
      }
      ++i;  // "^^" measures one caret
    }
    PlivGlyph* g = f->GlyphFor(c);
    if (!g) continue;
    width += (g->advanceWidth + s->letterSpacing) * s->scale.x;
    if (s->applyKerning && i + 1 < length) width += f->KerningOffset(c, chars[i + 1]) * s->scale.x;
    ++glyphs;
  }
  // The last line has no break to fold its width into widest, so it is compared here.
  return VE::Vector2{std::max(width, widest), y - step};
}

float PlivTextGeometry::VerticalOriginBody(PlivTextGeometryParams* parameters, float textHeight) {
  PlivTextMeshSettings* s = parameters->settings;
  PlivFontData* f = parameters->font;
  const float step = (f->lineAdvance + s->lineGap) * s->scale.y;
  const int32_t a = s->anchor;
  // For two lines with a step of 1 the height is -2: the middle row starts at 1 - 1 = 0, the
  // bottom row at 2 - 1 = 1, and the top row at -1.
  if (a >= 3 && a <= 5) {
    float y = -0.5f * textHeight - step;
    if (f->formatVersion >= 2) {
      const float t = f->texelExtent.y * s->scale.y;
      // Rounds down to a whole scaled texel, so that centred text does not start between two: with
      // 0.01, -0.123 becomes -0.13.
      y = t * std::floor(y / t);
    }
    return y;
  }
  if (a >= 6 && a <= 8) return -textHeight - step;
  return -step;
}

float PlivTextGeometry::HorizontalOriginBody(PlivTextGeometryParams* parameters, float lineWidth) {
  PlivTextMeshSettings* s = parameters->settings;
  PlivFontData* f = parameters->font;
  // Negative anchors would give a negative remainder, so they are handled as left aligned.
  if (s->anchor < 0) return 0;
  switch (s->anchor % 3) {
    case 2: return -lineWidth;
    case 1: {
      float x = -0.5f * lineWidth;
      if (f->formatVersion >= 2) {
        const float t = f->texelExtent.x * s->scale.x;
        x = t * std::floor(x / t);
      }
      return x;
    }
    default: return 0;
  }
}

void PlivTextGeometry::ShiftLineBody(ManagedArrayOf<VE::Vector3>* positions, int32_t vertexOffset, int32_t firstSlot,
                                     int32_t endSlot, float offset) {
  // Covers the slots from firstSlot up to but not including endSlot: slots 2 to 5 without an
  // offset move vertices 8 to 19.
  for (int32_t v = vertexOffset + 4 * firstSlot; v < vertexOffset + 4 * endSlot; ++v) At(positions, v).x += offset;
}

// Reads four digits, or eight when wide, without a length check, so the caller must make sure that
// they exist. The colour is written only once all four channels are valid.
bool PlivTextGeometry::ParseColor(const char16_t* digits, bool wide, VE::Color32& colour) {
  uint8_t channels[4];
  for (int32_t k = 0; k < 4; ++k) {
    if (wide) {
      const int32_t high = HexDigit(digits[2 * k]), low = HexDigit(digits[2 * k + 1]);
      if (high < 0 || low < 0) return false;
      channels[k] = uint8_t(high * 16 + low);
    } else {
      const int32_t d = HexDigit(digits[k]);
      if (d < 0) return false;
      // Repeats the digit, as 17 * d equals 16 * d + d: 'f' gives 255 and '8' gives 136.
      channels[k] = uint8_t(d * 17);
    }
  }
  colour = VE::Color32{channels[0], channels[1], channels[2], channels[3]};
  return true;
}

void PlivTextGeometry::ApplyColorCommand(ManagedString* text, int32_t start, bool wide, bool gradient) {
  const int32_t digits = (wide ? 8 : 4) * (gradient ? 2 : 1);
  // start is the index of the command's letter, so the digits begin one further on.
  const int32_t available = text->GetLength() - (start + 1);
  const char16_t* chars = text->GetChars() + start + 1;
  bool ok = available >= digits;
  if (ok) {
    VE::Color32 top = topColorState, bottom = bottomColorState;
    ok = ParseColor(chars, wide, top);
    if (ok) topColorState = top;
    if (gradient) {
      // The second colour is parsed even if the first one failed, but a failure in either replaces
      // both by errorColor at the end.
      const bool second = ParseColor(chars + (wide ? 8 : 4), wide, bottom);
      if (second) bottomColorState = bottom;
      ok = ok && second;
    } else if (ok) {
      // A plain colour command sets both ends, which also stops a gradient begun earlier.
      bottomColorState = topColorState;
    }
  }
  if (!ok) topColorState = bottomColorState = errorColor;
}

int32_t PlivTextGeometry::ApplyStyleCommandBody(ManagedString* text, int32_t start) {
  // A caret at the very end of the text has no letter after it and consumes nothing.
  if (start >= text->GetLength()) return 0;
  const char16_t letter = text->GetChars()[start];
  switch (letter) {
    case u'c': ApplyColorCommand(text, start, false, false); break;
    case u'C': ApplyColorCommand(text, start, true, false); break;
    case u'g': ApplyColorCommand(text, start, false, true); break;
    case u'G': ApplyColorCommand(text, start, true, true); break;
    default:
      if (letter >= u'0' && letter <= u'9') {
        const int32_t slots = gradientSlotsState;
        // Picks a slot as a share of the gradient texture: '3' with 4 slots gives 0.75. A slot
        // count of zero is taken as 1.
        gradientOffsetState = float(letter - u'0') / float(slots > 0 ? slots : 1);
      }
      break;
  }
  return StyleCommandLength(letter);
}

// Fills exactly maxGlyphs slots from vertexOffset on and returns how many hold a glyph. Skipped
// characters and commands take no slot, so slot numbers fall behind text positions.
int32_t PlivTextGeometry::WriteGlyphsBody(ManagedArrayOf<VE::Vector3>* positions, ManagedArrayOf<VE::Vector2>* uvs,
                                          ManagedArrayOf<VE::Vector2>* gradientUvs, ManagedArrayOf<VE::Color32>* colors,
                                          int32_t vertexOffset, PlivTextGeometryParams* parameters) {
  PlivTextMeshSettings* s = parameters->settings;
  PlivFontData* f = parameters->font;
  ManagedString* text = parameters->text;
  // The states are static and would otherwise carry over from the text written before.
  topColorState = bottomColorState = VE::Color32{255, 255, 255, 255};
  gradientOffsetState = float(s->gradientIndex) / float(std::max(1, f->gradientSlots));
  gradientSlotsState = f->gradientSlots;
  const VE::Vector2 size = MeasureText(text, parameters);
  const float originY = VerticalOrigin(parameters, size.y);
  const float step = (f->lineAdvance + s->lineGap) * s->scale.y;
  const float sx = s->scale.x, sy = s->scale.y;
  float penX = 0, penY = 0;
  int32_t drawn = 0, lineStart = 0;
  const int32_t length = text->GetLength();
  const char16_t* chars = text->GetChars();
  // The settings and the font do not change while the glyphs are written: their fields are read
  // once. The colour states change only through a style command.
  const int32_t maxGlyphs = s->maxGlyphs;
  const bool inlineStyles = s->inlineStyles, applyKerning = s->applyKerning;
  const float letterSpacing = s->letterSpacing;
  const bool hasGradient = f->hasGradientTexture, channelPacked = f->channelPacked;
  VE::Color32 top = topColorState, bottom = bottomColorState;
  float gradientOffset = gradientOffsetState;
  // Arrays with room for every glyph are written without a check per element; otherwise each
  // write is checked and fails where it would have.
  const int64_t needed = int64_t(vertexOffset) + 4 * int64_t(std::max(maxGlyphs, 0));
  const auto roomFor = [needed](const auto* array) { return array && int64_t(array->Length()) >= needed; };
  const bool roomy = vertexOffset >= 0 && roomFor(positions) && roomFor(uvs) && roomFor(colors) &&
                     (!hasGradient || roomFor(gradientUvs));
  VE::Vector3* const P = roomy ? positions->Data() : nullptr;
  VE::Vector2* const U = roomy ? uvs->Data() : nullptr;
  VE::Color32* const C = roomy ? colors->Data() : nullptr;
  VE::Vector2* const G = roomy && hasGradient ? gradientUvs->Data() : nullptr;
  for (int32_t j = 0; j < length && drawn < maxGlyphs; ++j) {
    char16_t c = chars[j];
    // The same character ends a line here as in measuring, whether or not the font has a glyph for it.
    if (c == kLineBreak) {
      // A line's width is known only at its end, so its glyphs are written from x = 0 and moved
      // now. An empty line has nothing to move.
      if (drawn != lineStart) ShiftLine(positions, vertexOffset, lineStart, drawn, HorizontalOrigin(parameters, penX));
      penY -= step;
      lineStart = drawn;
      penX = 0;
      continue;
    }
    if (inlineStyles && c == kCaret) {
      if (j + 1 < length && chars[j + 1] == kCaret) {
        ++j;
      } else {
        // Moves to the command's last character; the states may have changed, so the local copies
        // are read again below.
        j += ApplyStyleCommand(text, j + 1);
        top = topColorState;
        bottom = bottomColorState;
        gradientOffset = gradientOffsetState;
        continue;
      }
    }
    PlivGlyph* g = f->GlyphFor(c);
    if (!g) continue;
    const int32_t v = vertexOffset + 4 * drawn;
    const float x0 = penX, yb = originY + penY;
    const float ax = x0 + g->cornerA.x * sx, bx = x0 + g->cornerB.x * sx;
    const float ay = yb + g->cornerA.y * sy, by = yb + g->cornerB.y * sy;
    const VE::Vector3 A = g->texCornerA, B = g->texCornerB;
    const VE::Vector3 corners[4] = {{ax, ay, 0}, {bx, ay, 0}, {ax, by, 0}, {bx, by, 0}};
    // The corners run A, right of A, above A, then B. A rotated glyph swaps the first and the
    // last, so moving across the quad runs along v and moving up runs along u.
    const VE::Vector2 texCorners[4] = {g->rotated ? VE::Vector2{B.x, B.y} : VE::Vector2{A.x, A.y},
                                       VE::Vector2{B.x, A.y}, VE::Vector2{A.x, B.y},
                                       g->rotated ? VE::Vector2{A.x, A.y} : VE::Vector2{B.x, B.y}};
    VE::Color32 shades[4] = {top, top, bottom, bottom};
    const auto packShades = [&] {
      // In a packed font the colour names the texture channel that holds the glyph, so it replaces
      // the text colours.
      if (channelPacked) shades[0] = shades[1] = shades[2] = shades[3] = At(channelColors.Get(), g->channelIndex);
    };
    if (roomy) {
      for (int32_t k = 0; k < 4; ++k) {
        P[v + k] = corners[k];
        U[v + k] = texCorners[k];
      }
      if (hasGradient)
        for (int32_t k = 0; k < 4; ++k) {
          const VE::Vector2 gc = At(g->gradientCoords, k);
          G[v + k] = VE::Vector2{gc.x + gradientOffset, gc.y};
        }
      packShades();
      for (int32_t k = 0; k < 4; ++k) C[v + k] = shades[k];
    } else {
      for (int32_t k = 0; k < 4; ++k) At(positions, v + k) = corners[k];
      for (int32_t k = 0; k < 4; ++k) At(uvs, v + k) = texCorners[k];
      if (hasGradient)
        for (int32_t k = 0; k < 4; ++k) {
          const VE::Vector2 gc = At(g->gradientCoords, k);
          At(gradientUvs, v + k) = VE::Vector2{gc.x + gradientOffset, gc.y};
        }
      packShades();
      for (int32_t k = 0; k < 4; ++k) At(colors, v + k) = shades[k];
    }
    // Spacing is added after the last glyph too, as in measuring, so a right-aligned line ends
    // that much before its anchor.
    penX += (g->advanceWidth + letterSpacing) * sx;
    if (applyKerning && j + 1 < length) penX += f->KerningOffset(c, chars[j + 1]) * sx;
    ++drawn;
  }
  // The last line ends without a line break, so it is aligned here.
  if (drawn != lineStart) ShiftLine(positions, vertexOffset, lineStart, drawn, HorizontalOrigin(parameters, penX));
  // WriteIndicesBody draws maxGlyphs quads whatever the text. Unused slots therefore collapse to a
  // single point, which also clears glyphs left by a longer text.
  for (int32_t n = drawn; n < s->maxGlyphs; ++n) {
    const int32_t v = vertexOffset + 4 * n;
    for (int32_t k = 0; k < 4; ++k) {
      At(positions, v + k) = VE::Vector3{0, 0, 0};
      At(uvs, v + k) = VE::Vector2{0, 0};
      if (f->hasGradientTexture) At(gradientUvs, v + k) = VE::Vector2{0, 0};
      At(colors, v + k) =
          f->channelPacked ? VE::Color32{0, 0, 0, 0} : (k < 2 ? topColorState.Get() : bottomColorState.Get());
    }
  }
  return drawn;
}

// Reads the untinted colours and writes the tinted ones apart, so repeated tinting starts from the
// same values and does not darken step by step.
void PlivTextGeometry::TintColorsBody(ManagedArrayOf<VE::Color32>* untinted, ManagedArrayOf<VE::Color32>* tinted,
                                      int32_t offset, int32_t count, VE::Color top, VE::Color bottom,
                                      bool premultiplied) {
  // Each channel clamped to 0..1, times 255, truncated.
  const auto convert = [](VE::Color c) {
    const auto channel = [](float v) { return uint8_t(VE::Mathf::ClampUnitValue(v) * 255.0f); };
    return VE::Color32{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
  };
  const VE::Color32 t32 = convert(top), b32 = convert(bottom);
  for (int32_t i = 0; i < count; ++i) {
    // Vertices 0 and 1 of each glyph take the top colour, 2 and 3 the bottom one. The count starts
    // at offset, which must therefore be a glyph's first vertex.
    const VE::Color32 t = (i % 4) > 1 ? b32 : t32;
    const VE::Color32 u = At(untinted, offset + i);
    int32_t r = u.r * t.r / 255, g = u.g * t.g / 255, b = u.b * t.b / 255;
    const int32_t a = u.a * t.a / 255;
    if (premultiplied) {
      // Uses the alpha that is already tinted: a red of 200 with an alpha of 128 becomes 200 * 128
      // / 255 = 100.
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
    }
    At(tinted, offset + i) = VE::Color32{uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)};
  }
}

// Writes two triangles for each slot, depending on maxGlyphs and not on the text, so the indices
// stay valid when only the text changes.
void PlivTextGeometry::WriteIndicesBody(ManagedArrayOf<int32_t>* indices, int32_t indexOffset, int32_t vertexOffset,
                                        PlivTextGeometryParams* parameters) {
  // Corners 0, 1, 3 and 2, 0, 3 share the diagonal from 0 to 3. Slot 2 with no vertex offset gives
  // 8, 9, 11, 10, 8, 11.
  static const int32_t kSlot[6] = {0, 1, 3, 2, 0, 3};
  for (int32_t k = 0; k < parameters->settings->maxGlyphs; ++k)
    for (int32_t m = 0; m < 6; ++m) At(indices, indexOffset + 6 * k + m) = vertexOffset + 4 * k + kSlot[m];
}

}  // namespace Pliv
