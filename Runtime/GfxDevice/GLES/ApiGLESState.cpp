// The state caches of ApiGLES, its draw and clear calls, the full state reset and the raw
// buffer operations.
//
// Sections: Capabilities; Framebuffers; Buffers; Textures and samplers; Programs and vertex input;
// Fixed-function state; Draws and clears; Full state reset; Raw buffer operations.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferGLES.h"
#include "Runtime/GfxDevice/GLES/GpuCapabilitiesGLES.h"
#include "Runtime/GfxDevice/GpuCapabilities.h"

namespace {
// With a buffer bound, GL reads the pointer argument of attribute and draw calls as a byte offset
// into that buffer. This cast carries such an offset.
const void* OffsetPointer(uintptr_t offset) { return reinterpret_cast<const void*>(offset); }
}  // namespace

// --- Capabilities --------------------------------------------------------------------------------

void ApiGLES::Enable(GLESCapability capability) {
  // The capability value is a bit position in m_EnabledCaps, so value 5 uses mask 32. With caching
  // on, a set bit skips the GL call. With caching off the call is made regardless and the bit is
  // still recorded, which is how ResetState rebuilds the mask.
  const uint64_t bit = uint64_t(1) << capability;
  if (m_CachingEnabled && (m_EnabledCaps & bit)) return;
  gl.glEnable(GLESTables::kCapability[capability]);
  m_EnabledCaps |= bit;
}

void ApiGLES::Disable(GLESCapability capability) {
  const uint64_t bit = uint64_t(1) << capability;
  // A clear bit is taken to mean "disabled in GL". Code that toggles a capability without going
  // through Enable and Disable would put the mask out of step with the driver.
  if (m_CachingEnabled && !(m_EnabledCaps & bit)) return;
  gl.glDisable(GLESTables::kCapability[capability]);
  m_EnabledCaps &= ~bit;
}

// --- Framebuffers --------------------------------------------------------------------------------

void ApiGLES::BindFramebuffer(int which, GLuint name) {
  // Index 0 is the draw binding and index 1 the read binding. Where the table gives
  // GL_FRAMEBUFFER, one call sets both, so it may be skipped only when both cached names match.
  // With draw 3 and read 0 cached, a request for 3 must still bind, and both entries then become
  // 3.
  const GLenum target = m_Translation->framebufferTarget[which];
  const bool both = target == GL_FRAMEBUFFER;
  if (m_CachingEnabled) {
    if (both ? (m_Framebuffers[0] == name && m_Framebuffers[1] == name) : m_Framebuffers[which] == name) return;
  }
  gl.glBindFramebuffer(target, name);
  if (both) {
    m_Framebuffers[0] = m_Framebuffers[1] = name;
  } else {
    m_Framebuffers[which] = name;
  }
}

GLuint ApiGLES::GenFramebuffer() {
  GLuint name = 0;
  gl.glGenFramebuffers(1, &name);
  return name;
}

void ApiGLES::DeleteFramebuffer(GLuint& name, GLuint replacement) {
  if (name == 0 || name == kGLNameDeleted) return;
  // A framebuffer cannot replace itself, so that request falls back to 0.
  if (replacement == name) replacement = 0;
  // Rebinding comes before the delete because GL resets the binding of a deleted framebuffer to 0
  // by itself, which would leave the cache naming a dead object. On a shared target the first call
  // changes both entries, so the second test no longer matches.
  if (m_Framebuffers[0] == name) BindFramebuffer(0, replacement);
  if (m_Framebuffers[1] == name) BindFramebuffer(1, replacement);
  gl.glDeleteFramebuffers(1, &name);
  name = kGLNameDeleted;
}

void ApiGLES::SetDrawBuffers(int count, const GLenum* buffers) {
  if (count <= 0 || !buffers) return;
  // glDrawBuffer is a desktop call that takes one buffer. Several buffers, a GLES level or an
  // unloaded glDrawBuffer therefore go through glDrawBuffers.
  if (count > 1 || IsGLESLevelGLES(m_Level) || !gl.glDrawBuffer) {
    if (gl.glDrawBuffers) gl.glDrawBuffers(count, buffers);
  } else {
    gl.glDrawBuffer(buffers[0]);
  }
}

// --- Buffers -------------------------------------------------------------------------------------

void ApiGLES::BindBuffer(GLESBufferTarget target, GLuint name) {
  // m_Buffers mirrors the generic binding of each target. An entry of kGLNameDeleted means
  // "unknown": it matches no live name, so the next bind reaches GL.
  if (m_CachingEnabled && m_Buffers[target] == name) return;
  gl.glBindBuffer(m_Translation->bufferTarget[target], name);
  m_Buffers[target] = name;
  // The element-array binding is part of the vertex array state, so changing it also marks that
  // state as changed.
  if (target == kGLBufferElementArray) m_VertexStateDirty = true;
}

