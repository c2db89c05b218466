#include "Runtime/Textures/TextureClasses.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Textures/Texture.h"

void RegisterTextureClasses() {
  AddClassImplementation(MakeClassImplementation<Texture>(&Texture::InitializeClass, nullptr, &Texture::CleanupClass));
}
