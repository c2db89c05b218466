/*
 * Hands the registry one implementation record for each of the five texture classes, the Texture
 * base first and the classes built on it after.
 */
#include "Runtime/Textures/TextureClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/Textures/RenderTexture.h"

void RegisterTextureClasses() {
  // Null marks a hook that is not supplied: Texture and RenderTexture alone pass an initialise and
  // a cleanup function.
  AddClassImplementation(MakeClassImplementation<Texture>(&Texture::InitializeClass, nullptr, &Texture::CleanupClass));
  AddClassImplementation(MakeClassImplementation<Texture2D>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<Cubemap>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<Texture3D>(nullptr, nullptr, nullptr));
  AddClassImplementation(
      MakeClassImplementation<RenderTexture>(&RenderTexture::InitializeClass, nullptr, &RenderTexture::CleanupClass));
}