// Calls GL without consulting the cache. The raw buffer operations use it after their work when
// unbindBuffersAfterUse is set.
void ApiGLES::UnbindBuffer(GLESBufferTarget target) {
  gl.glBindBuffer(m_Translation->bufferTarget[target], 0);
  m_Buffers[target] = 0;
  if (target == kGLBufferElementArray) m_VertexStateDirty = true;
}

void ApiGLES::BindElementArrayBuffer(GLuint name) { BindBuffer(kGLBufferElementArray, name); }

void ApiGLES::BindDrawIndirectBuffer(GLuint name) { BindBuffer(kGLBufferDrawIndirect, name); }

// Shared by the four indexed targets, with cache pointing at the array that belongs to the target.
// A negative index is ignored. An index beyond the array is bound but not remembered: with a
// cacheSize of 16, index 20 goes to GL on each call.
void ApiGLES::BindBufferBase(GLenum target, GLuint* cache, int cacheSize, int index, GLuint name) {
  if (index < 0) return;
  if (index >= cacheSize) {
    gl.glBindBufferBase(target, static_cast<GLuint>(index), name);
    return;
  }
  if (m_CachingEnabled && cache[index] == name) return;
  gl.glBindBufferBase(target, static_cast<GLuint>(index), name);
  cache[index] = name;
}

void ApiGLES::BindUniformBufferBase(int index, GLuint name) {
  BindBufferBase(GL_UNIFORM_BUFFER, m_UniformBases, kGLESMaxUniformBufferBindings, index, name);
  m_Buffers[kGLBufferUniform] = kGLNameDeleted;  // the generic binding followed; value unknown to the cache
}

void ApiGLES::BindTransformFeedbackBufferBase(int index, GLuint name) {
  BindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackBases, kGLESMaxTransformFeedbackBindings, index,
                 name);
  // glBindBufferBase changes the generic binding of its target too. Without this mark a later
  // BindBuffer could match an old name and skip a bind that GL needs.
  m_Buffers[kGLBufferTransformFeedback] = kGLNameDeleted;
}

void ApiGLES::BindShaderStorageBufferBase(int index, GLuint name) {
  BindBufferBase(GL_SHADER_STORAGE_BUFFER, m_ShaderStorageBases, kGLESMaxShaderStorageBindings, index, name);
  m_Buffers[kGLBufferShaderStorage] = kGLNameDeleted;
}

void ApiGLES::BindAtomicCounterBufferBase(int index, GLuint name) {
  BindBufferBase(GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterBases, kGLESMaxAtomicCounterBindings, index, name);
  m_Buffers[kGLBufferAtomicCounter] = kGLNameDeleted;
}

// Takes the name out of the caches before GL frees it. The driver may return the same number from
// a later glGenBuffers, and a stale entry would then make the new buffer look already bound.
void ApiGLES::DeleteBuffer(GLuint& name) {
  if (name == 0 || name == kGLNameDeleted) return;
  for (int t = 0; t < kGLBufferTargetCount; ++t) {
    if (m_Buffers[t] != name) continue;
    gl.glBindBuffer(m_Translation->bufferTarget[t], 0);
    m_Buffers[t] = 0;
    if (t == kGLBufferElementArray) m_VertexStateDirty = true;
  }
  // The lambda captures name by reference, so its calls have to come before name is overwritten at
  // the end.
  auto clearBases = [&](GLenum target, GLuint* cache, int count) {
    for (int i = 0; i < count; ++i) {
      if (cache[i] != name) continue;
      gl.glBindBufferBase(target, static_cast<GLuint>(i), 0);
      cache[i] = 0;
    }
  };
  clearBases(GL_UNIFORM_BUFFER, m_UniformBases, kGLESMaxUniformBufferBindings);
  clearBases(GL_TRANSFORM_FEEDBACK_BUFFER, m_TransformFeedbackBases, kGLESMaxTransformFeedbackBindings);
  clearBases(GL_SHADER_STORAGE_BUFFER, m_ShaderStorageBases, kGLESMaxShaderStorageBindings);
  clearBases(GL_ATOMIC_COUNTER_BUFFER, m_AtomicCounterBases, kGLESMaxAtomicCounterBindings);
  // Attribute entries are marked, not rebound. The mark fails the comparison in
  // SetVertexAttribute, so the pointer is specified again even if the next buffer has the same
  // number, stride, offset and format.
  for (VertexAttribute& attribute : m_VertexAttributes)
    if (attribute.buffer == name) attribute.buffer = kGLNameDeleted;
  gl.glDeleteBuffers(1, &name);
  name = kGLNameDeleted;
}

