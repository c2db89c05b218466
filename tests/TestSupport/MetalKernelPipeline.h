#pragma once
// A render pipeline of the Metal stand-in that runs one registered kernel: its library made from
// a source naming the kernel on its marker line, the colour attachment given, and the vertex
// attributes read from buffer 1 at the stride given.

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Platform/Metal/Metal.h"

struct MetalVertexAttribute {
  MTLVertexFormat format;
  uint64_t offset;
};

/// A new pipeline state (one reference); `color` is taken over (released) as colour attachment 0.
inline MTLRenderPipelineState* NewKernelPipeline(MTLDevice* device, const char* kernel,
                                                 MTLRenderPipelineColorAttachmentDescriptor* color,
                                                 std::initializer_list<MetalVertexAttribute> attributes,
                                                 uint64_t stride, MTLPixelFormat depth = MTLPixelFormatInvalid) {
  MTLError* error = nullptr;
  const std::string source = std::string("// kernel: ") + kernel +
                             "\nvertex V xlatMtlMain(A a) { return a; }\nfragment F fmain(V v) { return v; }\n";
  MTLLibrary* library = device->newLibraryWithSource(source, nullptr, &error);
  if (!library) return nullptr;
  auto* d = MTLRenderPipelineDescriptor::newObject();
  MTLFunction* vf = library->newFunctionWithName("xlatMtlMain");
  MTLFunction* ff = library->newFunctionWithName("fmain");
  d->setVertexFunction(vf);
  d->setFragmentFunction(ff);
  vf->release(), ff->release(), library->release();
  d->setColorAttachment(0, color);
  color->release();
  d->depthAttachmentPixelFormat = depth;
  auto* v = MTLVertexDescriptor::newObject();
  int index = 0;
  for (const MetalVertexAttribute& attribute : attributes) {
    auto* a = MTLVertexAttributeDescriptor::newObject();
    a->format = attribute.format, a->offset = attribute.offset, a->bufferIndex = 1;
    v->setAttribute(index++, a);
    a->release();
  }
  auto* l = MTLVertexBufferLayoutDescriptor::newObject();
  l->stride = stride;
  v->setLayout(1, l);
  l->release();
  d->setVertexDescriptor(v);
  v->release();
  MTLRenderPipelineState* state = device->newRenderPipelineStateWithDescriptor(d, &error);
  d->release();
  return state;
}
