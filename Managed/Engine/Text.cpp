// The internal calls of VeltoEngine.Font, GUIText and TextGenerator over the text module: the
// font's characters and texture, GUIText's settings, and the native text generator with its
// copies into managed lists; the bodies of the font's notification and of the generator's
// layout cache.
#include "Managed/Engine/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/Corlib/String.h"

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/NativeTextGenerator.h"

namespace VeltoEngine {

// Tells the shared handlers first and then the font's own callback. The null check stands between
// the two, so shared handlers are called even with a null font, and the exception follows after
// them.
void Font::InvokeTextureRebuilt_Internal(Font* font) {
  if (System::ActionOf<Font*>* handlers = TextureRebuiltHandlers) handlers->Invoke(font);
  if (!font) RuntimeApi::RaiseNullReferenceException();
  if (TextureRebuildCallback* own = font->textureRebuildCallback) own->Invoke();
}

void TextGenerator::Ctor(int32_t initialCapacity) {
  // Four vertices make up the quad of one character, with room for one character more. A capacity
  // of 50 reserves 204 vertices and 51 characters. These are starting sizes and not limits, as the
  // copies replace the arrays when needed.
  vertices = RuntimeApi::New<System::Collections::Generic::List<UIVertex>>((initialCapacity + 1) * 4);
  characters = RuntimeApi::New<System::Collections::Generic::List<UICharInfo>>(initialCapacity + 1);
  lines = RuntimeApi::New<System::Collections::Generic::List<UILineInfo>>(20);
  // Creates the native generator. The populate, count and copy calls raise until this has run.
  Init();
}

void TextGenerator::DisposeNative() { Dispose_cpp(); }

// Goes through the virtual Dispose so that finalizing and disposing by hand share one path. A
// generator already disposed is harmless here, because the native release ignores an empty
// pointer.
void TextGenerator::Finalize() { RuntimeApi::VirtualCall<&System::IDisposable::Dispose>(this); }

bool TextGenerator::Populate(ManagedString* str, TextLayoutSettings settings) {
  // The cache answers when text and settings both match the last layout. The hasGenerated test is
  // needed for the first call, where a null text would equal the lastString that has not been set
  // yet. A failed layout is cached as well, so repeating it returns false without a new attempt.
  if (hasGenerated && ManagedStrings::Equals(str, lastString) && SettingsEqual(settings, lastSettings))
    return lastValid;
  return PopulateAlways(str, settings);
}

// Lays the text out without looking at the cache, and records the request so that the next
// Populate can compare against it.
bool TextGenerator::PopulateAlways(ManagedString* str, TextLayoutSettings settings) {
  lastString = str;
  hasGenerated = true;
  // The three managed lists now belong to the previous layout. Clearing these marks records that
  // they have to be fetched again.
  verticesFetched = false;
  charactersFetched = false;
  linesFetched = false;
  // Keeps the settings as the caller gave them, not the validated ones. Storing the corrected copy
  // would make the same request miss the cache each time, with a new layout and the warnings
  // logged again.
  lastSettings = settings;
  TextLayoutSettings s = ValidatedSettings(settings);
  // Arguments are matched by position, and many neighbours share a type, so a swap would still
  // compile. Note that the vertical overflow goes before the horizontal one.
  lastValid = INTERNAL_CALL_Populate_Internal_cpp(
      this, str, s.font, s.color, s.fontSize, s.scaleFactor, s.lineSpacing, s.fontStyle, s.richText, s.bestFit,
      s.bestFitMinSize, s.bestFitMaxSize, s.verticalOverflow, s.horizontalOverflow, s.updateBounds, s.anchor,
      s.extents.x, s.extents.y, s.pivot.x, s.pivot.y, s.outOfBoundsGlyphs, s.geometryAlign);
  return lastValid;
}

// outOfBoundsGlyphs is compared too: it decides whether lines beyond the extents' height are
// kept, so a layout made with the other value would be stale.
bool TextGenerator::SettingsEqual(TextLayoutSettings settings, TextLayoutSettings other) {
  // Scale factor and line spacing are compared for near equality, so rounding noise does not force
  // a new layout. Sizes, styles and switches have to match exactly. A setting added to
  // TextLayoutSettings has to be compared here too, or a change to it would return the old layout.
  return CompareColors(settings.color, other.color) && settings.fontSize == other.fontSize &&
         Mathf::NearlyEqual(settings.scaleFactor, other.scaleFactor) &&
         settings.bestFitMinSize == other.bestFitMinSize && settings.bestFitMaxSize == other.bestFitMaxSize &&
         Mathf::NearlyEqual(settings.lineSpacing, other.lineSpacing) && settings.fontStyle == other.fontStyle &&
         settings.anchor == other.anchor && settings.richText == other.richText &&
         settings.geometryAlign == other.geometryAlign && settings.bestFit == other.bestFit &&
         settings.updateBounds == other.updateBounds && settings.horizontalOverflow == other.horizontalOverflow &&
         settings.verticalOverflow == other.verticalOverflow && CompareVector2(settings.extents, other.extents) &&
         CompareVector2(settings.pivot, other.pivot) && Object::OperatorEqual(settings.font, other.font) &&
         settings.outOfBoundsGlyphs == other.outOfBoundsGlyphs;
}

// Size, style and best fit apply to dynamic fonts. For other fonts they are reset, with a warning.
// The settings arrive by value, so the caller's own copy is unchanged.
TextLayoutSettings TextGenerator::ValidatedSettings(TextLayoutSettings settings) {
  // A missing or destroyed font does not pass this test and is handled like a font that is not
  // dynamic.
  if (Object::ImplicitToBool(settings.font) && settings.font->get_dynamic()) return settings;
  // One warning covers both values. A size of 14 with the normal style logs it once and ends as
  // size 0 and normal style.
  if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal) {
    Debug::LogWarning(MakeManagedString(kFontSizeAndStyleWarning));
    settings.fontSize = 0;
    settings.fontStyle = FontStyle::Normal;
  }
  // Checked apart from the size and style, so one call can log both warnings.
  if (settings.bestFit) {
    Debug::LogWarning(MakeManagedString(kBestFitWarning));
    settings.bestFit = false;
  }
  return settings;
}