// --- Textures and samplers -----------------------------------------------------------------------

void ApiGLES::ActiveTexture(int unit) {
  if (m_CachingEnabled && m_ActiveUnit == unit) return;
  // The texture unit enums are consecutive, so unit 3 becomes GL_TEXTURE0 + 3, which is
  // GL_TEXTURE3.
  gl.glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
  m_ActiveUnit = unit;
}

void ApiGLES::BindTexture(GLuint name, int dimension) {
  // m_ActiveUnit is -1 while the active unit is unknown. It indexes m_TextureUnits just below, so
  // a real unit has to be selected first.
  if (m_ActiveUnit < 0) ActiveTexture(0);
  TextureUnit& unit = m_TextureUnits[m_ActiveUnit];
  // GL keeps a separate binding per target within a unit, while the cache remembers the last one
  // set. The dimension is therefore part of the comparison: name 0 as a 2D texture and name 0 as
  // another dimension are different binds.
  if (m_CachingEnabled && unit.texture == name && unit.dimension == dimension) return;
  gl.glBindTexture(GetTextureTarget(dimension), name);
  unit.texture = name;
  unit.dimension = dimension;
}

void ApiGLES::BindTextureOnUnit(int unit, GLuint name, int dimension) {
  ActiveTexture(unit);
  BindTexture(name, dimension);
}

void ApiGLES::BindSampler(int unit, GLuint sampler) {
  // A sampler is bound by unit number, so this neither needs nor changes the active unit. The unit
  // indexes the cache unchecked and must lie within m_TextureUnits.
  if (m_CachingEnabled && m_TextureUnits[unit].sampler == sampler) return;
  if (gl.glBindSampler) gl.glBindSampler(static_cast<GLuint>(unit), sampler);
  m_TextureUnits[unit].sampler = sampler;
}

// --- Programs and vertex input -------------------------------------------------------------------

void ApiGLES::UseProgram(GLuint program, bool hasTessellation) {
  // Stored before the early return because GetDrawMode reads this flag for each draw. It has to
  // follow the caller even when the program is already bound.
  m_ProgramHasTessellation = hasTessellation;
  if (m_CachingEnabled && m_Program == program) return;
  gl.glUseProgram(program);
  m_Program = program;
}

void ApiGLES::BindVertexArray(GLuint name) {
  if (m_CachingEnabled && m_VertexArray == name) return;
  if (gl.glBindVertexArray) gl.glBindVertexArray(name);
  m_VertexArray = name;
  // The element-array binding and the attribute arrays belong to the vertex array.
  m_Buffers[kGLBufferElementArray] = kGLNameDeleted;
  // With the known bits cleared, the next enable or disable of an attribute reaches GL. With the
  // buffers marked, the next SetVertexAttribute specifies its pointer again.
  m_VertexAttribKnown = 0;
  for (VertexAttribute& attribute : m_VertexAttributes) attribute.buffer = kGLNameDeleted;
  m_VertexStateDirty = true;
}

// Returns 0, the name of the default vertex array, where vertex array objects are not available.
GLuint ApiGLES::GenVertexArray() {
  GLuint name = 0;
  if (gl.glGenVertexArrays) gl.glGenVertexArrays(1, &name);
  return name;
}

void ApiGLES::DeleteVertexArray(GLuint& name) {
  if (name != 0 && name != kGLNameDeleted && gl.glDeleteVertexArrays) {
    gl.glDeleteVertexArrays(1, &name);
    // GL falls back to vertex array 0 when the bound one is deleted. The cached name follows, and
    // the element-array binding and the enable bits, which belonged to the old array, become
    // unknown.
    if (m_VertexArray == name) {
      m_VertexArray = 0;
      m_Buffers[kGLBufferElementArray] = kGLNameDeleted;
      m_VertexAttribKnown = 0;
    }
  }
  // Unlike the other delete methods this leaves 0 and not kGLNameDeleted, also when there was
  // nothing to delete.
  name = 0;
}

bool ApiGLES::IsVertexArray(GLuint name) { return gl.glIsVertexArray && gl.glIsVertexArray(name) == GL_TRUE; }

