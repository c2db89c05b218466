#include "tools/DefaultResources/DefaultSkinSource.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "Runtime/GfxDevice/SharedGfxData.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureClasses.h"
#include "Runtime/Textures/TextureFormat.h"

namespace default_resources {

namespace {

constexpr int32_t kTextureSize = 16;

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, '|')) fields.push_back(Trim(field));
  return fields;
}

/// Exactly `count` numbers, nothing after them.
bool ParseNumbers(const std::string& text, float* values, int32_t count) {
  std::istringstream stream(text);
  for (int32_t i = 0; i < count; ++i)
    if (!(stream >> values[i])) return false;
  std::string rest;
  return !(stream >> rest);
}

uint8_t ToByte(float value) { return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

/// A one-texel edge round the fill, the corner texels clear.
Texture2D* MakeSliceTexture(const std::string& name, const float fill[4], const float edge[4]) {
  auto* texture =
      static_cast<Texture2D*>(CreateObjectFromClassID(kTexture2DClassID, 0, kMemBaseObject, kCreateObjectDefault));
  if (!texture) return nullptr;
  texture->ResetToDefaults();
  if (!texture->InitTexture(kTextureSize, kTextureSize, kTexFormatRGBA32, 0, 1, -1, 0)) {
    DestroyObject(texture);
    return nullptr;
  }
  texture->SetName(("GameSkin/" + name).c_str());
  texture->GetSettings().wrapMode = 1;
  uint8_t* pixels = texture->GetSharedData()->pixels.data();
  constexpr int32_t kLast = kTextureSize - 1;
  for (int32_t y = 0; y < kTextureSize; ++y) {
    for (int32_t x = 0; x < kTextureSize; ++x) {
      const bool xEdge = x == 0 || x == kLast, yEdge = y == 0 || y == kLast;
      const float* colour = xEdge || yEdge ? edge : fill;
      uint8_t* texel = pixels + (size_t(y) * kTextureSize + size_t(x)) * 4;
      for (int32_t c = 0; c < 4; ++c) texel[c] = ToByte(colour[c]);
      if (xEdge && yEdge) texel[3] = 0;
    }
  }
  return texture;
}

int32_t StateIndex(const std::string& key) {
  static const char* const kStates[8] = {"normal",   "hover",   "active",   "focused",
                                         "onnormal", "onhover", "onactive", "onfocused"};
  for (int32_t i = 0; i < 8; ++i)
    if (key == kStates[i]) return i;
  return -1;
}

int32_t OffsetIndex(const std::string& key) {
  if (key == "border") return GUIStyleRecord::kBorder;
  if (key == "margin") return GUIStyleRecord::kMargin;
  if (key == "padding") return GUIStyleRecord::kPadding;
  if (key == "overflow") return GUIStyleRecord::kOverflow;
  return -1;
}

/// One key of a style line into the record; false for an unknown key or a bad value.
bool ApplyStyleKey(GUIStyleRecord& record, const std::string& key, const std::string& value,
                   const std::map<std::string, Texture2D*>& textures) {
  float numbers[4];
  if (const int32_t state = StateIndex(key); state >= 0) {
    auto found = textures.find(value);
    if (found == textures.end()) return false;
    record.states[state].background = found->second->GetInstanceID();
    return true;
  }
  if (key == "text" || (key.size() > 4 && key.compare(key.size() - 4, 4, "text") == 0)) {
    if (!ParseNumbers(value, numbers, 4)) return false;
    const ColorRGBAf colour{numbers[0], numbers[1], numbers[2], numbers[3]};
    if (key == "text") {
      for (GUIStyleStateRecord& state : record.states) state.textColor = colour;
      return true;
    }
    const int32_t state = StateIndex(key.substr(0, key.size() - 4));
    if (state < 0) return false;
    record.states[state].textColor = colour;
    return true;
  }
  if (const int32_t offset = OffsetIndex(key); offset >= 0) {
    if (!ParseNumbers(value, numbers, 4)) return false;
    record.offsets[offset] = {int32_t(numbers[0]), int32_t(numbers[1]), int32_t(numbers[2]), int32_t(numbers[3])};
    return true;
  }
  if (key == "contentoffset") {
    if (!ParseNumbers(value, numbers, 2)) return false;
    record.contentOffset = {numbers[0], numbers[1]};
    return true;
  }
  if (!ParseNumbers(value, numbers, 1)) return false;
  const float number = numbers[0];
  if (key == "alignment")
    record.alignment = int32_t(number);
  else if (key == "wordwrap")
    record.wordWrap = number != 0.0f;
  else if (key == "richtext")
    record.richText = number != 0.0f;
  else if (key == "clipping")
    record.clipping = int32_t(number);
  else if (key == "imageposition")
    record.imagePosition = int32_t(number);
  else if (key == "fontsize")
    record.fontSize = int32_t(number);
  else if (key == "fontstyle")
    record.fontStyle = int32_t(number);
  else if (key == "fixedwidth")
    record.fixedWidth = number;
  else if (key == "fixedheight")
    record.fixedHeight = number;
  else if (key == "stretchwidth")
    record.stretchWidth = number != 0.0f;
  else if (key == "stretchheight")
    record.stretchHeight = number != 0.0f;
  else
    return false;
  return true;
}

}  // namespace

