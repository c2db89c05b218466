/*
 * Draws a widget from a single engine sprite, or from a material's texture when no sprite is set.
 * Setters that change what is drawn with take the widget out of its panel before storing the new
 * value. Each frame a sprite waiting in nextSprite is taken over first, then a fixed aspect ratio
 * is turned into a draw area, which the drawing dimensions read when the geometry is filled.
 */
#include "Game/Toolkits/Widgets/Drawing/UISprite2D.h"

#include <string>

#include "Game/Toolkits/Widgets/Core/TarqTexts.h"

namespace Tarq {
namespace VE = VeltoEngine;

void UISprite2D::SetSprite(VE::Sprite* value) {
  if (!VE::Object::OperatorNotEqual(sprite, value)) return;
  RemoveFromPanel();
  sprite = value;
  // A waiting sprite is dropped, or the next frame would replace the one just set.
  nextSprite = nullptr;
  FindOrCreatePanel();
}

void UISprite2D::set_materialBody(VE::Material* value) {
  if (!VE::Object::OperatorNotEqual(material, value)) return;
  RemoveFromPanel();
  material = value;
  // -1 means unknown: the new material may bring another shader, so the premultiplied answer must
  // be worked out again.
  pmaState = -1;
  MarkAsChanged();
}

VE::Shader* UISprite2D::get_shaderBody() {
  // The material's shader wins over the widget's own. The default is searched for only when
  // neither exists, and is then kept.
  if (VE::Present(material)) return material->get_shader();
  if (!VE::Present(shader)) shader = VE::Shader::Find(MakeManagedString(Texts::kDefaultWidgetShader));
  return shader;
}

void UISprite2D::set_shaderBody(VE::Shader* value) {
  if (!VE::Object::OperatorNotEqual(shader, value)) return;
  RemoveFromPanel();
  shader = value;
  // With a material present, get_shader does not look at this field, so the cached alpha state
  // still holds.
  if (!VE::Present(material)) {
    pmaState = -1;
    MarkAsChanged();
  }
}

VE::Texture* UISprite2D::get_mainTextureBody() {
  if (VE::Present(sprite)) return sprite->get_texture();
  if (VE::Present(material)) return material->GetMainTexture();
  return nullptr;
}

bool UISprite2D::GetPremultipliedAlphaBody() {
  if (pmaState != -1) return pmaState == 1;
  VE::Shader* s = get_shader();
  // The answer comes from a marker in the shader's name. A missing shader is cached as 0 as well,
  // until one of the setters above resets the state.
  const bool premultiplied =
      VE::Present(s) && RuntimeApi::StringToUTF8(s->get_name()).find(Texts::kPremultipliedMarker) != std::string::npos;
  pmaState = premultiplied ? 1 : 0;
  return premultiplied;
}

void UISprite2D::SpritePadding(int32_t& sw, int32_t& sh, int32_t& padLeft, int32_t& padBottom, int32_t& padRight,
                               int32_t& padTop) {
  // The sprite must be present. The full rectangle is compared with the part that holds texels: 64
  // wide with 50 used at offset 4 gives padding 4 on the left and 64 - 50 - 4 = 10 on the right.
  const VE::Rect r = sprite->get_rect();
  const VE::Rect t = sprite->get_textureRect();
  const VE::Vector2 offset = sprite->GetTextureRectOffset();
  sw = VE::Mathf::RoundToInt(r.width);
  sh = VE::Mathf::RoundToInt(r.height);
  padLeft = VE::Mathf::RoundToInt(offset.x);
  padBottom = VE::Mathf::RoundToInt(offset.y);
  padRight = VE::Mathf::RoundToInt(r.width - t.width - offset.x);
  padTop = VE::Mathf::RoundToInt(r.height - t.height - offset.y);
}

VE::Vector4 UISprite2D::GetDrawingDimensionsBody() {
  const VE::Vector2 o = GetPivotOffset();
  float x0 = -o.x * float(width), y0 = -o.y * float(height);
  float x1 = x0 + float(width), y1 = y0 + float(height);
  if (VE::Present(sprite) && type != Type::Tiled) {
    int32_t sw = 0, sh = 0, padLeft = 0, padBottom = 0, padRight = 0, padTop = 0;
    SpritePadding(sw, sh, padLeft, padBottom, padRight, padTop);
    float xs = 1.0f, ys = 1.0f;
    // Here sw already includes the padding, so the scale maps the full sprite onto the widget. An
    // odd size puts one extra pixel on the right or top. Sliced and advanced sprites keep a scale
    // of 1.
    if (sw > 0 && sh > 0 && (type == Type::Simple || type == Type::Filled)) {
      padRight += sw & 1;
      padTop += sh & 1;
      xs = float(width) / float(sw);
      ys = float(height) / float(sh);
    }
    if (MirrorsHorizontally()) {
      x0 += xs * float(padRight);
      x1 -= xs * float(padLeft);
    } else {
      x0 += xs * float(padLeft);
      x1 -= xs * float(padRight);
    }
    if (MirrorsVertically()) {
      y0 += ys * float(padTop);
      y1 -= ys * float(padBottom);
    } else {
      y0 += ys * float(padBottom);
      y1 -= ys * float(padTop);
    }
  }
  float bx = 0.0f, by = 0.0f;
  // With a fixed aspect the draw area must cut exact fractions of the widget, so no room is held
  // back for borders.
  if (!fixedAspect) {
    const VE::Vector4 b = VE::Vector4::MultiplyScalar(border, pixelSize);
    bx = b.x + b.z;
    by = b.y + b.w;
  }
  const VE::Vector4 r = drawArea;
  return VE::Vector4{VE::Mathf::Lerp(x0, x1 - bx, r.x), VE::Mathf::Lerp(y0, y1 - by, r.y),
                     VE::Mathf::Lerp(x0 + bx, x1, r.z), VE::Mathf::Lerp(y0 + by, y1, r.w)};
}

void UISprite2D::OnFrameBody() {
  if (nextSprite) {
    // SetSprite clears nextSprite itself; the line after covers a waiting sprite equal to the
    // current one. Null means nothing is waiting, so a sprite cannot be removed this way.
    if (VE::Object::OperatorNotEqual(nextSprite, sprite)) SetSprite(nextSprite);
    nextSprite = nullptr;
  }
  UISpriteBase::OnFrameBody();
  if (!fixedAspect || !VE::Present(get_mainTexture()) || !VE::Present(sprite)) return;
  int32_t sw = 0, sh = 0, padLeft = 0, padBottom = 0, padRight = 0, padTop = 0;
  SpritePadding(sw, sh, padLeft, padBottom, padRight, padTop);
  const float ratio = float(sw + padLeft + padRight) / float(sh + padBottom + padTop);
  const float aspect = float(width) / float(height);
  // The widget is wider than the picture, so both sides are cut equally. At 200 by 100 with ratio
  // 1, v is (200 - 100) / 200 * 0.5 = 0.25 and the picture spans 0.25 to 0.75 of the width.
  if (ratio < aspect) {
    const float v = (float(width) - float(height) * ratio) / float(width) * 0.5f;
    SetDrawArea(VE::Vector4{v, 0.0f, 1.0f - v, 1.0f});
  } else {
    const float v = (float(height) - float(width) / ratio) / float(height) * 0.5f;
    SetDrawArea(VE::Vector4{0.0f, v, 1.0f, 1.0f - v});
  }
}

void UISprite2D::MakePixelPerfectBody() {
  UISpriteBase::MakePixelPerfectBody();
  if (type == Type::Tiled || !VE::Present(get_mainTexture())) return;
  // A bordered sprite of these types can stretch to any size, so its size is left alone.
  if ((type == Type::Sliced || type == Type::Advanced) && HasBorder()) return;
  if (!VE::Present(sprite)) return;
  const VE::Rect r = sprite->get_rect();
  const int32_t w = VE::Mathf::RoundToInt(pixelSize * r.width), h = VE::Mathf::RoundToInt(pixelSize * r.height);
  SetWidth(w + (w & 1));
  SetHeight(h + (h & 1));
}

void UISprite2D::OnFillBody(TarqList<VE::Vector3>* verts, TarqList<VE::Vector2>* uvs, TarqList<VE::Color>* cols) {
  VE::Texture* tex = get_mainTexture();
  if (!VE::Present(tex)) return;
  const float tw = float(tex->get_width()), th = float(tex->get_height());
  // An empty texture has no texel to map.
  if (!(tw > 0.0f && th > 0.0f)) return;
  // Without a sprite the whole texture is drawn. The rectangle and border stay in pixels; the call
  // below scales them and runs the afterFill callback.
  VE::Rect outer = VE::Present(sprite) ? sprite->get_textureRect() : VE::Rect{0.0f, 0.0f, tw, th};
  FillFromTexturePixels(verts, uvs, cols, outer, border, tw, th);
}

}  // namespace Tarq