void ApiGLES::SetVertexAttribute(int index, GLuint buffer, int kind, int componentCount, int componentType,
                                 GLsizei stride, uintptr_t offset) {
  // Index 3 gives bit 8. The enable call is skipped only when the attribute is both known and on,
  // since the mask alone may describe the vertex array that was bound before.
  const uint32_t bit = 1u << index;
  if (!(m_CachingEnabled && (m_VertexAttribKnown & m_VertexAttribMask & bit)))
    gl.glEnableVertexAttribArray(static_cast<GLuint>(index));
  m_VertexAttribMask |= bit;
  m_VertexAttribKnown |= bit;

  // Packs kind, component count and component type into one word, so the cache compares the whole
  // format with a single test.
  const uint32_t format = GLESTables::kAttribKindBits[kind] | GLESTables::kComponentCountBits[componentCount] |
                          GLESTables::kComponentTypeBits[componentType];
  VertexAttribute& cached = m_VertexAttributes[index];
  if (m_CachingEnabled && cached.buffer == buffer && cached.stride == stride && cached.offset == offset &&
      cached.format == format)
    return;
  cached = {buffer, stride, offset, format};
  // The pointer calls below record whichever buffer is bound to the array target at that moment,
  // so this bind has to come first.
  BindBuffer(kGLBufferArray, buffer);
  const GLenum type = m_Translation->vertexComponentType[componentType];
  if (kind == kGLAttribInteger) {
    gl.glVertexAttribIPointer(static_cast<GLuint>(index), componentCount, type, stride, OffsetPointer(offset));
  } else {
    gl.glVertexAttribPointer(static_cast<GLuint>(index), componentCount, type,
                             kind == kGLAttribNormalized ? GL_TRUE : GL_FALSE, stride, OffsetPointer(offset));
  }
}

void ApiGLES::DisableVertexAttribute(int index) {
  const uint32_t bit = 1u << index;
  // An attribute that is not known may still be enabled in GL, so a clear mask bit alone is not
  // enough to skip the call.
  if (m_CachingEnabled && (m_VertexAttribKnown & bit) && !(m_VertexAttribMask & bit)) return;
  gl.glDisableVertexAttribArray(static_cast<GLuint>(index));
  m_VertexAttribMask &= ~bit;
  m_VertexAttribKnown |= bit;
}

void ApiGLES::SetPatchVertices(int count) {
  // ResetState stores -1 here, which no real count equals, so the first call after a reset goes
  // through.
  if (m_CachingEnabled && m_PatchVertices == count) return;
  if (gl.glPatchParameteri) gl.glPatchParameteri(GL_PATCH_VERTICES, count);
  m_PatchVertices = count;
}

// --- Fixed-function state ------------------------------------------------------------------------

void ApiGLES::SetStencilState(const DeviceStencilStateGLES* state, int reference) {
  // Compares the address of the state object, not its contents, so an object edited in place while
  // it is current would not be sent again. The test does not look at m_CachingEnabled; ResetState
  // gets past it by setting the pointer to null and the reference to -1.
  if (!state || (state == m_StencilState && reference == m_StencilReference)) return;
  const GfxStencilState& source = state->sourceState;
  SetCapability(kGLCapStencilTest, source.stencilEnable != 0);
  // Without two-sided support the front values apply to both faces and the back values are not
  // used.
  if (m_Caps->hasTwoSidedStencil) {
    gl.glStencilFuncSeparate(GL_FRONT, state->frontFunction, reference, source.readMask);
    gl.glStencilOpSeparate(GL_FRONT, state->frontStencilFail, state->frontDepthFail, state->frontPass);
    gl.glStencilFuncSeparate(GL_BACK, state->backFunction, reference, source.readMask);
    gl.glStencilOpSeparate(GL_BACK, state->backStencilFail, state->backDepthFail, state->backPass);
  } else {
    gl.glStencilFunc(state->frontFunction, reference, source.readMask);
    gl.glStencilOp(state->frontStencilFail, state->frontDepthFail, state->frontPass);
  }
  gl.glStencilMask(source.writeMask);
  m_StencilState = state;
  m_StencilReference = reference;
}

void ApiGLES::SetCullMode(int mode) {
  // Modes outside the range are ignored, which relies on kCullOff being the lowest mode and
  // kCullBack the highest.
  if (mode < kCullOff || mode > kCullBack) return;
  if (m_CachingEnabled && m_CullMode == mode) return;
  if (mode == kCullOff) {
    Disable(kGLCapCullFace);
  } else {
    gl.glCullFace(mode == kCullFront ? GL_FRONT : GL_BACK);
    Enable(kGLCapCullFace);
  }
  m_CullMode = mode;
}

void ApiGLES::SetWireframe(bool on) {
  if (!m_GLES->hasPolygonMode || !gl.glPolygonMode) return;
  // m_Wireframe is an int and not a bool because it has three states: -1 for unknown, 0 for fill
  // and 1 for line.
  if (m_CachingEnabled && m_Wireframe == int(on)) return;
  if (on) {
    // GL has a separate polygon offset switch for each polygon mode, so the one for lines is
    // switched together with the mode.
    Enable(kGLCapPolygonOffsetLine);
    gl.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  } else {
    Disable(kGLCapPolygonOffsetLine);
    gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  }
  m_Wireframe = int(on);
}

