/*
 * Draws a text component on the screen and reports the rectangle it covers. Render and
 * GetScreenRect both pick a font with GetFontAndMaterial, fetch the laid-out text with LookUpText
 * and place it with GetOriginOffset, so a change to placement in one has to be matched in the
 * other. Pixel-correct text is placed in whole pixels; otherwise the view spans 0 to 1 on both
 * axes and the transform's scale sizes the text. The transform's position is a fraction of the
 * view in both modes.
 */
#include "Runtime/Text/GUIText.h"

#include <cmath>
#include <string>

#include "Runtime/Camera/CameraServices.h"
#include "Runtime/Camera/DeviceMatrices.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Materials/Material.h"
#include "Runtime/Materials/PassContext.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/HierarchyTransfer.h"
#include "Runtime/Objects/ObjectTransferSlots.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Rendering/EffectGeometry.h"
#include "Runtime/Rendering/ImmediateDrawing.h"
#include "Runtime/Serialization/Transfers.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextCache.h"

namespace TextRenderingPrivate {

namespace {

constexpr TransferMetaFlags kMetaUndoIgnored = 0x800;

/// UTF-8 to UTF-16 (invalid sequences become U+FFFD).
std::u16string ToUTF16(const char* s, size_t n) {
  std::u16string out;
  // Enough for any input, since no byte produces more than one UTF-16 unit.
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    const uint8_t b = uint8_t(s[i]);
    // Stays in place for a stray continuation byte or a sequence cut off by the end of the string.
    // Only one byte is consumed then, so decoding resumes at the next one.
    uint32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b >> 5) == 6 && i + 1 < n) {
      // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      c = ((b & 0x1Fu) << 6) | (uint8_t(s[i + 1]) & 0x3Fu);
      len = 2;
    } else if ((b >> 4) == 14 && i + 2 < n) {
      c = ((b & 0x0Fu) << 12) | ((uint8_t(s[i + 1]) & 0x3Fu) << 6) | (uint8_t(s[i + 2]) & 0x3Fu);
      len = 3;
    } else if ((b >> 3) == 30 && i + 3 < n) {
      c = ((b & 0x07u) << 18) | ((uint8_t(s[i + 1]) & 0x3Fu) << 12) | ((uint8_t(s[i + 2]) & 0x3Fu) << 6) |
          (uint8_t(s[i + 3]) & 0x3Fu);
      len = 4;
    }
    // Characters beyond 16 bits become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose
    // upper part 0x3D gives D83D and whose lower ten bits 0x200 give DE00.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      // Four bytes can encode values past 0x10FFFF, which UTF-16 cannot express.
      out.push_back(char16_t(c > 0x10FFFF ? 0xFFFD : c));
    }
    i += len;
  }
  return out;
}

// Halves go up for negative values too: -2.5 becomes -2, where std::round would give -3.
float Round(float v) { return std::floor(v + 0.5f); }

}  // namespace

GUIText::GUIText(MemoryLabel label, ObjectCreationMode mode) : Super(label, mode) {}
GUIText::~GUIText() = default;

void GUIText::ResetToDefaults() {
  Super::ResetToDefaults();
  m_Anchor = 0;
  m_Alignment = 0;
  m_PixelCorrect = true;
  m_LineSpacing = 1.0f;
  m_TabSize = 4.0f;
  m_PixelOffset = Vector2f(0.0f, 0.0f);
}

// One body serves every transfer type, so the names and order here define the stored form. The
// alignment after the string is needed because its byte length varies.
template <class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer) {
  Super::Transfer(transfer);
  transfer.SetVersion(3);
  transfer.Transfer(m_Text, "m_Text", kMetaUndoIgnored);
  transfer.Align();
  transfer.Transfer(m_Anchor, "m_Anchor", kMetaUndoIgnored);
  transfer.Transfer(m_Alignment, "m_Alignment", kMetaUndoIgnored);
  transfer.Transfer(m_PixelOffset, "m_PixelOffset", kMetaCompactValue);
  transfer.Transfer(m_LineSpacing, "m_LineSpacing");
  transfer.Transfer(m_TabSize, "m_TabSize");
  transfer.Transfer(m_Font, "m_Font");
  transfer.Transfer(m_Material, "m_Material");
  transfer.Transfer(m_FontSize, "m_FontSize");
  transfer.Transfer(m_FontStyle, "m_FontStyle");
  transfer.Transfer(m_Color, "m_Color");
  transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
  transfer.Transfer(m_RichText, "m_RichText");
}

