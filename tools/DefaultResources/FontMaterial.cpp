#include "tools/DefaultResources/FontMaterial.h"

#include "Runtime/Materials/Material.h"
#include "Runtime/ShaderValues/FastPropertyName.h"
#include "Runtime/Textures/Texture2D.h"

namespace default_resources {

void SetUpFontMaterial(Material& material, const Texture2D& texture) {
  material.SetName("Font Material");
  const int32_t mainTex = FastPropertyName::IdForName("_MainTex");
  material.GetSavedProperties().texEnvs[mainTex].texture = texture.GetInstanceID();
  material.SetTexture(mainTex, texture.GetInstanceID());
}

}  // namespace default_resources