// --- Draws and clears ----------------------------------------------------------------------------

GLenum ApiGLES::GetDrawMode(int topology) const {
  // A program with tessellation accepts nothing but GL_PATCHES, so the topology is then neither
  // used nor checked. Otherwise a topology out of range gives kGLInvalidEnum, on which the draw
  // methods return without drawing.
  if (m_ProgramHasTessellation) return GL_PATCHES;
  if (topology < 0 || topology >= kPrimitiveTypeCount) return kGLInvalidEnum;
  return GLESTables::kTopology[topology];
}

void ApiGLES::DrawArrays(int topology, int first, int count, int instances) {
  const GLenum mode = GetDrawMode(topology);
  if (mode == kGLInvalidEnum) return;
  if (instances > 1 && m_Caps->hasInstancing) {
    gl.glDrawArraysInstanced(mode, first, count, instances);
  } else {
    gl.glDrawArrays(mode, first, count);
  }
}

// firstIndexByte is a byte offset into the bound element-array buffer. Indices are 16 bits wide,
// so starting at index 6 means passing 12.
void ApiGLES::DrawElements(int topology, uintptr_t firstIndexByte, int count, int baseVertex, int instances) {
  const GLenum mode = GetDrawMode(topology);
  if (mode == kGLInvalidEnum) return;
  const bool instanced = instances >= 2 && m_Caps->hasInstancing;
  const void* indices = OffsetPointer(firstIndexByte);
  // GL adds the base vertex to each index it fetches, so 16-bit indices can reach vertices past
  // 65535. With a base of 0 the plain calls give the same result and do not need the capability.
  if (baseVertex != 0 && m_Caps->hasBaseVertex) {
    if (instanced) {
      gl.glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
    } else {
      gl.glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
    }
  } else if (instanced) {
    gl.glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, indices, instances);
  } else {
    gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
  }
}

void ApiGLES::DrawArraysIndirect(int topology, uintptr_t bufferOffset) {
  const GLenum mode = GetDrawMode(topology);
  if (mode == kGLInvalidEnum || !gl.glDrawArraysIndirect) return;
  // GL reads the draw parameters from the buffer on the draw-indirect target, so
  // BindDrawIndirectBuffer has to come first. The offset is in bytes.
  gl.glDrawArraysIndirect(mode, OffsetPointer(bufferOffset));
}

void ApiGLES::DrawWithTransformFeedback(int topology, int vertexCount) {
  const GLenum mode = GetDrawMode(topology);
  if (mode == kGLInvalidEnum) return;
  // The capture buffers must already be bound through BindTransformFeedbackBufferBase, because GL
  // rejects the begin call without them. DrawArrays works out the same mode again from the same
  // topology and flag.
  gl.glBeginTransformFeedback(mode);
  DrawArrays(topology, 0, vertexCount, 1);
  gl.glEndTransformFeedback();
}

// Sets just the clear values that the mask selects. The color array is read only with the color
// bit, so a depth or stencil clear does not need one.
void ApiGLES::ClearTarget(GLbitfield mask, const float color[4], float depth, int stencil) {
  if (mask == 0) return;
  if (mask & GL_COLOR_BUFFER_BIT) gl.glClearColor(color[0], color[1], color[2], color[3]);
  if (mask & GL_DEPTH_BUFFER_BIT) {
    // The float form is taken when the capability reports it, and also when the double form is not
    // loaded.
    if (m_GLES->hasClearDepthf || !gl.glClearDepth) {
      gl.glClearDepthf(depth);
    } else {
      gl.glClearDepth(depth);
    }
  }
  if (mask & GL_STENCIL_BUFFER_BIT) gl.glClearStencil(stencil);
  // glClear obeys the write masks and the scissor test, so the caller has to set those first. A
  // depth clear, for example, changes nothing while depth writes are off.
  gl.glClear(mask);
}

// Kind 0 hands the queued commands to the GPU and returns; any other value waits until GL has
// finished them.
void ApiGLES::SubmitCommands(int kind) { kind == 0 ? gl.glFlush() : gl.glFinish(); }