// Fills in whatever the component lacks: first the font's default material, then the built-in font
// and its material. On false, font may still be set, and GetScreenRect makes use of that.
bool GUIText::GetFontAndMaterial(Font*& font, Material*& material) {
  font = m_Font.Dereference();
  material = m_Material.Dereference();
  if (font && !material) material = font->m_DefaultMaterial.Dereference();
  if (!font || !material) {
    // Shared by all components, so the missing-material message is logged at most once. Later
    // calls carry on to the final check and return false there if no material was found.
    static bool s_TriedDefault = false;
    const bool firstTry = !s_TriedDefault;
    s_TriedDefault = true;
    Font* builtin = TextCache::GetDefaultFont();
    if (!builtin) {
      LogString("Couldn't load default font!");
      return false;
    }
    Material* builtinMaterial = builtin->m_DefaultMaterial.Dereference();
    if (firstTry && !builtinMaterial) {
      LogString("Couldn't load default font material!");
      return false;
    }
    // Each half is replaced separately, so a component's own material is kept when only its font
    // is missing.
    if (!font) font = builtin;
    if (!material) material = builtinMaterial;
  }
  return font && material;
}

TextCacheEntry* GUIText::LookUpText(Font& font) {
  const std::u16string text = ToUTF16(m_Text.c_str(), m_Text.size());
  // The fixed 0.0f and 1.0f stand where the style text passes its wrap width and pixels per point.
  return TextCache::Resolve(TextCache::GetGenerator(
      reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), &font, m_Anchor, m_Alignment, m_RichText,
      m_PixelCorrect, m_Color, m_FontSize, 0.0f, m_TabSize, m_LineSpacing, 1.0f, m_FontStyle));
}

// Gives the offset from the component's position to the text. Render asks for the alignment part
// because the mesh of centred or right-aligned text starts from the middle or right edge;
// GetScreenRect leaves it out because it needs the left edge. Centred pixel-correct text 101 wide
// shifts by Round(50.5) = 51.
Vector2f GUIText::GetOriginOffset(const TextCacheEntry& entry, bool withAlignment) const {
  const float w = entry.rect.width, h = entry.rect.height;
  Vector2f o = entry.GetAnchorPoint(Rectf(0.0f, 0.0f, -w, 2.0f * h));
  if (withAlignment) {
    if (entry.alignment == 1) o.x += m_PixelCorrect ? Round(w * 0.5f) : w * 0.5f;
    if (entry.alignment == 2) o.x += w;
  }
  return o;
}

Matrix4x4f GUIText::GetViewMatrix(const Rectf& r, const TextCacheEntry& entry, const Font& font) const {
  const Vector2f o = GetOriginOffset(entry, true);
  const Transform* transform = GetTransform();
  const Vector3f p = transform ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
  Matrix4x4f view;
  view.SetIdentity();
  if (m_PixelCorrect) {
    // Rounding puts the origin on a whole pixel: 0.25 of a view 801 wide is 200.25 and becomes
    // 200.
    const float px = std::floor(p.x * r.width + m_PixelOffset.x + 0.5f);
    const float py = std::floor(p.y * r.height + m_PixelOffset.y + 0.5f);
    // (x, y, z) -> (P.x + o.x + x, P.y + o.y - y, z)
    view.Get(0, 3) = px + o.x;
    // The mesh's y axis runs opposite to the screen's, hence the sign change here and the negative
    // factor in the scaled branch.
    view.Get(1, 1) = -1.0f;
    view.Get(1, 3) = py + o.y;
  } else {
    const Vector3f s = transform ? transform->GetWorldScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // Text units become fractions of the view: scale 1 and a pixel scale of 0.1 give 0.005, so
    // text 100 units wide covers half the view.
    const float sx = s.x * font.m_PixelScale * 0.05f;
    const float sy = s.y * font.m_PixelScale * -0.05f;
    // (x, y, z) -> (p.x + sx (x + o.x), p.y + sy (y - o.y), z)
    view.Get(0, 0) = sx;
    view.Get(0, 3) = p.x + o.x * sx;
    view.Get(1, 1) = sy;
    view.Get(1, 3) = p.y - o.y * sy;
  }
  return view;
}