bool ReadDefaultSkinSource(const std::string& sourceFile, DefaultSkinSource& out, std::string& error) {
  std::ifstream input(sourceFile);
  if (!input) {
    error = "cannot read " + sourceFile;
    return false;
  }
  std::map<std::string, Texture2D*> textures;
  std::string line;
  for (int32_t number = 1; std::getline(input, line); ++number) {
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    const std::vector<std::string> fields = SplitFields(trimmed);
    const std::string where = sourceFile + ":" + std::to_string(number) + ": ";
    if (fields[0] == "texture") {
      float fill[4], edge[4];
      if (fields.size() != 4 || !ParseNumbers(fields[2], fill, 4) || !ParseNumbers(fields[3], edge, 4)) {
        error = where + "a texture line is: texture | name | fill r g b a | edge r g b a";
        return false;
      }
      Texture2D* texture = MakeSliceTexture(fields[1], fill, edge);
      if (!texture) {
        error = where + "the texture cannot be made";
        return false;
      }
      out.textures.push_back(texture);
      textures[fields[1]] = texture;
    } else if (fields[0] == "style" && fields.size() >= 2) {
      auto record = std::make_unique<GUIStyleRecord>();
      record->name = fields[1];
      for (size_t i = 2; i < fields.size(); ++i) {
        const size_t equals = fields[i].find('=');
        const std::string key = equals == std::string::npos ? fields[i] : Trim(fields[i].substr(0, equals));
        const std::string value = equals == std::string::npos ? "" : Trim(fields[i].substr(equals + 1));
        if (!ApplyStyleKey(*record, key, value, textures)) {
          error = where + "bad style setting '" + fields[i] + "'";
          return false;
        }
      }
      out.styles.push_back(std::move(record));
    } else {
      error = where + "a line is a texture or a style";
      return false;
    }
  }
  return true;
}

DefaultSkinSource::DefaultSkinSource() = default;
DefaultSkinSource::~DefaultSkinSource() = default;
DefaultSkinSource::DefaultSkinSource(DefaultSkinSource&&) noexcept = default;
DefaultSkinSource& DefaultSkinSource::operator=(DefaultSkinSource&&) noexcept = default;

const GUIStyleRecord* DefaultSkinSource::Find(const std::string& name) const {
  for (const auto& style : styles)
    if (style->name == name) return style.get();
  return nullptr;
}

void DestroyDefaultSkinTextures(DefaultSkinSource& source) {
  for (Texture2D* texture : source.textures) DestroyObject(texture);
  source.textures.clear();
}

}  // namespace default_resources
