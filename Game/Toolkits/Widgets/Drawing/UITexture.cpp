/*
 * Shows a texture on a widget, drawn either with the widget's own texture and shader or with a
 * custom material. Setters take one of two routes: where the draw call serves this widget alone
 * and no custom material is present, a new texture or shader goes straight to that draw call;
 * otherwise the widget leaves its panel, forgets its premultiplied alpha answer and is marked
 * changed. Geometry comes from the draw area, which the per-frame step narrows when the aspect
 * ratio is kept, and the fill step turns the UV rectangle into texture pixels.
 */
#include "Game/Toolkits/Widgets/Drawing/UITexture.h"

#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"
#include "Game/Toolkits/Widgets/Drawing/UIPanel.h"

namespace Tarq {
namespace VE = VeltoEngine;
namespace {
float TextureLerpClamped(float a, float b, float t) { return VE::Mathf::Lerp(a, b, t); }

// The widget's draw call holds it alone: no other widget of its panel is linked to it.
bool HoldsOnlyThisWidget(UITexture* w) {
  // With no draw call or panel yet, false sends the setters down the full route.
  if (!w->drawCall || !VE::Present(w->panel)) return false;
  TarqList<UIWidget*>* list = w->panel->widgetList;
  for (int32_t i = 0; i < list->size; ++i) {
    UIWidget* other = (*list->buffer)[size_t(i)];
    if (other != w && VE::Present(other) && other->drawCall == w->drawCall) return false;
  }
  return true;
}
}  // namespace

VE::Texture* UITexture::get_mainTextureBody() {
  // The widget's own texture wins over the material's, the reverse of get_shaderBody, where the
  // material wins.
  if (VE::Present(texture)) return texture;
  if (VE::Present(customMaterial)) return customMaterial->GetMainTexture();
  return nullptr;
}

void UITexture::set_mainTextureBody(VE::Texture* value) {
  if (VE::Object::OperatorEqual(texture, value)) return;
  if (HoldsOnlyThisWidget(this) && !VE::Present(customMaterial)) {
    texture = value;
    drawCall->set_mainTexture(value);
    return;
  }
  RemoveFromPanel();
  texture = value;
  premultipliedCache = -1;
  MarkAsChanged();
}

void UITexture::set_materialBody(VE::Material* value) {
  if (VE::Object::OperatorEqual(customMaterial, value)) return;
  RemoveFromPanel();
  // The material brings its own shader, so a shader set earlier must not linger behind it.
  customShader = nullptr;
  customMaterial = value;
  premultipliedCache = -1;
  MarkAsChanged();
}

VE::Shader* UITexture::get_shaderBody() {
  if (VE::Present(customMaterial)) return customMaterial->get_shader();
  // The default shader is looked up on first need and kept in customShader, so later calls skip
  // the search while it stays present.
  if (!VE::Present(customShader)) customShader = VE::Shader::Find(MakeManagedString(Texts::kTextureWidgetShader));
  return customShader;
}

void UITexture::set_shaderBody(VE::Shader* value) {
  if (VE::Object::OperatorEqual(customShader, value)) return;
  if (HoldsOnlyThisWidget(this) && !VE::Present(customMaterial)) {
    customShader = value;
    drawCall->set_shader(value);
    return;
  }
  RemoveFromPanel();
  customShader = value;
  premultipliedCache = -1;
  // An explicit shader ends the custom material, since get_shaderBody would otherwise go on
  // answering from the material.
  customMaterial = nullptr;
  MarkAsChanged();
}

bool UITexture::IsPremultipliedAlpha() {
  // -1 means not yet worked out. A missing material or shader is stored as 0, and that answer
  // stands until something resets the cache to -1.
  if (premultipliedCache == -1) {
    VE::Material* m = get_material();
    premultipliedCache =
        VE::Present(m) && VE::Present(m->get_shader()) &&
                RuntimeApi::StringToUTF8(m->get_shader()->get_name()).find(Texts::kPremultipliedMarker) !=
                    std::string::npos
            ? 1
            : 0;
  }
  return premultipliedCache == 1;
}

void UITexture::SetBorder(VE::Vector4 value) {
  if (!VE::Vector4::OperatorNotEqual(border, value)) return;
  border = value;
  MarkAsChanged();
}

void UITexture::SetUVRect(VE::Rect value) {
  if (uvRect.x == value.x && uvRect.y == value.y && uvRect.width == value.width && uvRect.height == value.height)
    return;
  uvRect = value;
  MarkAsChanged();
}

void UITexture::SetKeepAspect(bool value) {
  if (keepAspect == value) return;
  keepAspect = value;
  // Back to the full widget, so no bars remain once the aspect is released; if it is kept,
  // OnFrameBody narrows the area again.
  drawArea = VE::Vector4{0.0f, 0.0f, 1.0f, 1.0f};
  MarkAsChanged();
}

VE::Vector4 UITexture::GetDrawingDimensionsBody() {
  const VE::Vector2 o = GetPivotOffset();
  float x0 = -o.x * float(width), y0 = -o.y * float(height);
  float x1 = x0 + float(width), y1 = y0 + float(height);
  if (VE::Present(texture) && type != Type::Tiled) {
    const int32_t tw = texture->get_width(), th = texture->get_height();
    float pr = 0.0f, pt = 0.0f, sx = 1.0f, sy = 1.0f;
    // An odd texture side gives up one texel of the drawn area, scaled to widget units. A 101
    // texel wide texture on a 202 wide widget has sx = 2, so one side edge moves in by 2. Other
    // types keep zero padding.
    if (tw > 0 && th > 0 && (type == Type::Simple || type == Type::Filled)) {
      pr = (tw & 1) ? 1.0f : 0.0f;
      pt = (th & 1) ? 1.0f : 0.0f;
      sx = (1.0f / float(tw)) * float(width);
      sy = (1.0f / float(th)) * float(height);
    }
    if (MirrorsHorizontally())
      x0 += pr * sx;
    else
      x1 -= pr * sx;
    if (MirrorsVertically())
      y0 += pt * sy;
    else
      y1 -= pt * sy;
  }
  // Holding back the border keeps room for it however small the draw area gets. At width 100 with
  // borders of 10 and 10, a draw area with x and z both 0.5 gives edges 40 and 60 from the left,
  // still 20 apart.
  const float fw = keepAspect ? 0.0f : border.x + border.z;
  const float fh = keepAspect ? 0.0f : border.y + border.w;
  return VE::Vector4{TextureLerpClamped(x0, x1 - fw, drawArea.x), TextureLerpClamped(y0, y1 - fh, drawArea.y),
                     TextureLerpClamped(x0 + fw, x1, drawArea.z), TextureLerpClamped(y0 + fh, y1, drawArea.w)};
}

void UITexture::MakePixelPerfectBody() {
  UISpriteBase::MakePixelPerfectBody();
  if (type == Type::Tiled) return;
  VE::Texture* tex = get_mainTexture();
  if (!VE::Present(tex)) return;
  // A sliced texture with a border is meant to stretch, so its size is left alone.
  if ((type == Type::Sliced || type == Type::Advanced) && HasBorder()) return;
  const int32_t w = tex->get_width(), h = tex->get_height();
  // Odd sizes go up to the next even number, 101 to 102.
  SetWidth(w + (w & 1));
  SetHeight(h + (h & 1));
}

void UITexture::OnFrameBody() {
  UIWidget::OnFrameBody();
  if (!keepAspect) return;
  VE::Texture* tex = get_mainTexture();
  if (!VE::Present(tex)) return;
  int32_t tw = tex->get_width(), th = tex->get_height();
  // The same rounding as in MakePixelPerfectBody, so a widget at its pixel-perfect size gets no
  // bars.
  if (tw & 1) ++tw;
  if (th & 1) ++th;
  const float ta = float(tw) / float(th), wa = float(width) / float(height);
  // The texture is narrower than the widget, so the bars go left and right. A 100 by 100 texture
  // in a 200 by 100 widget gives x = 0.25 and a draw area from 0.25 to 0.75, which is 100 wide.
  if (ta < wa) {
    const float x = (float(width) - float(height) * ta) / float(width) * 0.5f;
    SetDrawArea(VE::Vector4{x, 0.0f, 1.0f - x, 1.0f});
  } else {
    const float y = (float(height) - float(width) / ta) / float(height) * 0.5f;
    SetDrawArea(VE::Vector4{0.0f, y, 1.0f, 1.0f - y});
  }
}

void UITexture::OnFillBody(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols) {
  VE::Texture* tex = get_mainTexture();
  if (!VE::Present(tex)) return;
  const float tw = float(tex->get_width()), th = float(tex->get_height());
  // An empty texture has no texel to map.
  if (!(tw > 0.0f && th > 0.0f)) return;
  // UVs are fractions of the texture, while the fill works in pixels: x 0.5 and width 0.5 on a 256
  // wide texture become 128 and 128.
  VE::Rect outer{uvRect.x * tw, uvRect.y * th, tw * uvRect.width, th * uvRect.height};
  FillFromTexturePixels(verts, uvs, cols, outer, border, tw, th);
}

}  // namespace Tarq