// Everything that can fail is looked up before device state changes, so the early returns have
// nothing to restore.
void GUIText::Render(const Rectf& r) {
  if (m_Text.empty()) return;
  Font* font = nullptr;
  Material* material = nullptr;
  if (!GetFontAndMaterial(font, material)) return;
  TextCacheEntry* entry = LookUpText(*font);
  Mesh* mesh = entry ? entry->GetMesh() : nullptr;
  if (!mesh || mesh->GetPrimitiveCount() == 0) return;
  GfxDevice* device = GetMainGfxDevice();
  PassContext* context = GetSharedPassContext();
  if (!device || !context) return;
  const Matrix4x4f savedWorld = device->GetWorldMatrix();
  const Matrix4x4f savedView = device->GetViewMatrix();
  const Matrix4x4f savedProjection = device->GetProjectionMatrix();

  const Matrix4x4f view = GetViewMatrix(r, *entry, *font);
  if (m_PixelCorrect) {
    LoadPixelMatrix(Rectf(0.0f, 0.0f, r.width, r.height), *device, true, false);
  } else {
    Matrix4x4f projection;
    // Maps 0 to 1 onto the whole view, so a transform at (0.5, 0.5) sits in the centre.
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device->SetProjectionMatrix(projection);
  }
  device->SetViewMatrix(view);
  Matrix4x4f identity;
  identity.SetIdentity();
  // The view matrix already holds the object's position and scale; a leftover world matrix would
  // move the text again.
  device->SetWorldMatrix(identity);
  const int32_t passes = material->GetPassCount();
  for (int32_t pass = 0; pass < passes; ++pass) {
    const ChannelBindings* bindings = material->SetPass(pass, *context, 0);
    if (!bindings) continue;
    const VertexInputAssignment inputs = EffectVertexInputsForPass(bindings);
    for (uint32_t sub = 0; sub < mesh->GetSubMeshCount(); ++sub) DrawMeshRaw(inputs, *mesh, int32_t(sub));
  }
  device->SetWorldMatrix(savedWorld);
  device->SetViewMatrix(savedView);
  device->SetProjectionMatrix(savedProjection);
}

Rectf GUIText::GetScreenRect(const Rectf&) {
  if (m_Text.empty()) return Rectf();
  Font* font = nullptr;
  Material* material = nullptr;
  // Measuring needs only a font, so a missing material is no reason to give up. Past this line
  // font is never null.
  if (!GetFontAndMaterial(font, material) && !font) return Rectf();
  const TextCacheEntry* entry = LookUpText(*font);
  if (!entry) return Rectf();
  const Vector2f o = GetOriginOffset(*entry, false);
  const float w = entry->rect.width, h = entry->rect.height;
  int32_t screenWidth = 0, screenHeight = 0;
  GetCameraServices().GetScreenSize(screenWidth, screenHeight);
  const float W = float(screenWidth), H = float(screenHeight);
  const Transform* transform = GetTransform();
  const Vector3f p = transform ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
  if (m_PixelCorrect) {
    const float x = o.x + std::floor(W * p.x + m_PixelOffset.x + 0.5f);
    const float top = o.y + std::floor(H * p.y + m_PixelOffset.y + 0.5f);
    // The rectangle starts at its lower edge with y running up: with top at 300 and a height of 20
    // it spans 280 to 300.
    return Rectf(x, top - h, w, h);
  }
  const Vector3f s = transform ? transform->GetWorldScale() : Vector3f(1.0f, 1.0f, 1.0f);
  const float sx = s.x * font->m_PixelScale * 0.05f;
  const float sy = s.y * font->m_PixelScale * -0.05f;
  const float x = (o.x * sx + p.x) * W;
  const float top = (p.y - o.y * sy) * H;
  // Negative for a positive scale, because sy is: h = 20, sy = -0.005 and H = 600 give -60. Adding
  // it moves from the top to the lower edge, and negating it gives the height of 60.
  const float heightTerm = h * sy * H;
  return Rectf(x, top + heightTerm, w * sx * W, -heightTerm);
}

// Transfer's template body is visible only in this source file, so its instantiations have to be
// made here.
VELTO_INSTANTIATE_TRANSFER(GUIText)
VELTO_IMPLEMENT_TRANSFER_SLOTS(GUIText)

}  // namespace TextRenderingPrivate

void RegisterGUITextClass() {
  AddClassImplementation(MakeClassImplementation<TextRenderingPrivate::GUIText>(nullptr, nullptr, nullptr));
}