// Works out from the vertex count how many characters of the last text were laid out.
int32_t TextGenerator::VisibleCharacterCount() {
  const int32_t length = lastString ? int32_t(RuntimeApi::GetStringLength(lastString)) : 0;
  // Empty text is answered here, without asking the native generator for its vertices.
  if (length == 0) return 0;
  // Four vertices belong to each character, and the last four are not counted. For "abc", 16
  // vertices give (16 - 4) / 4 = 3 and 12 vertices give 2. With no vertices the result would be
  // -1, which is raised to 0. The text length is the upper bound.
  return std::min(length, std::max(0, (get_vertexCount() - 4) / 4));
}

}  // namespace VeltoEngine

namespace {

namespace VE = VeltoEngine;
using TextRenderingPrivate::NativeTextGenerator;
using NativeFont = TextRenderingPrivate::Font;
using NativeGUIText = TextRenderingPrivate::GUIText;

// CopyIntoList moves these records as raw bytes. The check covers the size; the order and types of
// the fields have to be kept the same on both sides as well.
static_assert(sizeof(VE::UIVertex) == sizeof(UIVertex), "vertices are copied as they are");
static_assert(sizeof(VE::UICharInfo) == sizeof(TextRenderingPrivate::UICharInfo),
              "character infos are copied as they are");
static_assert(sizeof(VE::UILineInfo) == sizeof(TextRenderingPrivate::UILineInfo), "line infos are copied as they are");

// --- Font ----------------------------------------------------------------------------------------

ScriptingObjectPtr Font_Get_Custom_PropMaterial(ScriptingObjectPtr self) {
  Material* material = NativeReceiver<NativeFont>(self).m_DefaultMaterial;
  return ScriptingWrapperOf(material);
}
bool Font_CUSTOM_HasCharacter(ScriptingObjectPtr self, char16_t c) {
  // Asks with size 0 and style 0, so the question is about the font and not about a certain
  // rendering. One UTF-16 unit is tested, so a character made of two units cannot be asked for.
  return NativeReceiver<NativeFont>(self).HasCharacter(c, 0, 0);
}
ManagedArrayOf<ManagedString*>* Font_Get_Custom_PropFontNames(ScriptingObjectPtr self) {
  const NativeFont& font = NativeReceiver<NativeFont>(self);
  // The array is sized from the font's name list first, and the loop then fills exactly that many
  // places.
  auto* names = ManagedArrayOf<ManagedString*>::New(int32_t(font.m_FontNames.size()));
  int32_t i = 0;
  for (const auto& name : font.m_FontNames) names->Data()[i++] = RuntimeApi::NewString(name.c_str());
  return names;
}
void Font_CUSTOM_RequestCharactersInTexture(ScriptingObjectPtr self, ManagedString* characters, int32_t size,
                                            int32_t style) {
  NativeFont& font = NativeReceiver<NativeFont>(self);
  // Null text is a request for nothing and returns quietly, after the font itself has been
  // resolved.
  if (!characters) return;
  const auto* units = reinterpret_cast<const uint16_t*>(RuntimeApi::GetStringChars(characters));
  // The characters are passed as UTF-16 units with their count, straight from the managed string
  // and without a conversion. The length is therefore in units too.
  TextRenderingPrivate::RequestCharactersInTexture(font, units, int32_t(RuntimeApi::GetStringLength(characters)), size,
                                                   style, nullptr, 0, 1.0f);
}
bool Font_CUSTOM_GetCharacterInfo(ScriptingObjectPtr self, char16_t ch, VE::CharacterInfo& info, int32_t size,
                                  int32_t style) {
  NativeFont& font = NativeReceiver<NativeFont>(self);
  // Succeeds just for a character that is already in the font's texture at this very size and
  // style. Otherwise the answer is false and info is left as it was. RequestCharactersInTexture is
  // the call that asks for characters to be put there.
  if (!font.HasCharacterInTexture(ch, size, style)) return false;
  Rectf vert, uv;
  bool flipped = false;
  font.GetCharacterInfo(ch, size, style, vert, uv, flipped);
  // The requested character, size and style are written back into the record, so it tells which
  // rendering the rectangles below belong to.
  info.charCode = int32_t(ch);
  info.requestedSize = size;
  info.requestedStyle = VE::FontStyle(style);
  info.vert = VE::Rect{vert.x, vert.y, vert.width, vert.height};
  info.uv = VE::Rect{uv.x, uv.y, uv.width, uv.height};
  info.flipped = flipped;
  info.width = font.GetCharacterAdvance(ch, size, style);
  return true;
}
bool Font_Get_Custom_PropDynamic(ScriptingObjectPtr self) {
  // Whether a font is dynamic is stored as a special value of m_ConvertCase, not as a flag of its
  // own. TextGenerator's validation of settings depends on this answer.
  return NativeReceiver<NativeFont>(self).m_ConvertCase == NativeFont::kDynamicFont;
}
int32_t Font_Get_Custom_PropFontSize(ScriptingObjectPtr self) { return NativeReceiver<NativeFont>(self).m_FontSize; }

VELTO_INTERNAL_CALL("VeltoEngine.Font::get_material", Font_Get_Custom_PropMaterial);
VELTO_INTERNAL_CALL("VeltoEngine.Font::HasCharacter", Font_CUSTOM_HasCharacter);
VELTO_INTERNAL_CALL("VeltoEngine.Font::get_fontNames", Font_Get_Custom_PropFontNames);
VELTO_INTERNAL_CALL("VeltoEngine.Font::RequestCharactersInTexture", Font_CUSTOM_RequestCharactersInTexture);
VELTO_INTERNAL_CALL("VeltoEngine.Font::GetCharacterInfo", Font_CUSTOM_GetCharacterInfo);
VELTO_INTERNAL_CALL("VeltoEngine.Font::get_dynamic", Font_Get_Custom_PropDynamic);
VELTO_INTERNAL_CALL("VeltoEngine.Font::get_fontSize", Font_Get_Custom_PropFontSize);

// --- GUIText -------------------------------------------------------------------------------------

void GUIText_Set_Custom_PropText(ScriptingObjectPtr self, ManagedString* value) {
  NativeGUIText& text = NativeReceiver<NativeGUIText>(self);
  // Null sets an empty text. The size is passed along with the data, so the text does not depend
  // on a terminating zero.
  const std::string utf8 = value ? RuntimeApi::StringToUTF8(value) : std::string();
  text.m_Text = CoreString(utf8.data(), utf8.size());
}
void GUIText_CUSTOM_INTERNAL_CALL_Internal_SetPixelOffset(ScriptingObjectPtr self, const VE::Vector2& p) {
  NativeReceiver<NativeGUIText>(self).m_PixelOffset = Vector2f(p.x, p.y);
}
void GUIText_Set_Custom_PropFont(ScriptingObjectPtr self, ScriptingObjectPtr value) {
  NativeGUIText& text = NativeReceiver<NativeGUIText>(self);
  // The cast gives null both for a null value and for an object that is not a font, so m_Font ends
  // up empty in either case.
  text.m_Font = dynamic_cast<NativeFont*>(OptionalNativeObject(value));
}
void GUIText_Set_Custom_PropAlignment(ScriptingObjectPtr self, int32_t value) {
  // The native field is 16 bits wide, as is the anchor's below, so the managed value is narrowed
  // without a range check.
  NativeReceiver<NativeGUIText>(self).m_Alignment = int16_t(value);
}
void GUIText_Set_Custom_PropAnchor(ScriptingObjectPtr self, int32_t value) {
  NativeReceiver<NativeGUIText>(self).m_Anchor = int16_t(value);
}
void GUIText_Set_Custom_PropLineSpacing(ScriptingObjectPtr self, float value) {
  NativeReceiver<NativeGUIText>(self).m_LineSpacing = value;
}
void GUIText_Set_Custom_PropFontSize(ScriptingObjectPtr self, int32_t value) {
  NativeReceiver<NativeGUIText>(self).m_FontSize = value;
}

VELTO_INTERNAL_CALL("VeltoEngine.GUIText::set_text", GUIText_Set_Custom_PropText);
VELTO_INTERNAL_CALL("VeltoEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset",
                    GUIText_CUSTOM_INTERNAL_CALL_Internal_SetPixelOffset);
VELTO_INTERNAL_CALL("VeltoEngine.GUIText::set_font", GUIText_Set_Custom_PropFont);
VELTO_INTERNAL_CALL("VeltoEngine.GUIText::set_alignment", GUIText_Set_Custom_PropAlignment);
VELTO_INTERNAL_CALL("VeltoEngine.GUIText::set_anchor", GUIText_Set_Custom_PropAnchor);
VELTO_INTERNAL_CALL("VeltoEngine.GUIText::set_lineSpacing", GUIText_Set_Custom_PropLineSpacing);
VELTO_INTERNAL_CALL("VeltoEngine.GUIText::set_fontSize", GUIText_Set_Custom_PropFontSize);

// --- TextGenerator -------------------------------------------------------------------------------

/// The native generator of a managed one: a null object or pointer raises
/// NullReferenceException "GetRef".
NativeTextGenerator& GeneratorOf(VE::TextGenerator* self) {
  if (!self || !self->nativeGenerator) RuntimeApi::RaiseNullReferenceException("GetRef");
  return *static_cast<NativeTextGenerator*>(self->nativeGenerator);
}

// Raised when Init creates a generator and lowered when Dispose_cpp deletes one. It is atomic so
// that releases on another thread, such as one running finalizers, do not lose a count.
std::atomic<int32_t> s_LiveNativeGenerators{0};

/// Copies the items into a managed List<E>: a new items array of exactly n elements when the
/// list's is shorter, the size set to n, the version moved on.
/// A failed layout leaves nothing to copy: the list ends up empty.
template <class E, class N>
void CopyIntoList(ManagedObject* list, const dynamic_array<N>& items, bool valid) {
  static_assert(sizeof(E) == sizeof(N));
  auto* typed = reinterpret_cast<System::Collections::Generic::List<E>*>(list);
  const int32_t n = valid ? int32_t(items.size()) : 0;
  // An array that is long enough is reused, so repeated copies of similar size do not allocate. A
  // list with room for 100 keeps its array when 40 items arrive. The old contents are not carried
  // into a new array, since they are about to be replaced.
  if (!typed->_items || typed->_items->Length() < n) typed->_items = ManagedArrayOf<E>::New(n);
  // Skipped for zero items, because an empty source may have no data pointer and memcpy must not
  // be given a null one.
  if (n > 0) std::memcpy(static_cast<void*>(typed->_items->Data()), items.data(), sizeof(N) * size_t(n));
  // The size marks the end of the valid items; entries beyond it in a reused array are left over
  // from earlier copies.
  typed->_size = n;
  // List enumerators compare this number, so a loop running over the list notices that its
  // contents were replaced.
  ++typed->_version;
}
void RequireList(ManagedObject* list) {
  // The copy calls below run this before they look up the generator, so a null list is reported as
  // such even when the generator has been disposed.
  if (!list) RuntimeApi::RaiseArgumentException(nullptr, "The results list cannot be null");
}

void TextGenerator_CUSTOM_Init(VE::TextGenerator* self) {
  if (!self) RuntimeApi::RaiseNullReferenceException();
  if (self->nativeGenerator) return;  // a second Init keeps the generator it has
  // The managed object owns this allocation through a plain pointer. It is freed in Dispose_cpp
  // and not by the garbage collector alone.
  self->nativeGenerator = new NativeTextGenerator();
  ++s_LiveNativeGenerators;
}
// The reference is forgotten with the release: the finalizer disposes again, and that second
// dispose does nothing.
void TextGenerator_CUSTOM_Dispose_cpp(VE::TextGenerator* self) {
  if (!self || !self->nativeGenerator) return;
  // The pointer is stored without its type, and the cast gives it back so that the right
  // destructor runs.
  delete static_cast<NativeTextGenerator*>(self->nativeGenerator);
  self->nativeGenerator = nullptr;
  --s_LiveNativeGenerators;
}
// Receives the settings flattened into single arguments, in the order in which PopulateAlways
// passes them. The last two arrive there as outOfBoundsGlyphs and geometryAlign and are used here
// under the names of their native settings.
bool TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    VE::TextGenerator* self, ManagedString* str, ScriptingObjectPtr font, const VE::Color& color, int32_t fontSize,
    float scaleFactor, float lineSpacing, int32_t style, bool richText, bool bestFit, int32_t minSize, int32_t maxSize,
    int32_t verticalOverflow, int32_t horizontalOverflow, bool updateBounds, int32_t anchor, float extentsX,
    float extentsY, float pivotX, float pivotY, bool keepLinesBeyondHeight, bool alignByGeometry) {
  // Raises for a generator that was not initialised or is already disposed, before the settings
  // are built.
  NativeTextGenerator& generator = GeneratorOf(self);
  TextRenderingPrivate::NativeTextGenerationSettings s;
  // A null font, or an object that is not a font, reaches the generator as a null font.
  s.font = dynamic_cast<NativeFont*>(OptionalNativeObject(font));
  // The four float channels are packed into the 32-bit colour that the native settings use, so the
  // finer steps of the floats are lost.
  s.color = ColorRGBAf(color.r, color.g, color.b, color.a).ToColorRGBA32();
  s.fontSize = fontSize;
  s.scaleFactor = scaleFactor;
  s.lineSpacing = lineSpacing;
  s.style = style;
  s.richText = richText;
  s.bestFit = bestFit;
  s.minSize = minSize;
  s.maxSize = maxSize;
  s.verticalOverflow = verticalOverflow;
  s.horizontalOverflow = horizontalOverflow;
  s.updateBounds = updateBounds;
  s.anchor = anchor;
  s.width = extentsX;
  s.height = extentsY;
  s.pivotX = pivotX;
  s.pivotY = pivotY;
  s.keepLinesBeyondHeight = keepLinesBeyondHeight;
  s.alignByGeometry = alignByGeometry;
  // The converted text has to be a named variable, since the generator reads it through a pointer
  // during the call below. Null text is laid out as empty text.
  const std::string utf8 = str ? RuntimeApi::StringToUTF8(str) : std::string();
  return generator.Populate(utf8.c_str(), s);
}
void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(VE::TextGenerator* self, VE::Rect& value) {
  const NativeTextGenerator& generator = GeneratorOf(self);
  // The rectangle starts at (0, 0) and takes its size from the generator's extents; the pivot
  // plays no part in it.
  value = VE::Rect{0.0f, 0.0f, generator.GetExtentsWidth(), generator.GetExtentsHeight()};
}
int32_t TextGenerator_Get_Custom_PropVertexCount(VE::TextGenerator* self) { return GeneratorOf(self).GetVertexCount(); }
int32_t TextGenerator_Get_Custom_PropCharacterCount(VE::TextGenerator* self) {
  return GeneratorOf(self).GetCharacterCount();
}
int32_t TextGenerator_Get_Custom_PropLineCount(VE::TextGenerator* self) { return GeneratorOf(self).GetLineCount(); }
void TextGenerator_CUSTOM_GetVerticesInternal(VE::TextGenerator* self, ManagedObject* vertices) {
  RequireList(vertices);
  NativeTextGenerator& generator = GeneratorOf(self);
  // The list comes in as a plain object and is cast without a check of its element type, so the
  // managed side has to pass a list of UIVertex. A layout that failed empties the list, even if
  // the generator still holds vertices.
  CopyIntoList<VE::UIVertex>(vertices, generator.GetVertices(), generator.IsValid());
}
void TextGenerator_CUSTOM_GetCharactersInternal(VE::TextGenerator* self, ManagedObject* characters) {
  RequireList(characters);
  NativeTextGenerator& generator = GeneratorOf(self);
  CopyIntoList<VE::UICharInfo>(characters, generator.GetCharacters(), generator.IsValid());
}
void TextGenerator_CUSTOM_GetLinesInternal(VE::TextGenerator* self, ManagedObject* lines) {
  RequireList(lines);
  NativeTextGenerator& generator = GeneratorOf(self);
  CopyIntoList<VE::UILineInfo>(lines, generator.GetLines(), generator.IsValid());
}

