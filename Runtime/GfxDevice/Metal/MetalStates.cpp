// The Metal device's state caches: interned state descriptions, and the pipeline, depth-stencil
// and sampler states built once per distinct key.

#include <algorithm>
#include <cstdio>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Logging/Log.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/Metal/MetalPlatformServices.h"

namespace {

// The code is the index, so the order of the table is the mapping: 5 gives source alpha and 10 one
// minus source alpha. Codes from 11 up fall back to zero.
MTLBlendFactor BlendFactorOf(uint8_t code) {
  static const MTLBlendFactor table[] = {MTLBlendFactorZero,
                                         MTLBlendFactorOne,
                                         MTLBlendFactorDestinationColor,
                                         MTLBlendFactorSourceColor,
                                         MTLBlendFactorOneMinusDestinationColor,
                                         MTLBlendFactorSourceAlpha,
                                         MTLBlendFactorOneMinusSourceColor,
                                         MTLBlendFactorDestinationAlpha,
                                         MTLBlendFactorOneMinusDestinationAlpha,
                                         MTLBlendFactorSourceAlphaSaturated,
                                         MTLBlendFactorOneMinusSourceAlpha};
  return code < sizeof table / sizeof table[0] ? table[code] : MTLBlendFactorZero;
}

// Codes 5 to 35 (logical and advanced operations) have no Metal form and add.
MTLBlendOperation BlendOperationOf(uint8_t code) {
  static const MTLBlendOperation table[] = {MTLBlendOperationAdd, MTLBlendOperationSubtract,
                                            MTLBlendOperationReverseSubtract, MTLBlendOperationMin,
                                            MTLBlendOperationMax};
  return code < 5 ? table[code] : MTLBlendOperationAdd;
}

// Codes 0 and 8 both compare as always, and so does anything past the table. Code 0 is also what
// the depth-stencil builder passes when it has no depth state.
MTLCompareFunction CompareFunctionOf(uint8_t code) {
  static const MTLCompareFunction table[] = {
      MTLCompareFunctionAlways,   MTLCompareFunctionNever,        MTLCompareFunctionLess,
      MTLCompareFunctionEqual,    MTLCompareFunctionLessEqual,    MTLCompareFunctionGreater,
      MTLCompareFunctionNotEqual, MTLCompareFunctionGreaterEqual, MTLCompareFunctionAlways};
  return code < sizeof table / sizeof table[0] ? table[code] : MTLCompareFunctionAlways;
}

// Eight codes, 0 to 7, are mapped; a larger one keeps the stencil value, so it cannot change the
// buffer.
MTLStencilOperation StencilOperationOf(uint8_t code) {
  static const MTLStencilOperation table[] = {MTLStencilOperationKeep,           MTLStencilOperationZero,
                                              MTLStencilOperationReplace,        MTLStencilOperationIncrementClamp,
                                              MTLStencilOperationDecrementClamp, MTLStencilOperationInvert,
                                              MTLStencilOperationIncrementWrap,  MTLStencilOperationDecrementWrap};
  return code < sizeof table / sizeof table[0] ? table[code] : MTLStencilOperationKeep;
}

}  // namespace

/// The Metal vertex format of a channel (component format, count).
MTLVertexFormat VertexFormatOf(uint8_t format, uint8_t count) {
  // Half and byte channels have no one-component form here, so a count of 1 gives the invalid
  // format, while a single float is accepted. Colour ignores the count: it is four normalised
  // bytes in every case.
  switch (format) {
    case kChannelFormatFloat:
      switch (count) {
        case 1: return MTLVertexFormatFloat;
        case 2: return MTLVertexFormatFloat2;
        case 3: return MTLVertexFormatFloat3;
        case 4: return MTLVertexFormatFloat4;
        default: return MTLVertexFormatInvalid;
      }
    case kChannelFormatFloat16:
      switch (count) {
        case 2: return MTLVertexFormatHalf2;
        case 3: return MTLVertexFormatHalf3;
        case 4: return MTLVertexFormatHalf4;
        default: return MTLVertexFormatInvalid;
      }
    case kChannelFormatColor: return MTLVertexFormatUChar4Normalized;
    case kChannelFormatByte:
      switch (count) {
        case 2: return MTLVertexFormatUChar2;
        case 3: return MTLVertexFormatUChar3;
        case 4: return MTLVertexFormatUChar4;
        default: return MTLVertexFormatInvalid;
      }
    default: return MTLVertexFormatInvalid;
  }
}