GLESFramebufferBits ApiGLES::QueryFramebufferBits() {
  GLESFramebufferBits bits;
  bits.red = GetInteger(GL_RED_BITS);
  bits.green = GetInteger(GL_GREEN_BITS);
  bits.blue = GetInteger(GL_BLUE_BITS);
  bits.alpha = GetInteger(GL_ALPHA_BITS);
  bits.depth = GetInteger(GL_DEPTH_BITS);
  // GL reports an error for a token it does not support, so these queries depend on capabilities.
  // Fields that are skipped keep the values that bits started with.
  if (m_Caps->hasStencil) bits.stencil = GetInteger(GL_STENCIL_BITS);
  if (m_Caps->hasMultisample) {
    bits.samples = GetInteger(GL_SAMPLES);
    bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
  }
  if (m_GLES->hasNVCoverageSample) {
    bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
    bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
  }
  return bits;
}

// --- Full state reset ----------------------------------------------------------------------------

void ApiGLES::ResetState(ContextStatesGLES* states) {
  // Drives GL to one fixed state and makes the caches agree with it. It mostly goes through the
  // ordinary setters, which with caching off call GL and record the value in one step. Values set
  // by direct GL calls need their cache entries written by hand.
  const GpuCapabilities& caps = *m_Caps;
  const GpuCapabilitiesGLES& gles = *m_GLES;

  // No cached value is trusted while the reset runs.
  RecordCurrentContext();
  m_CachingEnabled = false;
  // Enable and Disable now reach GL regardless of the bits, so starting from 0 the mask ends up
  // holding exactly the capabilities enabled during the reset.
  m_EnabledCaps = 0;

  // Capabilities.
  Disable(kGLCapDepthTest);
  Disable(kGLCapBlend);
  Disable(kGLCapStencilTest);
  Disable(kGLCapPolygonOffsetFill);
  Disable(kGLCapScissorTest);
  if (caps.hasSRGBWriteControl) Disable(kGLCapFramebufferSRGB);
  Enable(kGLCapDither);
  // The multisample switch belongs to desktop GL; core GLES has no such capability to enable.
  if (IsGLESLevelDesktop(m_Level) && caps.hasMultisample) Enable(kGLCapMultisample);
  if (gles.seamlessCubemaps) Enable(kGLCapTextureCubeMapSeamless);

  // Fixed-function values.
  gl.glDepthFunc(GL_NEVER);
  // Depth writes are left off, so a depth clear after the reset needs the depth mask turned on
  // first.
  gl.glDepthMask(GL_FALSE);
  gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
  gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)}) {
    gl.glStencilFuncSeparate(face, GL_ALWAYS, 0, 255);
    gl.glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
  }
  gl.glStencilMask(255);
  // These two values cannot match a real request, so the next SetStencilState sends everything.
  m_StencilState = nullptr;
  m_StencilReference = -1;
  m_CullMode = -1;
  SetCullMode(kCullBack);
  gl.glFrontFace(GL_CW);
  m_Wireframe = -1;
  if (gles.hasPolygonMode) SetWireframe(false);

  // Samplers.
  const int units = std::clamp(caps.maxTextureUnits, 1, kGLESMaxTextureUnits);
  // Marks the whole array as unknown, then binds 0 on the units in use. Entries from units upward
  // stay unknown.
  for (TextureUnit& unit : m_TextureUnits) unit.sampler = kGLNameDeleted;
  if (gles.hasSamplerObjects)
    for (int i = 0; i < units; ++i) BindSampler(i, 0);

  // Buffers.
  m_WrapperArrayBuffer = 0;
  // Targets that are not bound below stay unknown. So do those reset through the indexed binds,
  // which mark the generic binding again.
  for (GLuint& binding : m_Buffers) binding = kGLNameDeleted;
  std::memset(m_UniformBases, 0, sizeof(m_UniformBases));
  std::memset(m_TransformFeedbackBases, 0, sizeof(m_TransformFeedbackBases));
  std::memset(m_ShaderStorageBases, 0, sizeof(m_ShaderStorageBases));
  std::memset(m_AtomicCounterBases, 0, sizeof(m_AtomicCounterBases));
  BindBuffer(kGLBufferArray, 0);
  BindBuffer(kGLBufferElementArray, 0);
  if (gles.hasQueryBufferObject) BindBuffer(kGLBufferQuery, 0);
  if (gles.hasIndirectParameters) BindBuffer(kGLBufferParameter, 0);
  if (caps.hasIndirectDraw) BindBuffer(kGLBufferDrawIndirect, 0);
  if (gles.hasCopyBuffer) {
    BindBuffer(kGLBufferCopyRead, 0);
    BindBuffer(kGLBufferCopyWrite, 0);
  }
  if (gles.hasUniformBuffers) {
    // The smaller limit keeps the index valid for both the device and the cache array. If the
    // device had 84 bindings and the array 16 entries, the loop would reset 16.
    const int count = std::min(caps.maxUniformBufferBindings, kGLESMaxUniformBufferBindings);
    for (int i = 0; i < count; ++i) BindUniformBufferBase(i, 0);
  }
  if (caps.hasTransformFeedback) {
    const int count = std::min(caps.maxTransformFeedbackBuffers, kGLESMaxTransformFeedbackBindings);
    for (int i = 0; i < count; ++i) BindTransformFeedbackBufferBase(i, 0);
  }
  if (caps.hasComputeShaders) {
    const int storage = std::min(caps.maxShaderStorageBufferBindings, kGLESMaxShaderStorageBindings);
    for (int i = 0; i < storage; ++i) BindShaderStorageBufferBase(i, 0);
    const int counters = std::min(caps.maxAtomicCounterBufferBindings, kGLESMaxAtomicCounterBindings);
    for (int i = 0; i < counters; ++i) BindAtomicCounterBufferBase(i, 0);
    BindBuffer(kGLBufferDispatchIndirect, 0);
  }
  m_PatchVertices = -1;

  // Program and textures; unit 0 ends active.
  UseProgram(0, false);
  m_ActiveUnit = -1;
  for (int unit = units - 1; unit >= 0; --unit) BindTextureOnUnit(unit, 0, kTexDim2D);

  // Pixel transfer.
  if (m_Level != kGLESLevelES2) gl.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Alignment 1 means rows without padding. A row of five 3-byte pixels takes 15 bytes, where GL's
  // default alignment of 4 would make it 16.
  gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

  // Framebuffers. Read first: where drawing and reading share GL_FRAMEBUFFER, binding the
  // read side afterwards would take the draw binding away from the default framebuffer.
  GLuint defaultFramebuffer = states ? states->GetDefaultFramebuffer() : 0;
  BindFramebuffer(1, 0);
  BindFramebuffer(0, defaultFramebuffer);

  // The context's vertex array.
  if (gles.hasVertexArrayObjects) BindVertexArray(states ? states->GetVertexArray() : 0);

  // Attribute arrays.
  const int attributes = std::clamp(caps.maxVertexAttributes, 0, kGLESMaxVertexAttributes);
  // Has to follow the vertex array bind: the enables are stored in the bound array, and
  // BindVertexArray clears the known bits that are set below.
  for (int i = 0; i < attributes; ++i) gl.glDisableVertexAttribArray(static_cast<GLuint>(i));
  m_VertexAttribMask = 0;
  // One bit for each attribute just disabled, so 16 attributes give 0xFFFF. Known together with a
  // clear mask bit means "known to be off", which lets DisableVertexAttribute skip its call.
  m_VertexAttribKnown = (1u << attributes) - 1;
  for (VertexAttribute& attribute : m_VertexAttributes) attribute = {kGLNameDeleted, 0, 0, 0};

  // Every value is known again: the cache is trusted from here on.
  m_CachingEnabled = true;
}

