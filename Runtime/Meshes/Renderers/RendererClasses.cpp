/*
 * Registers the renderer-related classes with the class registry, handing over the class-level
 * initialize and cleanup functions where a class has them, and installs the function that traces
 * sprite outlines.
 */
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/Renderers/Sprite.h"
#include "Runtime/Meshes/Renderers/SpriteOutlineTracer.h"
#include "Runtime/Meshes/Renderers/SpriteRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"

void RegisterRendererClasses() {
  AddClassImplementation(
      MakeClassImplementation<Renderer>(&Renderer::InitializeClass, nullptr, &Renderer::CleanupClass));
  AddClassImplementation(MakeClassImplementation<MeshFilter>(&MeshFilter::InitializeClass, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<MeshRenderer>(&MeshRenderer::InitializeClass, nullptr, nullptr));
  // This class and Sprite supply no class-level functions, so all three arguments are null.
  AddClassImplementation(MakeClassImplementation<SkinnedMeshRenderer>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<Sprite>(nullptr, nullptr, nullptr));
  AddClassImplementation(MakeClassImplementation<SpriteRenderer>(&SpriteRenderer::InitializeClass, nullptr,
                                                                 &SpriteRenderer::CleanupClass));
  // Non-polygon sprites trace their outlines from their pixels.
  SetSpriteOutlineTracer(&TraceSpriteOutlines);
}
