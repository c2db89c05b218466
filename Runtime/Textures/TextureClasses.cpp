#include "Runtime/Textures/TextureClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

void RegisterTextureClasses() {
  AddClassImplementation(MakeClassImplementation<Texture>(&Texture::InitializeClass, nullptr, &Texture::CleanupClass));
  AddClassImplementation(MakeClassImplementation<Texture2D>(nullptr, nullptr, nullptr));
}