// --- Raw buffer operations -----------------------------------------------------------------------

GLuint ApiGLES::CreateGLBuffer(GLESBufferTarget target, GLsizeiptr size, const void* data, GLenum usageHint) {
  GLuint name = 0;
  gl.glGenBuffers(1, &name);
  // Generating a name reserves no storage; this call binds the buffer and allocates it. With null
  // data the contents start undefined.
  BufferData(target, name, size, data, usageHint);
  return name;
}

void ApiGLES::BufferData(GLESBufferTarget target, GLuint buffer, GLsizeiptr size, const void* data, GLenum usageHint) {
  // ResolveDataTarget decides which target is really used. The bind, the data call and the unbind
  // must all take bound and not target, or they would act on different bindings.
  const GLESBufferTarget bound = ResolveDataTarget(target);
  BindBuffer(bound, buffer);
  gl.glBufferData(m_Translation->bufferTarget[bound], size, data, usageHint);
  if (m_GLES->unbindBuffersAfterUse) UnbindBuffer(bound);
}

void ApiGLES::BufferSubData(GLESBufferTarget target, GLuint buffer, GLintptr offset, GLsizeiptr size,
                            const void* data) {
  const GLESBufferTarget bound = ResolveDataTarget(target);
  BindBuffer(bound, buffer);
  // Writes into storage that already exists. GL reports an error when offset plus size runs past
  // its end, so BufferData has to have allocated enough.
  gl.glBufferSubData(m_Translation->bufferTarget[bound], offset, size, data);
  if (m_GLES->unbindBuffersAfterUse) UnbindBuffer(bound);
}