// --- Interned states -----------------------------------------------------------------------------

template <class Desc, class State>
const State* GfxDeviceMetal::Intern(std::map<Desc, State*, BytewiseLess<Desc>>& set, const Desc& description) {
  // Equal descriptions give back the same state pointer, so a state can be recognised by its
  // address. The new state keeps its own copy of the description, which the pipeline and
  // depth-stencil builders below read through `sourceState`.
  auto found = set.find(description);
  if (found != set.end()) return found->second;
  State* state = NewWithLabel<State>(kMemGfxDevice);
  state->sourceState = description;
  set.emplace(description, state);
  return state;
}

const DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state) {
  return Intern(m_BlendStates, state);
}
const DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state) {
  return Intern(m_DepthStates, state);
}
const DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state) {
  return Intern(m_StencilStates, state);
}
const DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state) {
  return Intern(m_RasterStates, state);
}

// --- Pipeline states -----------------------------------------------------------------------------

MTLRenderPipelineState* GfxDeviceMetal::GetOrCreatePipelineStateMetal(const MetalPipelineKey& key) {
  // The result is stored under the key whatever it is. A null from a failed build is found here as
  // well, so the same key is neither built nor logged a second time.
  auto found = m_Pipelines.find(key);
  if (found != m_Pipelines.end()) return found->second;

  auto* descriptor = m_Classes[kMetalRenderPipelineDescriptor]->allocAs<MTLRenderPipelineDescriptor>()->init();
  descriptor->depthAttachmentPixelFormat = MTLPixelFormat(key.depthFormat);
  descriptor->stencilAttachmentPixelFormat = MTLPixelFormat(key.stencilFormat);
  descriptor->sampleCount = key.sampleCount;
  // The number of attachments comes from the current setup and not from the key, so the key's
  // colour formats have to describe that setup when a pipeline is first built.
  for (int32_t i = 0; i < m_Setup.colorCount && i < kMaxColorSurfaces; ++i) {
    auto* attachment = m_Classes[kMetalRenderPipelineColorAttachmentDescriptor]
                           ->allocAs<MTLRenderPipelineColorAttachmentDescriptor>()
                           ->init();
    attachment->pixelFormat = MTLPixelFormat(key.colorFormats[i]);
    // A slot with format 0 has no target: its attachment is still set, but without any blend
    // settings.
    if (key.blend && key.colorFormats[i] != 0) {
      const GfxBlendState& blend = key.blend->sourceState;
      // Blending stays off only for a plain overwrite: factors one and zero for colour and alpha,
      // both operations 0 and all four channels written. The write mask is set only in the enabled
      // branch, so a partial mask has to count as enabled. With one/zero factors and mask 7,
      // blending is switched on, the factors still yield the source colour, and the mask takes
      // effect.
      const bool enabled = !(blend.srcBlend == kBlendOne && blend.dstBlend == kBlendZero &&
                             blend.srcBlendAlpha == kBlendOne && blend.dstBlendAlpha == kBlendZero) ||
                           blend.blendOp != 0 || blend.blendOpAlpha != 0 || blend.renderTargetWriteMask != 15;
      attachment->blendingEnabled = enabled;
      if (enabled) {
        attachment->rgbBlendOperation = BlendOperationOf(blend.blendOp);
        attachment->alphaBlendOperation = BlendOperationOf(blend.blendOpAlpha);
        attachment->sourceRGBBlendFactor = BlendFactorOf(blend.srcBlend);
        attachment->sourceAlphaBlendFactor = BlendFactorOf(blend.srcBlendAlpha);
        attachment->destinationRGBBlendFactor = BlendFactorOf(blend.dstBlend);
        attachment->destinationAlphaBlendFactor = BlendFactorOf(blend.dstBlendAlpha);
        attachment->writeMask = blend.renderTargetWriteMask;
      }
    }
    descriptor->setColorAttachment(i, attachment);
    // Drops the reference that came with the allocation, now that the descriptor has been given
    // the attachment. The vertex attributes, layouts and stencil descriptors below follow the same
    // pattern.
    attachment->release();
  }
  // The class is checked before the cast, since a program of another class is no
  // `GpuProgramMetal`. Such a program, or none, gives a null function.
  auto functionOf = [](const GpuProgram* program) -> MTLFunction* {
    return program && program->GetProgramClass() == kGpuProgramClassMetal
               ? static_cast<const GpuProgramMetal*>(program)->GetFunction()
               : nullptr;
  };
  descriptor->setVertexFunction(functionOf(key.vertexProgram));
  descriptor->setFragmentFunction(functionOf(key.fragmentProgram));
  if (key.fragmentProgram && key.fragmentProgram->GetProgramClass() == kGpuProgramClassMetal) {
    const CoreString& label = static_cast<const GpuProgramMetal*>(key.fragmentProgram)->GetLabel();
    if (!label.empty()) descriptor->setLabel(label.c_str());
  }

  MTLVertexDescriptor* vertex = m_Classes[kMetalVertexDescriptor]->allocAs<MTLVertexDescriptor>()->init();
  bool streamUsed[kMaxVertexStreams + 1] = {};
  // The declaration is read without a test, so a key must carry one, unlike its blend state and
  // programs, which may be null.
  const VertexChannelLayout& layout = key.declaration->GetLayout();
  // Attribute number `input` stands for generic input `input`: its bit in the mask and its entry
  // in the channel table are both offset by `kVertexInputGeneric0`. Inputs the program does not
  // read get no attribute.
  for (int input = 0; input < 16; ++input) {
    if (!(key.inputs.inputMask & (1u << (kVertexInputGeneric0 + input)))) continue;
    const uint8_t source = key.inputs.inputChannels[kVertexInputGeneric0 + input];
    // An input with no source (0xFF), or with a number outside the layout's table, takes the
    // default channel; the range test also keeps the index inside `layout.channels`. The next line
    // does the same for a channel the mesh leaves empty, which would otherwise give an invalid
    // vertex format.
    ChannelInfo channel = source == 0xFF || source >= kShaderChannelCount ? m_DefaultChannel : layout.channels[source];
    if (channel.dimension == 0) channel = m_DefaultChannel;
    auto* attribute = m_Classes[kMetalVertexAttributeDescriptor]->allocAs<MTLVertexAttributeDescriptor>()->init();
    attribute->format = VertexFormatOf(channel.format, channel.dimension);
    attribute->offset = channel.offset;
    attribute->bufferIndex = uint64_t(channel.stream) + 1;  // buffer 0 holds the program constants
    vertex->setAttribute(input, attribute);
    attribute->release();
    // `streamUsed` has one slot more than there are vertex streams; the extra one, at
    // `kMaxVertexStreams`, marks the constant stream handled after the loop.
    if (channel.stream <= kMaxVertexStreams) streamUsed[channel.stream] = true;
  }
  for (int stream = 0; stream < kMaxVertexStreams; ++stream) {
    // A stream gets a layout only if an attribute reads it and it has a stride; bound but unread
    // streams are left out.
    if (key.strides[stream] == 0 || !streamUsed[stream]) continue;
    auto* bufferLayout =
        m_Classes[kMetalVertexBufferLayoutDescriptor]->allocAs<MTLVertexBufferLayoutDescriptor>()->init();
    bufferLayout->stride = key.strides[stream];
    bufferLayout->stepFunction = MTLVertexStepFunctionPerVertex;
    bufferLayout->stepRate = 1;
    // The index has to equal the `bufferIndex` given to the attributes above: stream 2 is read
    // from buffer 3, so its layout is number 3.
    vertex->setLayout(stream + 1, bufferLayout);
    bufferLayout->release();
  }
  // The extra stream steps per constant with rate 0, so every vertex reads the same 16 bytes. Its
  // attributes were given buffer `kMaxVertexStreams` + 1, which matches the layout number 5 below
  // when there are four streams; the two have to change together.
  if (streamUsed[kMaxVertexStreams]) {
    auto* bufferLayout =
        m_Classes[kMetalVertexBufferLayoutDescriptor]->allocAs<MTLVertexBufferLayoutDescriptor>()->init();
    bufferLayout->stride = 16;
    bufferLayout->stepFunction = MTLVertexStepFunctionConstant;
    bufferLayout->stepRate = 0;
    vertex->setLayout(5, bufferLayout);
    bufferLayout->release();
  }
  descriptor->setVertexDescriptor(vertex);
  vertex->release();

  MTLError* error = nullptr;
  MTLRenderPipelineState* state = m_System->newRenderPipelineStateWithDescriptor(descriptor, &error);
  if (error)
    PrintLog("Metal: Error creating pipeline state: %s\n%s\n", error->localizedDescription().c_str(),
             error->localizedFailureReason().c_str());
  descriptor->release();
  m_Pipelines.emplace(key, state);
  return state;
}

