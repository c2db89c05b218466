/*
 * Builds sprite collections at run time from texture regions or from a packer's text description.
 * The entry points for a single region, for several regions and for packer text all end in
 * BuildFromRegions, which creates the collection, its material and its scale, then calls
 * BuildEntry for the quad of each sprite. The name, region, trim, anchor and rotation arrays run
 * in parallel, with the region array setting the count. Regions are in pixels counted from the top
 * of the texture, while the finished positions are in world units around the anchor.
 */
#include "Game/Toolkits/Sprites/PlivCollectionBuilder.h"

#include <string>
#include <vector>

#include "Managed/Engine/Random.h"

namespace Pliv {
namespace VE = VeltoEngine;
namespace {
// Integers of a packer line's white-space separated parts after the letter; fewer parts than
// needed raise the index exception, a part that is no integer the parse exception.
int32_t ParseInteger(const std::string& text) {
  size_t used = 0;
  int32_t value = 0;
  // std::stoi throws on text that is no number and on values out of range; both become the same
  // format exception below.
  try {
    value = std::stoi(text, &used);
  } catch (...) {
    used = 0;
  }
  // The whole text must be consumed: "12px" uses 2 of 4 characters and is refused.
  if (used == 0 || used != text.size())
    RuntimeApi::RaiseException(RuntimeApi::NewExceptionByName(nullptr, "System", "FormatException",
                                                              "Input string was not in a correct format."));
  return value;
}

std::vector<std::string> SplitWhite(const std::string& line) {
  std::vector<std::string> parts;
  std::string current;
  // A part is stored only when it holds characters, so runs of blanks and blanks at either end
  // give no empty parts.
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

VE::Rect FourIntegers(const std::string& line) {
  const std::vector<std::string> parts = SplitWhite(line);
  // Part 0 is the line's letter, so four numbers need five parts: "s 10 20 30 40" gives x 10, y
  // 20, width 30 and height 40.
  if (parts.size() < 5) RuntimeApi::RaiseIndexOutOfRangeException();
  return VE::Rect{float(ParseInteger(parts[1])), float(ParseInteger(parts[2])), float(ParseInteger(parts[3])),
                  float(ParseInteger(parts[4]))};
}

// Drops the letter and the character after it: "n hero" gives "hero". Shorter lines give an empty
// text, which ParseInteger refuses.
std::string Rest(const std::string& line) { return line.size() > 2 ? line.substr(2) : std::string(); }
}  // namespace

PlivSpriteCollectionData* PlivCollectionBuilder::BuildFromTextureRegion(VE::Texture* texture, PlivCollectionSize* size,
                                                                        float x, float y, float width, float height,
                                                                        float anchorX, float anchorY) {
  auto* names = ManagedArrayOf<ManagedString*>::New(1);
  (*names)[0] = MakeManagedString(kSpriteName);
  auto* regions = ManagedArrayOf<VE::Rect>::New(1);
  (*regions)[0] = VE::Rect{x, y, width, height};
  auto* anchors = ManagedArrayOf<VE::Vector2>::New(1);
  (*anchors)[0] = VE::Vector2{anchorX, anchorY};
  return BuildFromTexture(texture, size, names, regions, anchors);
}

PlivSpriteCollectionData* PlivCollectionBuilder::BuildFromTexture(VE::Texture* texture, PlivCollectionSize* size,
                                                                  ManagedArrayOf<ManagedString*>* names,
                                                                  ManagedArrayOf<VE::Rect>* regions,
                                                                  ManagedArrayOf<VE::Vector2>* anchors) {
  if (!texture) RuntimeApi::RaiseNullReferenceException();
  // Null trims and rotations make every sprite upright, with a frame as large as its region.
  return BuildFromRegions(nullptr, texture, size, names, regions, nullptr, anchors, texture->get_width(),
                          texture->get_height(), nullptr);
}

PlivSpriteCollectionData* PlivCollectionBuilder::BuildFromRegions(
    VE::GameObject* parent, VE::Texture* texture, PlivCollectionSize* size, ManagedArrayOf<ManagedString*>* names,
    ManagedArrayOf<VE::Rect>* regions, ManagedArrayOf<VE::Rect>* trimRects, ManagedArrayOf<VE::Vector2>* anchors,
    int32_t textureWidth, int32_t textureHeight, ManagedArrayOf<bool>* rotated) {
  // Checked before anything is created, so a missing argument leaves no half-built object behind.
  // A missing parent is allowed and gets a new object.
  if (!size || !texture || !names || !regions || !anchors) RuntimeApi::RaiseNullReferenceException();
  VE::GameObject* holder = parent;
  if (!holder) {
    holder = RuntimeApi::New<VE::GameObject>(MakeManagedString(kObjectName));
  }
  PlivSpriteCollectionData* data = holder->AddComponentGeneric<PlivSpriteCollectionData>();
  data->createdAtRuntime = true;
  data->version = 3;
  data->alphaPremultiplied = false;
  // The product of both fields is the number of pixels per world unit: 100 pixels per unit gives 2
  // * 50 = 100, and an orthographic size of 10 with a height of 640 gives 0.1 * 320 = 32.
  if (size->kind == PlivSizing::PixelsPerWorldUnit) {
    data->orthoSizeReciprocal = 2.0f;
    data->pixelHalfHeight = size->pixelsPerWorldUnit * 0.5f;
  } else {
    data->orthoSizeReciprocal = 1.0f / size->orthographicSize;
    data->pixelHalfHeight = size->height * 0.5f;
  }
  // The sprite shader comes from the default resources; without it the collection has no
  // material and its sprites draw nothing.
  VE::Shader* shader = VE::Shader::Find(MakeManagedString(kShaderName));
  VE::Material* material = VE::Present(shader) ? RuntimeApi::New<VE::Material>(shader) : nullptr;
  if (material) material->SetMainTexture(texture);
  data->primaryMaterial = material;
  data->materials = ManagedArrayOf<VE::Material*>::New(1);
  (*data->materials)[0] = material;
  data->textures = ManagedArrayOf<VE::Texture*>::New(1);
  (*data->textures)[0] = texture;
  data->builderStamp = VE::Random::RangeInt(0, 2147483647);
  const float v = size->kind == PlivSizing::PixelsPerWorldUnit ? 0.5f : size->orthographicSize;
  const float w = size->kind == PlivSizing::PixelsPerWorldUnit ? size->pixelsPerWorldUnit : size->height;
  // World size of one pixel, the inverse of the product above: 2 * 0.5 / 100 = 0.01, or 2 * 10 /
  // 640 = 0.03125.
  const float u = 2.0f * v / w;
  const int32_t count = regions->Length();
  data->entries = ManagedArrayOf<PlivSpriteEntry*>::New(count);
  for (int32_t i = 0; i < count; ++i) {
    const bool turned = rotated ? At(rotated, i) : false;
    const VE::Rect region = (*regions)[size_t(i)];
    // Without a trim the frame has the sprite's upright size, so a turned region swaps its sides:
    // 30 x 50 in the texture is a frame of 50 x 30.
    const VE::Rect trim = trimRects ? At(trimRects, i)
                                    : (turned ? VE::Rect{0, 0, region.height, region.width}
                                              : VE::Rect{0, 0, region.width, region.height});
    (*data->entries)[size_t(i)] =
        BuildEntry(At(names, i), turned, textureWidth, textureHeight, u, region, trim, At(anchors, i));
  }
  // BuildEntry does not set a material, so each finished entry receives the shared one here.
  for (int32_t i = 0; i < count; ++i) (*data->entries)[size_t(i)]->material = data->primaryMaterial;
  return data;
}

// Produces one quad with its texture coordinates and boxes. The region says where the pixels lie
// in the texture; trim.x and trim.y shift the quad inside its frame, and trim.width and
// trim.height give the frame's size.
PlivSpriteEntry* PlivCollectionBuilder::BuildEntry(ManagedString* name, bool rotated, int32_t textureWidth,
                                                   int32_t textureHeight, float u, VE::Rect region, VE::Rect trim,
                                                   VE::Vector2 anchor) {
  auto* entry = RuntimeApi::New<PlivSpriteEntry>();
  entry->flipMode = rotated ? PlivFlip::RotatedByBuilder : PlivFlip::Upright;
  (*entry->sourceRegion)[0] = 0;
  entry->spriteName = name;
  entry->colliderKind = PlivCollider::Unset;
  const float W = float(textureWidth), H = float(textureHeight);
  const float rx = region.x, ry = region.y, rw = region.width, rh = region.height;
  const float uL = (rx + 0.001f) / W, uR = (rx + rw - 0.001f) / W;
  // Region rows count downwards while v grows upwards, hence the subtraction: with H = 100, ry =
  // 10 and rh = 20, vT is about 0.9 and vB about 0.7.
  const float vB = 1.0f - (ry + rh + 0.001f) / H, vT = 1.0f - (ry - 0.001f) / H;
  // The quad's top left corner relative to the anchor, with y turned upwards. An anchor of (15,
  // 10), no trim shift and u = 0.01 give (-0.15, 0.10).
  VE::Vector2 o{(trim.x - anchor.x) * u, (anchor.y - trim.y) * u};
  // A turned sprite stands rw pixels high, and its corners are written upwards from the bottom, so
  // the origin drops from the top edge to the bottom one.
  if (rotated) o.y -= rw * u;
  entry->positions = ManagedArrayOf<VE::Vector3>::New(4);
  entry->uvs = ManagedArrayOf<VE::Vector2>::New(4);
  VE::Vector3* p = entry->positions->Data();
  VE::Vector2* t = entry->uvs->Data();
  // Both branches store the corners as bottom left, bottom right, top left, top right, the order
  // that the texture coordinates follow.
  if (!rotated) {
    p[0] = {o.x, o.y - rh * u, 0};
    p[1] = {o.x + rw * u, o.y - rh * u, 0};
    p[2] = {o.x, o.y, 0};
    p[3] = {o.x + rw * u, o.y, 0};
    t[0] = {uL, vB};
    t[1] = {uR, vB};
    t[2] = {uL, vT};
    t[3] = {uR, vT};
  } else {
    p[0] = {o.x, o.y, 0};
    p[1] = {o.x + rh * u, o.y, 0};
    p[2] = {o.x, o.y + rw * u, 0};
    p[3] = {o.x + rh * u, o.y + rw * u, 0};
    // Undoes the quarter turn: moving right across the quad runs down the texture, and moving up
    // the quad runs right.
    t[0] = {uL, vT};
    t[1] = {uL, vB};
    t[2] = {uR, vT};
    t[3] = {uR, vB};
  }
  entry->normals = ManagedArrayOf<VE::Vector3>::New(0);
  entry->tangents = ManagedArrayOf<VE::Vector4>::New(0);
  entry->triangles = PlivSpriteEntry::NewQuadTriangles();
  // The box spans the whole frame, not just the drawn quad. An anchor of (15, 10) in a 30 x 20
  // frame at u = 0.01 gives corners (-0.15, -0.10) and (0.15, 0.10).
  const VE::Vector3 lo{-anchor.x * u, (anchor.y - trim.height) * u, 0};
  const VE::Vector3 hi{(trim.width - anchor.x) * u, anchor.y * u, 0};
  const VE::Vector3 centre{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, 0};
  const VE::Vector3 extent{hi.x - lo.x, hi.y - lo.y, 0};
  // Element 0 is the centre and element 1 the full size, not half of it; both boxes hold the same
  // values.
  entry->trimmedBox = ManagedArrayOf<VE::Vector3>::New(2);
  entry->fullBox = ManagedArrayOf<VE::Vector3>::New(2);
  (*entry->trimmedBox)[0] = (*entry->fullBox)[0] = centre;
  (*entry->trimmedBox)[1] = (*entry->fullBox)[1] = extent;
  entry->texelExtent = VE::Vector2{u, u};
  return entry;
}

// Reads lines by their first letter. The header, with 'w' and 'h', lasts until the first '~';
// after that each '~' closes one sprite, so a block without a closing '~' adds nothing. Lines with
// other letters are skipped.
PlivSpriteCollectionData* PlivCollectionBuilder::BuildFromPackerText(PlivCollectionSize* size, ManagedString* text,
                                                                     VE::Texture* texture) {
  const std::string all = RuntimeApi::StringToUTF8(text);
  int32_t width = 0, height = 0;
  bool header = true;
  std::vector<std::string> names;
  std::vector<bool> turned;
  std::vector<VE::Rect> regions, trims;
  std::vector<VE::Vector2> anchors;
  std::string name;
  VE::Rect region{}, trim{};
  bool hasTrim = false, rotated = false;
  size_t start = 0;
  // The <= lets a last line without a line break through; its end + 1 then passes the size and
  // ends the loop.
  while (start <= all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    std::string line = all.substr(start, end - start);
    // ParseInteger refuses trailing characters, so a carriage return left on "w 256" would raise
    // an exception.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    if (line.empty()) continue;
    const char kind = line[0];
    if (header) {
      if (kind == 'w')
        width = ParseInteger(Rest(line));
      else if (kind == 'h')
        height = ParseInteger(Rest(line));
      else if (kind == '~')
        header = false;
      continue;
    }
    if (kind == 'n')
      name = Rest(line);
    else if (kind == 's')
      region = FourIntegers(line);
    else if (kind == 'o') {
      // Same meaning as in BuildEntry: the offset inside the frame, then the frame's full width
      // and height.
      trim = FourIntegers(line);
      hasTrim = true;
    } else if (kind == 'r')
      rotated = ParseInteger(Rest(line)) == 1;
    else if (kind == '~') {
      names.push_back(name);
      turned.push_back(rotated);
      regions.push_back(region);
      const VE::Rect frame = hasTrim ? trim
                                     : (rotated ? VE::Rect{0, 0, region.height, region.width}
                                                : VE::Rect{0, 0, region.width, region.height});
      trims.push_back(frame);
      // The anchor is the frame's centre cut to whole pixels: a 33 x 16 frame gives (16, 8).
      anchors.push_back(VE::Vector2{float(int32_t(frame.width * 0.5f)), float(int32_t(frame.height * 0.5f))});
      // Name, trim and rotation do not carry over to the next sprite; the region does, so every
      // block needs its own 's' line.
      name.clear();
      hasTrim = false;
      rotated = false;
    }
  }
  const int32_t count = int32_t(names.size());
  auto* nameArray = ManagedArrayOf<ManagedString*>::New(count);
  auto* regionArray = ManagedArrayOf<VE::Rect>::New(count);
  auto* trimArray = ManagedArrayOf<VE::Rect>::New(count);
  auto* anchorArray = ManagedArrayOf<VE::Vector2>::New(count);
  auto* flagArray = ManagedArrayOf<bool>::New(count);
  for (int32_t i = 0; i < count; ++i) {
    (*nameArray)[size_t(i)] = MakeManagedString(names[size_t(i)]);
    (*regionArray)[size_t(i)] = regions[size_t(i)];
    (*trimArray)[size_t(i)] = trims[size_t(i)];
    (*anchorArray)[size_t(i)] = anchors[size_t(i)];
    (*flagArray)[size_t(i)] = turned[size_t(i)];
  }
  // Passes the header's size instead of the texture's own, so the coordinates are shares of the
  // sheet as the text describes it.
  return BuildFromRegions(nullptr, texture, size, nameArray, regionArray, trimArray, anchorArray, width, height,
                          flagArray);
}

}  // namespace Pliv