// Joins the class name and the method name as adjacent string literals, so the name given has to
// be a literal itself.
#define VELTO_TEXT_GENERATOR_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.TextGenerator::" name, function)
VELTO_TEXT_GENERATOR_CALL("Init", TextGenerator_CUSTOM_Init);
VELTO_TEXT_GENERATOR_CALL("Dispose_cpp", TextGenerator_CUSTOM_Dispose_cpp);
VELTO_TEXT_GENERATOR_CALL("INTERNAL_CALL_Populate_Internal_cpp",
                          TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp);
VELTO_TEXT_GENERATOR_CALL("INTERNAL_get_rectExtents", TextGenerator_CUSTOM_INTERNAL_get_rectExtents);
VELTO_TEXT_GENERATOR_CALL("get_vertexCount", TextGenerator_Get_Custom_PropVertexCount);
VELTO_TEXT_GENERATOR_CALL("get_characterCount", TextGenerator_Get_Custom_PropCharacterCount);
VELTO_TEXT_GENERATOR_CALL("get_lineCount", TextGenerator_Get_Custom_PropLineCount);
VELTO_TEXT_GENERATOR_CALL("GetVerticesInternal", TextGenerator_CUSTOM_GetVerticesInternal);
VELTO_TEXT_GENERATOR_CALL("GetCharactersInternal", TextGenerator_CUSTOM_GetCharactersInternal);
VELTO_TEXT_GENERATOR_CALL("GetLinesInternal", TextGenerator_CUSTOM_GetLinesInternal);
#undef VELTO_TEXT_GENERATOR_CALL

}  // namespace

// Tells how many native generators have been created and not yet released. A number that keeps
// growing means that generators are neither disposed nor finalized.
int32_t VeltoEngine::TextGenerator::LiveNativeGenerators() { return s_LiveNativeGenerators.load(); }