// --- Depth-stencil states ------------------------------------------------------------------------

MTLDepthStencilState* GfxDeviceMetal::GetOrCreateDepthStencilStateMetal(const MetalDepthStencilKey& key) {
  auto found = m_DepthStencils.find(key);
  if (found != m_DepthStencils.end()) return found->second;
  MTLStencilDescriptor* front = nullptr;
  MTLStencilDescriptor* back = nullptr;
  // Without a stencil state, or on a target without stencil, both faces stay null and Metal runs
  // no stencil test.
  if (key.stencil && key.hasStencil) {
    const GfxStencilState& s = key.stencil->sourceState;
    // The parameters follow the order of the state's fields (compare, pass, fail, depth fail), not
    // the order of the assignments. Both faces share one read mask and one write mask.
    auto make = [&](uint8_t func, uint8_t pass, uint8_t fail, uint8_t zfail) {
      auto* d = m_Classes[kMetalStencilDescriptor]->allocAs<MTLStencilDescriptor>()->init();
      d->stencilCompareFunction = CompareFunctionOf(func);
      d->stencilFailureOperation = StencilOperationOf(fail);
      d->depthFailureOperation = StencilOperationOf(zfail);
      d->depthStencilPassOperation = StencilOperationOf(pass);
      d->readMask = s.readMask;
      d->writeMask = s.writeMask;
      return d;
    };
    // Compare code 0 means that the face has no stencil test at all, so it gets no descriptor,
    // although `CompareFunctionOf` would turn 0 into always.
    if (s.stencilFuncFront != 0)
      front = make(s.stencilFuncFront, s.stencilPassOpFront, s.stencilFailOpFront, s.stencilZFailOpFront);
    if (s.stencilFuncBack != 0)
      back = make(s.stencilFuncBack, s.stencilPassOpBack, s.stencilFailOpBack, s.stencilZFailOpBack);
  }
  auto* descriptor = m_Classes[kMetalDepthStencilDescriptor]->allocAs<MTLDepthStencilDescriptor>()->init();
  // Without a depth state the test always passes. Writing needs three things together: a depth
  // attachment, a depth state, and that state's write flag.
  descriptor->depthCompareFunction = CompareFunctionOf(key.depth ? key.depth->sourceState.depthFunc : 0);
  descriptor->depthWriteEnabled = key.hasDepth && key.depth && key.depth->sourceState.depthWrite;
  // Systems before 8.1 took the faces the other way round under a flipped projection.
  const bool swap = !GetMetalPlatformInterface().systemVersionAtLeast8_1 && key.flipY;
  descriptor->setFrontFaceStencil(swap ? back : front);
  descriptor->setBackFaceStencil(swap ? front : back);
  MTLRelease(front);
  MTLRelease(back);
  char label[32];
  // The number is the size of the cache before this state is added, so the first one is named
  // DepthState_#0.
  std::snprintf(label, sizeof label, "DepthState_#%i", int(m_DepthStencils.size()));
  descriptor->setLabel(label);
  MTLDepthStencilState* state = m_System->newDepthStencilStateWithDescriptor(descriptor);
  descriptor->release();
  m_DepthStencils.emplace(key, state);
  return state;
}

