// The internal calls of VeltoEngine.Font, GUIText and TextGenerator over the text module: the
// font's characters and texture, GUIText's settings, and the native text generator with its
// copies into managed lists.
#include "Managed/Engine/Text.h"

#include <cstring>
#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "Runtime/Text/DynamicFontTexture.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/NativeTextGenerator.h"

namespace {

namespace VE = VeltoEngine;
using TextRenderingPrivate::NativeTextGenerator;
using NativeFont = TextRenderingPrivate::Font;
using NativeGUIText = TextRenderingPrivate::GUIText;

static_assert(sizeof(VE::UIVertex) == sizeof(UIVertex), "vertices are copied as they are");
static_assert(sizeof(VE::UICharInfo) == sizeof(TextRenderingPrivate::UICharInfo), "character infos are copied as they are");
static_assert(sizeof(VE::UILineInfo) == sizeof(TextRenderingPrivate::UILineInfo), "line infos are copied as they are");

// --- Font ---------------------------------------------------------------------------------

ScriptingObjectPtr Font_Get_Custom_PropMaterial(ScriptingObjectPtr self) {
  Material* material = NativeReceiver<NativeFont>(self).m_DefaultMaterial;
  return ScriptingWrapperOf(material);
}
bool Font_CUSTOM_HasCharacter(ScriptingObjectPtr self, char16_t c) {
  return NativeReceiver<NativeFont>(self).HasCharacter(c, 0, 0);
}
ManagedArrayOf<ManagedString*>* Font_Get_Custom_PropFontNames(ScriptingObjectPtr self) {
  const NativeFont& font = NativeReceiver<NativeFont>(self);
  auto* names = ManagedArrayOf<ManagedString*>::New(int32_t(font.m_FontNames.size()));
  int32_t i = 0;
  for (const auto& name : font.m_FontNames) names->Data()[i++] = RuntimeApi::NewString(name.c_str());
  return names;
}
void Font_CUSTOM_RequestCharactersInTexture(ScriptingObjectPtr self, ManagedString* characters, int32_t size,
                                            int32_t style) {
  NativeFont& font = NativeReceiver<NativeFont>(self);
  if (!characters) return;
  const auto* units = reinterpret_cast<const uint16_t*>(RuntimeApi::GetStringChars(characters));
  TextRenderingPrivate::RequestCharactersInTexture(font, units, int32_t(RuntimeApi::GetStringLength(characters)), size,
                                                   style, nullptr, 0, 1.0f);
}
bool Font_CUSTOM_GetCharacterInfo(ScriptingObjectPtr self, char16_t ch, VE::CharacterInfo& info, int32_t size,
                                  int32_t style) {
  NativeFont& font = NativeReceiver<NativeFont>(self);
  if (!font.HasCharacterInTexture(ch, size, style)) return false;
  Rectf vert, uv;
  bool flipped = false;
  font.GetCharacterInfo(ch, size, style, vert, uv, flipped);
  info.index = int32_t(ch);
  info.size = size;
  info.style = VE::FontStyle(style);
  info.vert = VE::Rect{vert.x, vert.y, vert.width, vert.height};
  info.uv = VE::Rect{uv.x, uv.y, uv.width, uv.height};
  info.flipped = flipped;
  info.width = font.GetCharacterAdvance(ch, size, style);
  return true;
}
bool Font_Get_Custom_PropDynamic(ScriptingObjectPtr self) {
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

// --- GUIText ------------------------------------------------------------------------------

void GUIText_Set_Custom_PropText(ScriptingObjectPtr self, ManagedString* value) {
  NativeGUIText& text = NativeReceiver<NativeGUIText>(self);
  const std::string utf8 = value ? RuntimeApi::StringToUTF8(value) : std::string();
  text.m_Text = CoreString(utf8.data(), utf8.size());
}
void GUIText_CUSTOM_INTERNAL_CALL_Internal_SetPixelOffset(ScriptingObjectPtr self, const VE::Vector2& p) {
  NativeReceiver<NativeGUIText>(self).m_PixelOffset = Vector2f(p.x, p.y);
}
void GUIText_Set_Custom_PropFont(ScriptingObjectPtr self, ScriptingObjectPtr value) {
  NativeGUIText& text = NativeReceiver<NativeGUIText>(self);
  text.m_Font = dynamic_cast<NativeFont*>(OptionalNativeObject(value));
}
void GUIText_Set_Custom_PropAlignment(ScriptingObjectPtr self, int32_t value) {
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

// --- TextGenerator ------------------------------------------------------------------------

/// The native generator of a managed one: a null object or pointer raises
/// NullReferenceException "GetRef".
NativeTextGenerator& GeneratorOf(VE::TextGenerator* self) {
  if (!self || !self->m_Ptr) RuntimeApi::RaiseNullReferenceException("GetRef");
  return *static_cast<NativeTextGenerator*>(self->m_Ptr);
}

/// Copies the items into a managed List<E>: a new items array of exactly n elements when the
/// list's is shorter, the size set to n, the version moved on.
template <class E, class N>
void CopyIntoList(ManagedObject* list, const dynamic_array<N>& items) {
  static_assert(sizeof(E) == sizeof(N));
  auto* typed = reinterpret_cast<System::Collections::Generic::List<E>*>(list);
  const int32_t n = int32_t(items.size());
  if (!typed->_items || typed->_items->Length() < n) typed->_items = ManagedArrayOf<E>::New(n);
  if (n > 0) std::memcpy(static_cast<void*>(typed->_items->Data()), items.data(), sizeof(N) * size_t(n));
  typed->_size = n;
  ++typed->_version;
}
void RequireList(ManagedObject* list) {
  if (!list) RuntimeApi::RaiseArgumentException(nullptr, "The results list cannot be null");
}

void TextGenerator_CUSTOM_Init(VE::TextGenerator* self) {
  if (!self) RuntimeApi::RaiseNullReferenceException();
  self->m_Ptr = new NativeTextGenerator();
}
void TextGenerator_CUSTOM_Dispose_cpp(VE::TextGenerator* self) {
  if (!self || !self->m_Ptr) return;
  delete static_cast<NativeTextGenerator*>(self->m_Ptr);
  self->m_Ptr = nullptr;
}
bool TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp(
    VE::TextGenerator* self, ManagedString* str, ScriptingObjectPtr font, const VE::Color& color, int32_t fontSize,
    float scaleFactor, float lineSpacing, int32_t style, bool richText, bool bestFit, int32_t minSize, int32_t maxSize,
    int32_t verticalOverflow, int32_t horizontalOverflow, bool updateBounds, int32_t anchor, float extentsX,
    float extentsY, float pivotX, float pivotY, bool keepLinesBeyondHeight, bool alignByGeometry) {
  NativeTextGenerator& generator = GeneratorOf(self);
  TextRenderingPrivate::NativeTextGenerationSettings s;
  s.font = dynamic_cast<NativeFont*>(OptionalNativeObject(font));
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
  const std::string utf8 = str ? RuntimeApi::StringToUTF8(str) : std::string();
  return generator.Populate(utf8.c_str(), s);
}
void TextGenerator_CUSTOM_INTERNAL_get_rectExtents(VE::TextGenerator* self, VE::Rect& value) {
  const NativeTextGenerator& generator = GeneratorOf(self);
  value = VE::Rect{0.0f, 0.0f, generator.GetExtentsWidth(), generator.GetExtentsHeight()};
}
int32_t TextGenerator_Get_Custom_PropVertexCount(VE::TextGenerator* self) { return GeneratorOf(self).GetVertexCount(); }
int32_t TextGenerator_Get_Custom_PropCharacterCount(VE::TextGenerator* self) {
  return GeneratorOf(self).GetCharacterCount();
}
int32_t TextGenerator_Get_Custom_PropLineCount(VE::TextGenerator* self) { return GeneratorOf(self).GetLineCount(); }
void TextGenerator_CUSTOM_GetVerticesInternal(VE::TextGenerator* self, ManagedObject* vertices) {
  RequireList(vertices);
  CopyIntoList<VE::UIVertex>(vertices, GeneratorOf(self).GetVertices());
}
void TextGenerator_CUSTOM_GetCharactersInternal(VE::TextGenerator* self, ManagedObject* characters) {
  RequireList(characters);
  CopyIntoList<VE::UICharInfo>(characters, GeneratorOf(self).GetCharacters());
}
void TextGenerator_CUSTOM_GetLinesInternal(VE::TextGenerator* self, ManagedObject* lines) {
  RequireList(lines);
  CopyIntoList<VE::UILineInfo>(lines, GeneratorOf(self).GetLines());
}

#define VELTO_TEXT_GENERATOR_CALL(name, function) VELTO_INTERNAL_CALL("VeltoEngine.TextGenerator::" name, function)
VELTO_TEXT_GENERATOR_CALL("Init", TextGenerator_CUSTOM_Init);
VELTO_TEXT_GENERATOR_CALL("Dispose_cpp", TextGenerator_CUSTOM_Dispose_cpp);
VELTO_TEXT_GENERATOR_CALL("INTERNAL_CALL_Populate_Internal_cpp", TextGenerator_CUSTOM_INTERNAL_CALL_Populate_Internal_cpp);
VELTO_TEXT_GENERATOR_CALL("INTERNAL_get_rectExtents", TextGenerator_CUSTOM_INTERNAL_get_rectExtents);
VELTO_TEXT_GENERATOR_CALL("get_vertexCount", TextGenerator_Get_Custom_PropVertexCount);
VELTO_TEXT_GENERATOR_CALL("get_characterCount", TextGenerator_Get_Custom_PropCharacterCount);
VELTO_TEXT_GENERATOR_CALL("get_lineCount", TextGenerator_Get_Custom_PropLineCount);
VELTO_TEXT_GENERATOR_CALL("GetVerticesInternal", TextGenerator_CUSTOM_GetVerticesInternal);
VELTO_TEXT_GENERATOR_CALL("GetCharactersInternal", TextGenerator_CUSTOM_GetCharactersInternal);
VELTO_TEXT_GENERATOR_CALL("GetLinesInternal", TextGenerator_CUSTOM_GetLinesInternal);
#undef VELTO_TEXT_GENERATOR_CALL

}  // namespace