void* ApiGLES::MapBufferRange(GLESBufferTarget target, GLuint buffer, GLintptr offset, GLsizeiptr length,
                              GLbitfield access) {
  // Null comes back both when the entry point is missing and when GL fails to map, so callers have
  // to test the pointer.
  if (!gl.glMapBufferRange) return nullptr;
  const GLESBufferTarget bound = ResolveDataTarget(target);
  BindBuffer(bound, buffer);
  void* pointer = gl.glMapBufferRange(m_Translation->bufferTarget[bound], offset, length, access);
  // A mapping belongs to the buffer object and not to the binding, so the pointer stays valid
  // after this unbind, until UnmapBuffer.
  if (m_GLES->unbindBuffersAfterUse) UnbindBuffer(bound);
  return pointer;
}

void ApiGLES::UnmapBuffer(GLESBufferTarget target, GLuint buffer) {
  if (!gl.glUnmapBuffer) return;
  const GLESBufferTarget bound = ResolveDataTarget(target);
  // The buffer is bound again because MapBufferRange may have unbound it, or another buffer may
  // have taken the target since.
  BindBuffer(bound, buffer);
  gl.glUnmapBuffer(m_Translation->bufferTarget[bound]);
  if (m_GLES->unbindBuffersAfterUse) UnbindBuffer(bound);
}

void ApiGLES::FlushMappedBufferRange(GLESBufferTarget target, GLuint buffer, GLintptr offset, GLsizeiptr length) {
  if (!gl.glFlushMappedBufferRange) return;
  const GLESBufferTarget bound = ResolveDataTarget(target);
  BindBuffer(bound, buffer);
  // The offset counts from the start of the mapped range, not of the buffer: with a mapping that
  // begins at byte 256, byte 260 is offset 4. GL accepts the call only for a mapping made with
  // GL_MAP_FLUSH_EXPLICIT_BIT.
  gl.glFlushMappedBufferRange(m_Translation->bufferTarget[bound], offset, length);
  if (m_GLES->unbindBuffersAfterUse) UnbindBuffer(bound);
}

void ApiGLES::CopyBufferSubData(GLuint source, GLuint destination, GLintptr sourceOffset, GLintptr destinationOffset,
                                GLsizeiptr size) {
  // The copy targets exist for this purpose, so the array and element-array bindings, and with
  // them the vertex state, stay as they were.
  BindBuffer(kGLBufferCopyRead, source);
  BindBuffer(kGLBufferCopyWrite, destination);
  gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, sourceOffset, destinationOffset, size);
  if (m_GLES->unbindBuffersAfterUse) {
    UnbindBuffer(kGLBufferCopyRead);
    UnbindBuffer(kGLBufferCopyWrite);
  }
}

void ApiGLES::ClearBuffer(GLESBufferTarget target, GLuint buffer, GLsizeiptr size) {
  const uint32_t zero = 0;
  // Prefers the fill done by GL, which covers the buffer's whole storage and does not use size.
  // Mapping the buffer and writing zeros is the fallback.
  if (m_GLES->hasClearBufferObject && gl.glClearBufferData) {
    const GLESBufferTarget bound = ResolveDataTarget(target);
    BindBuffer(bound, buffer);
    gl.glClearBufferData(m_Translation->bufferTarget[bound], GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
    if (m_GLES->unbindBuffersAfterUse) UnbindBuffer(bound);
    return;
  }
  if (!m_GLES->hasMapBufferRange) return;
  void* pointer = MapBufferRange(target, buffer, 0, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
  if (!pointer) return;
  // Rounds the size down to whole 32-bit words, the unit the GL path fills with: 10 becomes 8.
  std::memset(pointer, 0, static_cast<size_t>(size) & ~size_t(3));
  UnmapBuffer(target, buffer);
}

void ApiGLES::ClearBufferRange(GLESBufferTarget target, GLuint buffer, GLintptr offset, GLsizeiptr size) {
  const uint32_t zero = 0;
  if (m_GLES->hasClearBufferObject && gl.glClearBufferSubData) {
    const GLESBufferTarget bound = ResolveDataTarget(target);
    BindBuffer(bound, buffer);
    // With the GL_R32UI format GL requires offset and size to be multiples of 4, so callers have
    // to pass whole words.
    gl.glClearBufferSubData(m_Translation->bufferTarget[bound], GL_R32UI, offset, size, GL_RED_INTEGER, GL_UNSIGNED_INT,
                            &zero);
    if (m_GLES->unbindBuffersAfterUse) UnbindBuffer(bound);
    return;
  }
  if (!m_GLES->hasMapBufferRange) return;
  // Only the range is invalidated: the rest of the buffer keeps its contents.
  void* pointer = MapBufferRange(target, buffer, offset, size, GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (!pointer) return;
  // The mapped pointer already stands at offset, so the fill starts at its first byte.
  std::memset(pointer, 0, static_cast<size_t>(size) & ~size_t(3));
  UnmapBuffer(target, buffer);
}