// --- Sampler states and texture bindings ---------------------------------------------------------

MTLSamplerState* GfxDeviceMetal::GetOrCreateSamplerStateMetal(uint64_t samplingKey) {
  auto found = m_Samplers.find(samplingKey);
  if (found != m_Samplers.end()) return found->second;
  // Unpacks the key by copying its 8 bytes back into a blank record, so that filter, anisotropy
  // and wrap can be read as fields. The key therefore has to keep the byte layout that
  // `SamplingKey` produces; textures with equal settings share one sampler.
  MetalTextureRecord sampling;
  std::memcpy(sampling.zero, &samplingKey, 8);
  auto* descriptor = m_Classes[kMetalSamplerDescriptor]->allocAs<MTLSamplerDescriptor>()->init();
  // Filter 0 takes the nearest texel, 1 blends texels inside the nearest level, and 2 also blends
  // between two levels.
  const uint8_t filter = sampling.filter;
  descriptor->minFilter = descriptor->magFilter =
      filter == 0 ? MTLSamplerMinMagFilterNearest : MTLSamplerMinMagFilterLinear;
  descriptor->mipFilter = filter == 2 ? MTLSamplerMipFilterLinear : MTLSamplerMipFilterNearest;
  // Zero leaves the descriptor's default in place; larger requests are cut to Metal's limit, so 32
  // becomes 16.
  if (sampling.anisotropy != 0) descriptor->maxAnisotropy = std::min<uint64_t>(sampling.anisotropy, 16);
  // Only 1 clamps; any other value repeats. One mode serves all three axes.
  const MTLSamplerAddressMode wrap =
      sampling.wrap == 1 ? MTLSamplerAddressModeClampToEdge : MTLSamplerAddressModeRepeat;
  descriptor->sAddressMode = descriptor->tAddressMode = descriptor->rAddressMode = wrap;
  char label[40];
  // Anisotropy is not part of the label, so two different samplers can show the same name in a
  // capture.
  std::snprintf(label, sizeof label, "Sampler_flt%i_wrap%i", int(sampling.filter), int(sampling.wrap));
  descriptor->setLabel(label);
  MTLSamplerState* state = m_System->newSamplerStateWithDescriptor(descriptor);
  descriptor->release();
  m_Samplers.emplace(samplingKey, state);
  return state;
}

bool GfxDeviceMetal::BindTextureAndSamplerMetal(int32_t stage, int32_t textureIndex, int32_t samplerIndex,
                                                int32_t textureId) {
  MetalTextureRecord* record = FindTextureRecord(TextureID(textureId));
  if (!record) return false;
  // Looked up before the encoder test, so the sampler already exists when a later draw sends the
  // bindings.
  MTLSamplerState* sampler = GetOrCreateSamplerStateMetal(record->SamplingKey());
  if (!m_Encoder) {  // no pass yet: the draw that opens one sends every recorded binding
    m_TexturesDirty = true;
    return true;
  }
  if (stage == kShaderStageFragment) {
    m_Encoder->setFragmentTexture(record->texture, uint64_t(textureIndex));
    m_Encoder->setFragmentSamplerState(sampler, uint64_t(samplerIndex));
  } else if (stage == kShaderStageVertex) {
    m_Encoder->setVertexTexture(record->texture, uint64_t(textureIndex));
    m_Encoder->setVertexSamplerState(sampler, uint64_t(samplerIndex));
  }
  // Stages other than vertex and fragment bind nothing and still report true; false means only
  // that the id has no record.
  return true;
}
