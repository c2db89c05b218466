// The frame repeat check: the entry points' wrappers (what each GL function is to the check), the
// trace and the held calls, and the frame's decision: left out, drawn in part, or drawn whole.
// Sections: What each entry point is to the check; The wrappers; Installing; The frame; Bindings;
// The part a frame changes.
#include "Runtime/GfxDevice/GLES/FrameRepeatGLES.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Hash/SpookyV2.h"
#include "Runtime/GfxDevice/GLES/ApiGLES.h"

namespace {
using E = GLESEntryPoints;

// A frame whose trace grows past this holds and traces no more (it is drawn): a device used
// without frames never piles calls up.
constexpr size_t kTraceLimit = size_t(8) << 20;
// Past this Hold runs everything held so far and holding ends for the frame, so a frame with large
// uploads is drawn as its calls come.
constexpr size_t kHeldLimit = size_t(32) << 20;
// This is also the size of the header before each held call, so it must fit a function pointer and
// a 64-bit size.
constexpr size_t kAlign = 16;
// Rounds up to a multiple of 16: 17 gives 32, 16 stays 16 and 0 stays 0. The mask works because
// kAlign is a power of two.
constexpr size_t Aligned(size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }

/// Passes every call on to the last table installed: for calls made while no ApiGLES with an
/// installed check is current.
FrameRepeatGLES& PassingOn() {
  // Allocated and never destroyed, so GL calls made while the process shuts down still find it.
  static FrameRepeatGLES& passing = *new FrameRepeatGLES;
  return passing;
}

// --- What each entry point is to the check ---------------------------------------------------------

template <auto A, auto B>
constexpr bool SameSlot() {
  // Pointers to members of different types cannot be compared with ==, so the types are checked
  // first and only slots of one signature are told apart by value.
  if constexpr (std::is_same_v<decltype(A), decltype(B)>)
    return A == B;
  else
    return false;
}
template <auto Slot, auto... List>
constexpr bool kOneOf = (SameSlot<Slot, List>() || ...);

// Queries and syncs: they change nothing drawn (glReadPixels into a pack buffer aside); what is
// held runs first, and they are not traced (their arguments may be addresses of the moment).
template <auto Slot>
constexpr bool kQuery =
    kOneOf<Slot, &E::glCheckFramebufferStatus, &E::glGetActiveAttrib, &E::glGetActiveUniform, &E::glGetAttribLocation,
           &E::glGetError, &E::glGetFramebufferAttachmentParameteriv, &E::glGetIntegerv, &E::glGetProgramiv,
           &E::glGetProgramInfoLog, &E::glValidateProgram, &E::glGetShaderiv, &E::glGetShaderSource,
           &E::glGetShaderInfoLog, &E::glGetShaderPrecisionFormat, &E::glGetString, &E::glGetTexParameteriv,
           &E::glGetUniformiv, &E::glGetUniformLocation, &E::glGetVertexAttribfv, &E::glGetVertexAttribiv,
           &E::glGetVertexAttribPointerv, &E::glIsEnabled, &E::glReadPixels, &E::glFinish, &E::glFlush,
           &E::glGetQueryObjectuiv, &E::glIsVertexArray, &E::glGetStringi, &E::glGetIntegeri_v,
           &E::glGetActiveUniformsiv, &E::glGetUniformBlockIndex, &E::glGetActiveUniformBlockiv,
           &E::glGetActiveUniformBlockName, &E::glGetProgramBinary, &E::glGetInternalformativ, &E::glFenceSync,
           &E::glClientWaitSync, &E::glDeleteSync, &E::glGetProgramInterfaceiv, &E::glGetProgramResourceName,
           &E::glGetProgramResourceiv, &E::glGetQueryObjectui64v, &E::glGetObjectLabel, &E::glGetObjectLabelEXT>;

// Debug output, groups, markers and labels: run at once, untraced.
template <auto Slot>
constexpr bool kNote = kOneOf<Slot, &E::glDebugMessageControl, &E::glDebugMessageCallback, &E::glDebugMessageInsert,
                              &E::glObjectLabel, &E::glPushDebugGroup, &E::glPopDebugGroup, &E::glPushGroupMarkerEXT,
                              &E::glPopGroupMarkerEXT, &E::glLabelObjectEXT>;

// Draws and clears into the bound framebuffer.
template <auto Slot>
constexpr bool kDraw =
    kOneOf<Slot, &E::glClear, &E::glDrawArrays, &E::glDrawArraysInstanced, &E::glDrawElements,
           &E::glDrawElementsInstanced, &E::glDrawElementsBaseVertex, &E::glDrawElementsInstancedBaseVertex>;

// Calls of plain arguments that still make the frame unrepeatable: their effect is not given by
// their arguments (content copied or derived from GL's own, new storage, programs built, compute,
// transform feedback, queries counted), or they change what a framebuffer is.
template <auto Slot>
constexpr bool kStructural =
    kOneOf<Slot, &E::glCopyTexImage2D, &E::glCopyTexSubImage2D, &E::glGenerateMipmap, &E::glBlitFramebuffer,
           &E::glCopyBufferSubData, &E::glRenderbufferStorage, &E::glRenderbufferStorageMultisample, &E::glTexStorage2D,
           &E::glTexStorage3D, &E::glTexStorage2DMultisample, &E::glFramebufferRenderbuffer, &E::glFramebufferTexture2D,
           &E::glFramebufferTexture2DMultisample, &E::glResolveMultisampleFramebufferAPPLE, &E::glDispatchCompute,
           &E::glMemoryBarrier, &E::glBindImageTexture, &E::glBeginTransformFeedback, &E::glEndTransformFeedback,
           &E::glBindTransformFeedback, &E::glBeginQuery, &E::glEndQuery, &E::glQueryCounter, &E::glCompileShader,
           &E::glLinkProgram, &E::glAttachShader, &E::glDeleteShader, &E::glDeleteProgram, &E::glProgramParameteri,
           &E::glTexPageCommitment>;

// The data a call hands over: the argument that points at it, and its size in bytes from the
// call's arguments (negative: the call is not traceable).
template <auto Slot>
struct Data {
  // No data argument: the wrapper's code for data is compiled only where this is 0 or more.
  static constexpr int kArg = -1;
};
// The argument numbers count from 0, and the size expression reads the call's arguments from the
// tuple named a.
#define VELTO_REPEAT_DATA(slot, arg, size) \
  template <>                              \
  struct Data<&E::slot> {                  \
    static constexpr int kArg = arg;       \
    template <class Args>                  \
    static int64_t Size(const Args& a) {   \
      return size;                         \
    }                                      \
  };
// Four bytes for each component: glUniformMatrix4fv with a count of 2 hands over 2 * 16 * 4 = 128
// bytes.
#define VELTO_REPEAT_VECTORS(slot, arg, count, components) \
  VELTO_REPEAT_DATA(slot, arg, int64_t(std::get<count>(a)) * (components)*4)
// Storage without data has nothing to digest, so its size here is 0; the requested size is still
// traced as one of the arguments.
VELTO_REPEAT_DATA(glBufferData, 2, std::get<2>(a) ? int64_t(std::get<1>(a)) : 0)
VELTO_REPEAT_DATA(glBufferSubData, 3, int64_t(std::get<2>(a)))
VELTO_REPEAT_DATA(glInvalidateFramebuffer, 2, int64_t(std::get<1>(a)) * 4)
VELTO_REPEAT_DATA(glDrawBuffers, 1, int64_t(std::get<0>(a)) * 4)
VELTO_REPEAT_VECTORS(glUniform1fv, 2, 1, 1)
VELTO_REPEAT_VECTORS(glUniform1iv, 2, 1, 1)
VELTO_REPEAT_VECTORS(glUniform2fv, 2, 1, 2)
VELTO_REPEAT_VECTORS(glUniform2iv, 2, 1, 2)
VELTO_REPEAT_VECTORS(glUniform3fv, 2, 1, 3)
VELTO_REPEAT_VECTORS(glUniform3iv, 2, 1, 3)
VELTO_REPEAT_VECTORS(glUniform4fv, 2, 1, 4)
VELTO_REPEAT_VECTORS(glUniform4iv, 2, 1, 4)
VELTO_REPEAT_VECTORS(glUniformMatrix3fv, 3, 1, 9)
VELTO_REPEAT_VECTORS(glUniformMatrix4fv, 3, 1, 16)
VELTO_REPEAT_VECTORS(glProgramUniform1fv, 3, 2, 1)
VELTO_REPEAT_VECTORS(glProgramUniform1iv, 3, 2, 1)
VELTO_REPEAT_VECTORS(glProgramUniform1uiv, 3, 2, 1)
VELTO_REPEAT_VECTORS(glProgramUniform2fv, 3, 2, 2)
VELTO_REPEAT_VECTORS(glProgramUniform2iv, 3, 2, 2)
VELTO_REPEAT_VECTORS(glProgramUniform2uiv, 3, 2, 2)
VELTO_REPEAT_VECTORS(glProgramUniform3fv, 3, 2, 3)
VELTO_REPEAT_VECTORS(glProgramUniform3iv, 3, 2, 3)
VELTO_REPEAT_VECTORS(glProgramUniform3uiv, 3, 2, 3)
VELTO_REPEAT_VECTORS(glProgramUniform4fv, 3, 2, 4)
VELTO_REPEAT_VECTORS(glProgramUniform4iv, 3, 2, 4)
VELTO_REPEAT_VECTORS(glProgramUniform4uiv, 3, 2, 4)
VELTO_REPEAT_VECTORS(glProgramUniformMatrix2fv, 4, 2, 4)
VELTO_REPEAT_VECTORS(glProgramUniformMatrix3fv, 4, 2, 9)
VELTO_REPEAT_VECTORS(glProgramUniformMatrix4fv, 4, 2, 16)
VELTO_REPEAT_VECTORS(glProgramUniformMatrix2x3fv, 4, 2, 6)
VELTO_REPEAT_VECTORS(glProgramUniformMatrix3x2fv, 4, 2, 6)
VELTO_REPEAT_VECTORS(glProgramUniformMatrix2x4fv, 4, 2, 8)
VELTO_REPEAT_VECTORS(glProgramUniformMatrix4x2fv, 4, 2, 8)
VELTO_REPEAT_VECTORS(glProgramUniformMatrix3x4fv, 4, 2, 12)
VELTO_REPEAT_VECTORS(glProgramUniformMatrix4x3fv, 4, 2, 12)
#undef VELTO_REPEAT_VECTORS
#undef VELTO_REPEAT_DATA

// The pointer argument that is an offset into a bound buffer (-1: none): vertex attributes into
// the array buffer, indices into the vertex array's element buffer.
template <auto Slot>
constexpr int kOffsetArg = kOneOf<Slot, &E::glVertexAttribPointer>    ? 5
                           : kOneOf<Slot, &E::glVertexAttribIPointer> ? 4
                           : kOneOf<Slot, &E::glDrawElements, &E::glDrawElementsInstanced, &E::glDrawElementsBaseVertex,
                                    &E::glDrawElementsInstancedBaseVertex>
                               ? 3
                               : -1;

// Pointers are not plain, so a function with a pointer that neither Data nor kOffsetArg describes
// is never traced and makes its frame unrepeatable.
template <class T>
constexpr bool kPlain = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// Takes the function pointer type out of a pointer to a table member, from which Wrapper reads the
// result and argument types.
template <class T>
struct SlotType;
template <class C, class T>
struct SlotType<T C::*> {
  using type = T;
};

// --- The wrappers ----------------------------------------------------------------------------------

template <auto Slot, class Fn = typename SlotType<decltype(Slot)>::type>
struct Wrapper;

// One instance stands in for each GL function in the table. Call is what the program reaches; it
// traces the call and either passes it on or holds its arguments and data, which Replay later
// turns back into the GL call.
template <auto Slot, class R, class... A>
struct Wrapper<Slot, R (*)(A...)> {
  using Args = std::tuple<A...>;
  static constexpr int kDataArg = Data<Slot>::kArg;
  static constexpr int kOffset = kOffsetArg<Slot>;
  template <size_t... I>
  static constexpr bool PlainBut(std::index_sequence<I...>) {
    // The data argument is allowed because its bytes are digested and copied, the offset one
    // because its value alone says where in the bound buffer to read.
    return ((kPlain<std::tuple_element_t<I, Args>> || int(I) == kDataArg || int(I) == kOffset) && ...);
  }
  // Traced and held: no result, every argument plain but for the data or offset one.
  static constexpr bool kTraceable =
      std::is_void_v<R> && !kStructural<Slot> && PlainBut(std::index_sequence_for<A...>{});

  /// The arguments' bytes one after another (no padding between them).
  static constexpr size_t kArgBytes = (sizeof(A) + ... + 0);
  /// Where the data argument's bytes start among them.
  static constexpr size_t DataArgOffset() {
    // The trailing 0 keeps the array from having no elements for functions without arguments.
    constexpr size_t sizes[] = {sizeof(A)..., 0};
    size_t at = 0;
    // For glUniformMatrix4fv the three arguments before the pointer take 4 + 4 + 1 bytes, so the
    // pointer's bytes start at 9.
    for (int i = 0; i < kDataArg; ++i) at += sizes[i];
    return at;
  }

  // The comma fold runs left to right, so the arguments lie in call order. Leaving out padding
  // matters for the trace, where stray bytes would make equal calls compare as different.
  static void PackArgs(uint8_t* out, const A&... a) {
    size_t at = 0;
    ((std::memcpy(out + at, &a, sizeof(A)), at += sizeof(A)), ...);
  }
  // Must read in the same order and sizes as PackArgs writes. The bytes are copied out because an
  // argument may lie at an unaligned place.
  template <size_t... I>
  static Args UnpackArgs(const uint8_t* in, std::index_sequence<I...>) {
    Args args;
    size_t at = 0;
    ((std::memcpy(&std::get<I>(args), in + at, sizeof(A)), at += sizeof(A)), ...);
    return args;
  }

  // The payload is the packed arguments and then, from Aligned(kArgBytes), the copied data. Hold
  // stores this function's address with the payload, so RunHeld needs to know nothing of the
  // signature.
  static void Replay(FrameRepeatGLES& repeat, const uint8_t* payload) {
    Args args = UnpackArgs(payload, std::index_sequence_for<A...>{});
    if (repeat.IsDrawingInPart()) {
      // Drawn in part: every scissor is cut to the part, and the test stays on.
      if constexpr (SameSlot<Slot, &E::glScissor>()) {
        // The box goes through the repeat object, which cuts it to the part before GL sees it;
        // passing it on as it is would let draws reach pixels outside the part.
        repeat.ReplayScissor(std::get<0>(args), std::get<1>(args), std::get<2>(args), std::get<3>(args));
        return;
      }
      // Other capabilities fall through to the plain call below; only the scissor test is kept
      // from GL while a part is drawn.
      if constexpr (SameSlot<Slot, &E::glEnable>() || SameSlot<Slot, &E::glDisable>()) {
        if (std::get<0>(args) == GL_SCISSOR_TEST) {
          repeat.ReplayScissorTest(SameSlot<Slot, &E::glEnable>());
          return;
        }
      }
    }
    if constexpr (kDataArg >= 0) {
      auto& pointer = std::get<kDataArg>(args);
      // The caller's memory may have changed or gone since the call was held, so the pointer is
      // turned to the copy. Arguments of 17 bytes put it at payload + 32. A null pointer stays
      // null, as for glBufferData without data.
      if (pointer) pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(payload + Aligned(kArgBytes));
    }
    std::apply(repeat.Real().*Slot, args);
  }

  /// What the call changes of the bindings and state the check follows (in call order).
  static void Follow(FrameRepeatGLES& repeat, const A&... a) {
    // Runs as the program makes the call, even when GL gets it later, so the followed state is
    // that of the program's own order and may be ahead of GL while calls are held. Each instance
    // compiles to the one branch for its slot, or to nothing.
    const Args args{a...};
    if constexpr (SameSlot<Slot, &E::glBindBuffer>()) repeat.BoundBuffer(std::get<0>(args), std::get<1>(args));
    if constexpr (SameSlot<Slot, &E::glBindVertexArray>()) repeat.BoundVertexArray(std::get<0>(args));
    if constexpr (SameSlot<Slot, &E::glBindFramebuffer>())
      repeat.BoundFramebuffer(std::get<0>(args), std::get<1>(args));
    if constexpr (SameSlot<Slot, &E::glDeleteBuffers>()) repeat.DeletedBuffers(std::get<0>(args), std::get<1>(args));
    if constexpr (SameSlot<Slot, &E::glDeleteVertexArrays>())
      repeat.DeletedVertexArrays(std::get<0>(args), std::get<1>(args));
    if constexpr (SameSlot<Slot, &E::glDeleteFramebuffers>())
      repeat.DeletedFramebuffers(std::get<0>(args), std::get<1>(args));
    if constexpr (SameSlot<Slot, &E::glEnable>()) repeat.SetCapability(std::get<0>(args), true);
    if constexpr (SameSlot<Slot, &E::glDisable>()) repeat.SetCapability(std::get<0>(args), false);
    if constexpr (SameSlot<Slot, &E::glScissor>())
      repeat.SetScissor(std::get<0>(args), std::get<1>(args), std::get<2>(args), std::get<3>(args));
    // Only whether all four channels are written is kept, since NoteDraw asks just that of the
    // first clear.
    if constexpr (SameSlot<Slot, &E::glColorMask>())
      repeat.SetColorMask(std::get<0>(args) && std::get<1>(args) && std::get<2>(args) && std::get<3>(args));
    // What the rectangles of the draws are worked from.
    if constexpr (SameSlot<Slot, &E::glViewport>())
      repeat.SetViewport(std::get<0>(args), std::get<1>(args), std::get<2>(args), std::get<3>(args));
    if constexpr (SameSlot<Slot, &E::glUseProgram>()) repeat.UsedProgram(std::get<0>(args));
    if constexpr (SameSlot<Slot, &E::glShaderSource>())
      repeat.ShaderSource(std::get<0>(args), std::get<1>(args), std::get<2>(args), std::get<3>(args));
    if constexpr (SameSlot<Slot, &E::glAttachShader>()) repeat.AttachedShader(std::get<0>(args), std::get<1>(args));
    // Both calls reach GL before Follow, because Call does not treat them as traceable;
    // LinkedProgram needs that, as it asks the linked program for locations.
    if constexpr (SameSlot<Slot, &E::glLinkProgram>() || SameSlot<Slot, &E::glProgramBinary>())
      repeat.LinkedProgram(std::get<0>(args));
    if constexpr (SameSlot<Slot, &E::glDeleteProgram>()) repeat.DeletedProgram(std::get<0>(args));
    // Program 0 here stands for the program in use.
    if constexpr (SameSlot<Slot, &E::glUniformMatrix4fv>())
      repeat.UniformMatrix(0, std::get<0>(args), std::get<1>(args), std::get<2>(args), std::get<3>(args));
    if constexpr (SameSlot<Slot, &E::glProgramUniformMatrix4fv>())
      repeat.UniformMatrix(std::get<0>(args), std::get<1>(args), std::get<2>(args), std::get<3>(args),
                           std::get<4>(args));
    // Only floats that are not normalised count as floats, as DrawBounds reads the buffer's bytes
    // straight as float coordinates.
    if constexpr (SameSlot<Slot, &E::glVertexAttribPointer>())
      repeat.AttributePointer(std::get<0>(args), std::get<1>(args), std::get<2>(args),
                              std::get<2>(args) == GL_FLOAT && !std::get<3>(args), std::get<4>(args),
                              std::get<5>(args));
    if constexpr (SameSlot<Slot, &E::glVertexAttribIPointer>())
      repeat.AttributePointer(std::get<0>(args), std::get<1>(args), std::get<2>(args), false, std::get<3>(args),
                              std::get<4>(args));
    if constexpr (SameSlot<Slot, &E::glEnableVertexAttribArray>()) repeat.AttributeEnabled(std::get<0>(args), true);
    if constexpr (SameSlot<Slot, &E::glDisableVertexAttribArray>()) repeat.AttributeEnabled(std::get<0>(args), false);
    if constexpr (SameSlot<Slot, &E::glBufferData>())
      repeat.BufferData(std::get<0>(args), 0, std::get<1>(args), std::get<2>(args), true);
    if constexpr (SameSlot<Slot, &E::glBufferSubData>())
      repeat.BufferData(std::get<0>(args), std::get<1>(args), std::get<2>(args), std::get<3>(args), false);
    // Writes through a mapping do not pass the wrappers, so the contents can no longer be followed
    // from the calls.
    if constexpr (SameSlot<Slot, &E::glMapBufferRange>() || SameSlot<Slot, &E::glMapBuffer>() ||
                  SameSlot<Slot, &E::glBufferStorage>())
      repeat.BufferUnknown(std::get<0>(args));
    // The second argument is the target written to; the one read from keeps its contents.
    if constexpr (SameSlot<Slot, &E::glCopyBufferSubData>()) repeat.BufferUnknown(std::get<1>(args));
    if constexpr (SameSlot<Slot, &E::glInvalidateFramebuffer>()) repeat.DiscardedSurface();
  }

  /// The draw or clear just traced, for the part a frame changes.
  static void Record(FrameRepeatGLES& repeat, const Args& args) {
    // Runs after the call's bytes are in the trace, so the record's traceEnd takes in the draw
    // itself.
    if constexpr (SameSlot<Slot, &E::glClear>()) {
      repeat.RecordClear(std::get<0>(args));
    } else if constexpr (SameSlot<Slot, &E::glDrawArrays>()) {
      repeat.RecordDraw(std::get<0>(args), std::get<1>(args), std::get<2>(args), false, 0, 0, true);
    } else if constexpr (SameSlot<Slot, &E::glDrawElements>()) {
      // The last argument is an offset into the element buffer, not an address; Known has already
      // made sure that such a buffer is bound.
      repeat.RecordDraw(std::get<0>(args), 0, std::get<1>(args), true, std::get<2>(args),
                        reinterpret_cast<uintptr_t>(std::get<3>(args)), true);
    } else {
      // Instanced and base-vertex draws: their rectangle is not worked out.
      repeat.RecordDraw(0, 0, 0, false, 0, 0, false);
    }
  }

  /// Whether this call's pointer argument (if any) is known at this moment: data of a size its
  /// arguments give, or an offset into a bound buffer.
  static bool Known(const FrameRepeatGLES& repeat, const Args& args, int64_t& dataSize) {
    dataSize = 0;
    if constexpr (kDataArg >= 0) {
      dataSize = Data<Slot>::Size(args);
      // A negative size, or bytes promised behind a null pointer, cannot be digested or copied, so
      // the call goes the untraceable way.
      if (dataSize < 0 || (dataSize > 0 && !std::get<kDataArg>(args))) return false;
    }
    if constexpr (kOffset >= 0) {
      // Argument 3 is the indices of a draw, and 4 or 5 an attribute's offset. With no buffer
      // bound the argument is an address in the program's memory, and how much GL will read there
      // is not known.
      const bool bound = kOffset == 3 ? repeat.ElementBufferBound() : repeat.ArrayBufferBound();
      if (!bound) return false;
    }
    return true;
  }

  // Debug notes pass at once, and queries run what is held first. Other calls are traced and then
  // held or passed on, or else mark the frame unrepeatable and pass on. The state checks, the
  // trace and the hold must keep their order, since each relies on the one before.
  static R Call(A... a) {
    FrameRepeatGLES& repeat = FrameRepeatGLES::Current();
    const auto real = repeat.Real().*Slot;
    if constexpr (kNote<Slot>) {
      return real(a...);
    } else if constexpr (kQuery<Slot>) {
      if (repeat.IsPassingOn()) return real(a...);
      // With a pack buffer bound the pixels land in a GL buffer, and contents taken from GL cannot
      // be compared through the trace.
      if constexpr (SameSlot<Slot, &E::glReadPixels>())
        if (repeat.PackBufferBound()) repeat.MarkUnrepeatable();
      // The answer must reflect the calls made before it. Running them ends holding but not
      // tracing, so the frame is drawn whole and can still count as a repeat of the last.
      repeat.RunHeld();
      return real(a...);
    } else {
      if (repeat.IsPassingOn()) return real(a...);
      int64_t dataSize = 0;
      if constexpr (kTraceable) {
        const Args args{a...};
        if (Known(repeat, args, dataSize)) {
          GLbitfield clearMask = 0;
          if constexpr (SameSlot<Slot, &E::glClear>()) clearMask = std::get<0>(args);
          // Comes before tracing and holding because it may find the frame unrepeatable; the held
          // calls then run ahead of this draw, and the draw goes straight to GL below.
          if constexpr (kDraw<Slot>) repeat.NoteDraw(clearMask);
          Follow(repeat, a...);
          // The trace: which function, its arguments, the data's size and digest.
          const uintptr_t id = reinterpret_cast<uintptr_t>(&Call);
          // The address of this instance's Call comes first and tells the functions apart, so two
          // functions given equal arguments do not trace alike.
          uint8_t packed[sizeof(id) + kArgBytes];
          std::memcpy(packed, &id, sizeof(id));
          PackArgs(packed + sizeof(id), a...);
          const void* data = nullptr;
          if constexpr (kDataArg >= 0) {
            // The data by its digest below, not by where it lies.
            data = std::get<kDataArg>(args);
            // The pointer is traced as 1 or 0, so equal data at another address still matches
            // while null and non-null differ.
            const uintptr_t given = data ? 1 : 0;
            std::memcpy(packed + sizeof(id) + DataArgOffset(), &given, sizeof(given));
          }
          // After MarkUnrepeatable this adds nothing, and the calls below still work.
          repeat.Trace(packed, sizeof(packed));
          if (dataSize > 0) repeat.TraceData(data, size_t(dataSize));
          if constexpr (kDraw<Slot>) Record(repeat, args);
          constexpr bool surfaceCall = kDraw<Slot> || SameSlot<Slot, &E::glInvalidateFramebuffer>();
          if (repeat.IsHolding()) {
            // Null means the limit was passed and all held calls have run, so this call goes on to
            // GL directly and keeps its place in the order.
            if (uint8_t* payload = repeat.Hold(&Replay, Aligned(kArgBytes) + size_t(dataSize), surfaceCall)) {
              PackArgs(payload, a...);
              // The data is copied now, as GL lets the caller reuse its memory as soon as the call
              // returns.
              if (dataSize > 0) std::memcpy(payload + Aligned(kArgBytes), data, size_t(dataSize));
              return;
            }
          }
          return real(a...);
        }
      }
      // Not traceable: what is held runs, then this call; no later frame can repeat this one.
      repeat.MarkUnrepeatable();
      if constexpr (std::is_void_v<R>) {
        // Here GL runs the call before it is followed, unlike traced calls, because some
        // follow-ups ask GL about its outcome.
        real(a...);
        Follow(repeat, a...);
      } else {
        R result = real(a...);
        Follow(repeat, a...);
        return result;
      }
    }
  }
};

}  // namespace

// --- Installing --------------------------------------------------------------------------------------

FrameRepeatGLES& FrameRepeatGLES::Current() {
  // The check belongs to the ApiGLES current at the moment of the call. With none current, or one
  // whose check is detached, the call is passed on unchecked.
  if (ApiGLES* api = GetCurrentApiGLES(); api && api->FrameRepeat().IsInstalled()) return api->FrameRepeat();
  return PassingOn();
}

// The table must come in holding the functions to be called in the end, since whatever it holds
// becomes m_Real. A null slot stays null, so a test for a missing function still works on the
// wrapped table.
void FrameRepeatGLES::Install(GLESEntryPoints& table) {
  // Calls held for the earlier table must run through it, so this has to come before m_Real is
  // overwritten.
  if (m_Installed) Detach();
  m_Real = table;
#define VELTO_REPEAT_WRAP(name) \
  if (table.name) table.name = &Wrapper<&E::name>::Call;
  VELTO_GLES_ALL_SLOTS(VELTO_REPEAT_WRAP)
#undef VELTO_REPEAT_WRAP
  m_Installed = true;
  // The shared object takes the same functions, so the last table installed serves all calls that
  // find no installed check.
  FrameRepeatGLES& passing = PassingOn();
  passing.m_Real = m_Real;
  passing.m_PassingOn = true;
  Forget();
}

// The table keeps its wrappers; with m_Installed false, Current sends their calls on through
// PassingOn instead.
void FrameRepeatGLES::Detach() {
  RunHeld();
  m_Installed = false;
}

// --- The frame -----------------------------------------------------------------------------------------

void FrameRepeatGLES::ResetFrame() {
  // Runs at the end of EndDrawing, so calls made between two frames are traced as the start of the
  // next. What was kept of the last drawn frame is left alone.
  m_Trace.clear();
  m_Draws.clear();
  m_Repeatable = true;
  m_DrawnOutside = false;
  m_SurfaceTouched = false;
  m_SurfaceDiscarded = false;
}

void FrameRepeatGLES::BeginDrawing(GLuint surfaceFramebuffer, int32_t width, int32_t height) {
  // A second call within a frame is ignored, so the first surface and its starting scissor stand.
  if (!m_Installed || m_Drawing) return;
  m_Drawing = true;
  m_SurfaceFramebuffer = surfaceFramebuffer;
  m_SurfaceWidth = width;
  m_SurfaceHeight = height;
  // The surface is part of the trace, so the same calls into another framebuffer or size do not
  // count as a repeat.
  const int64_t surface[3] = {int64_t(surfaceFramebuffer), width, height};
  Trace(surface, sizeof(surface));
  // Calls are held only from here on, so this is the scissor GL has when the held calls start.
  // RunHeldInPart begins its replay from it.
  m_StartScissorTest = m_ScissorTest;
  std::memcpy(m_StartScissor, m_Scissor, sizeof(m_Scissor));
  // Held to be left out (the last two drawn frames were alike) or drawn in part (the last drawn
  // frame was traced whole).
  m_Holding = m_LastRepeatable && m_Repeatable && !m_DrawnOutside;
}

// Decides what becomes of the calls since the last EndDrawing. Returns true only for a frame left
// out; one drawn in part returns false and is told by GetDrawnPart.
bool FrameRepeatGLES::EndDrawing() {
  if (!m_Installed) return false;
  const bool drawing = m_Drawing;
  m_Drawing = false;
  // Both frames must have been traced to their end, since an unrepeatable frame's trace is emptied
  // and would compare equal to another empty one.
  const bool repeats = drawing && m_Repeatable && m_LastRepeatable && m_Trace == m_LastTrace;
  bool leftOut = false;
  m_DrawnInPart = false;
  // m_Settled means that the last drawn frame already repeated the one before it. Of equal frames
  // 1, 2 and 3, frame 2 is drawn and settles, and frame 3 is the first left out.
  if (m_Holding && repeats && m_Settled && !m_DrawnOutside) {
    // Everything held runs but for what touches the surface's contents.
    RunHeld(/*surfaceCalls=*/false);
    // The last trace and m_Settled stay as they are, so a fourth equal frame is left out as well.
    leftOut = true;
    ++m_FramesLeftOut;
  } else {
    Rect part;
    // Outside the part the surface keeps what it holds, so a frame that discarded its contents or
    // drew outside BeginDrawing and EndDrawing cannot be drawn this way.
    if (m_Holding && drawing && m_Repeatable && m_LastRepeatable && !m_DrawnOutside && !m_SurfaceDiscarded &&
        ChangedPart(part)) {
      RunHeldInPart(part);
      m_DrawnInPart = true;
      m_Part = part;
      ++m_FramesDrawnInPart;
    } else {
      RunHeld();
    }
    ++m_FramesDrawn;
    // Only drawn frames become what the next is compared with. A frame drawn in part had a changed
    // trace, so it does not settle.
    m_Settled = repeats;
    m_LastRepeatable = drawing && m_Repeatable;
    // Swapping hands the old storage to the next frame; its contents are cleared by ResetFrame
    // below.
    std::swap(m_LastTrace, m_Trace);
    std::swap(m_LastDraws, m_Draws);
    m_LastSurface[0] = m_SurfaceFramebuffer;
    m_LastSurface[1] = GLuint(m_SurfaceWidth);
    m_LastSurface[2] = GLuint(m_SurfaceHeight);
  }
  ResetFrame();
  return leftOut;
}

bool FrameRepeatGLES::GetDrawnPart(GLint part[4]) const {
  if (!m_DrawnInPart) return false;
  // Turns the edges into a corner and a size: x0 = 10 and x1 = 50 give x = 10 and a width of 40.
  part[0] = m_Part.x0, part[1] = m_Part.y0, part[2] = m_Part.x1 - m_Part.x0, part[3] = m_Part.y1 - m_Part.y0;
  return true;
}

// Held calls run first, so none is lost and the binding asked for below is up to date. The old
// trace may stay, because it is not compared while m_LastRepeatable is false.
void FrameRepeatGLES::Forget() {
  RunHeld();
  m_Settled = false;
  m_LastRepeatable = false;
  m_LastDraws.clear();
  m_DrawnInPart = false;
  // The bindings as GL has them now (they may have been made outside the table).
  if (m_Real.glGetIntegerv) {
    GLint name = 0;
    m_Real.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &name);
    m_DrawFramebuffer = GLuint(name);
  }
}

// Plays the held calls in the order they were made and empties the list. With surfaceCalls false,
// draws, clears and framebuffer invalidations are skipped while state changes and uploads still
// reach GL, so later frames find the state they expect.
void FrameRepeatGLES::RunHeld(bool surfaceCalls) {
  // The next call of the program goes straight to GL, behind those run here.
  m_Holding = false;
  for (size_t at = 0; at < m_Held.size();) {
    Replay replay;
    uint64_t size = 0;
    std::memcpy(&replay, &m_Held[at], sizeof(replay));
    std::memcpy(&size, &m_Held[at + sizeof(replay)], sizeof(size));
    // The size's low bit marks a call that touches the surface's contents.
    if (surfaceCalls || !(size & 1)) replay(*this, &m_Held[at + kAlign]);
    // The mark is taken off before stepping on: a stored 49 means 48 payload bytes, and the next
    // record starts 16 + 48 = 64 bytes further.
    at += kAlign + size_t(size & ~uint64_t(1));
  }
  m_Held.clear();
}

void FrameRepeatGLES::MarkUnrepeatable() {
  // Comes first so that the call that caused this reaches GL after all those made before it.
  RunHeld();
  // Stays false until ResetFrame, so the rest of the frame is neither traced nor held.
  m_Repeatable = false;
  m_Trace.clear();
}

// Called before each traced draw or clear with the buffers a clear names, or 0 for a draw. It ends
// the frame's chance to repeat when the result would depend on more than the trace.
void FrameRepeatGLES::NoteDraw(GLbitfield clearMask) {
  if (!m_Drawing) m_DrawnOutside = true;
  // Drawing into any other framebuffer also makes the frame unrepeatable.
  if (m_DrawFramebuffer != m_SurfaceFramebuffer) {
    MarkUnrepeatable();
    return;
  }
  // Only the first draw into the surface has to clear it; later ones build on that clear.
  if (m_SurfaceTouched) return;
  m_SurfaceTouched = true;
  // The first draw into the surface must clear all its colour, or the picture builds on the last.
  const bool covers =
      !m_ScissorTest || (m_Scissor[0] <= 0 && m_Scissor[1] <= 0 && m_Scissor[0] + m_Scissor[2] >= m_SurfaceWidth &&
                         m_Scissor[1] + m_Scissor[3] >= m_SurfaceHeight);
  // On an 800 by 600 surface a scissor of 0, 0, 800, 600 covers, while 10, 0, 800, 600 leaves ten
  // columns of the last picture and fails. A first draw that is no colour clear fails too.
  if (!(clearMask & GL_COLOR_BUFFER_BIT) || !m_ColorMaskAll || !covers) MarkUnrepeatable();
}

void FrameRepeatGLES::Trace(const void* bytes, size_t size) {
  if (!m_Repeatable) return;  // an unrepeatable frame's trace is never compared
  // Too long a trace gives up the whole frame, not just the rest of it, since a cut trace could
  // match a different frame.
  if (m_Trace.size() + size > kTraceLimit) {
    MarkUnrepeatable();
    return;
  }
  const auto* from = static_cast<const uint8_t*>(bytes);
  m_Trace.insert(m_Trace.end(), from, from + size);
}

// An upload of any length adds 24 bytes: its size and a 128-bit hash. Equal digests are taken as
// equal data, as the bytes themselves are not kept for comparing.
void FrameRepeatGLES::TraceData(const void* data, size_t size) {
  uint64_t digest[3] = {uint64_t(size), 0, 0};
  SpookyHash::Hash128(data, size, &digest[1], &digest[2]);
  Trace(digest, sizeof(digest));
}

// Appends a header and room for the payload, which the caller fills. The returned address lasts
// only until the next Hold, as the list may move when it grows.
uint8_t* FrameRepeatGLES::Hold(Replay replay, size_t size, bool surfaceCall) {
  if (m_Held.size() + kAlign + size > kHeldLimit) {
    // The caller must issue its call itself after a null, and the calls before it have then
    // already run.
    RunHeld();
    return nullptr;
  }
  const size_t at = m_Held.size();
  m_Held.resize(at + kAlign + Aligned(size));
  // Aligned sizes are multiples of 16, so their low bit is free to carry the surface mark.
  const uint64_t recorded = uint64_t(Aligned(size)) | (surfaceCall ? 1u : 0u);
  std::memcpy(&m_Held[at], &replay, sizeof(replay));
  std::memcpy(&m_Held[at + sizeof(replay)], &recorded, sizeof(recorded));
  return &m_Held[at + kAlign];
}

// --- Bindings --------------------------------------------------------------------------------------------

void FrameRepeatGLES::BoundBuffer(GLenum target, GLuint name) {
  // The array buffer is a binding of the context, the same whichever vertex array is bound.
  if (target == GL_ARRAY_BUFFER) m_ArrayBuffer = name;
  if (target == GL_PIXEL_PACK_BUFFER) m_PackBuffer = name;
  // The element buffer belongs to the vertex array, so binding another vertex array brings back
  // that one's buffer. Each remaining target has one binding, the pack buffer's being kept in both
  // places.
  if (target == GL_ELEMENT_ARRAY_BUFFER)
    m_ElementBuffers[m_VertexArray] = name;
  else if (target != GL_ARRAY_BUFFER)
    m_OtherBuffers[target] = name;
}

// Gives 0 for a target on which no binding has been seen, the same as for one unbound.
GLuint FrameRepeatGLES::BoundTo(GLenum target) const {
  if (target == GL_ARRAY_BUFFER) return m_ArrayBuffer;
  if (target == GL_ELEMENT_ARRAY_BUFFER) {
    const auto found = m_ElementBuffers.find(m_VertexArray);
    return found == m_ElementBuffers.end() ? 0 : found->second;
  }
  const auto found = m_OtherBuffers.find(target);
  return found == m_OtherBuffers.end() ? 0 : found->second;
}

void FrameRepeatGLES::BoundFramebuffer(GLenum target, GLuint name) {
  // A framebuffer bound for reading alone does not change where draws go, so it is ignored.
  if (target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER) m_DrawFramebuffer = name;
}

bool FrameRepeatGLES::ElementBufferBound() const {
  const auto found = m_ElementBuffers.find(m_VertexArray);
  return found != m_ElementBuffers.end() && found->second != 0;
}

void FrameRepeatGLES::DeletedBuffers(GLsizei count, const GLuint* names) {
  // A deleted buffer leaves the bindings of the context and of the bound vertex array.
  for (GLsizei i = 0; names && i < count; ++i) {
    // GL ignores the name 0 here, and comparing it would match unbound targets.
    if (names[i] == 0) continue;
    // GL may hand the same name to a new buffer, which must not inherit the old contents.
    m_Shadows.erase(names[i]);
    for (auto& [target, name] : m_OtherBuffers)
      if (name == names[i]) name = 0;
    if (m_ArrayBuffer == names[i]) m_ArrayBuffer = 0;
    if (m_PackBuffer == names[i]) m_PackBuffer = 0;
    if (auto found = m_ElementBuffers.find(m_VertexArray); found != m_ElementBuffers.end() && found->second == names[i])
      found->second = 0;
  }
}

void FrameRepeatGLES::DeletedVertexArrays(GLsizei count, const GLuint* names) {
  for (GLsizei i = 0; names && i < count; ++i) {
    if (names[i] == 0) continue;
    m_ElementBuffers.erase(names[i]);
    m_Attributes.erase(names[i]);
    // Deleting the bound vertex array puts GL back on array 0, whose own entries stay, as the name
    // 0 is skipped above.
    if (m_VertexArray == names[i]) m_VertexArray = 0;
  }
}

void FrameRepeatGLES::DeletedFramebuffers(GLsizei count, const GLuint* names) {
  // Deleting the bound framebuffer makes GL bind 0 in its place, and NoteDraw must then compare
  // with that.
  for (GLsizei i = 0; names && i < count; ++i)
    if (names[i] != 0 && m_DrawFramebuffer == names[i]) m_DrawFramebuffer = 0;
}

// --- The part a frame changes -----------------------------------------------------------------------------

namespace {
// Draws of more vertices than this are not worked out (their frame is drawn whole), nor buffers
// larger than this kept.
constexpr GLsizei kBoundsVertexLimit = 1 << 16;
constexpr size_t kShadowLimit = size_t(4) << 20;
// Pixels added on every side of a draw's vertices: the rasteriser's rounding, and the bilinear
// reach of what lies at the edge.
constexpr int32_t kBoundsMargin = 2;

/// The position the one gl_Position line sets, when it is "glstate_matrix_mvp * <name>" or
/// "glstate_matrix_mvp * vec4(<name>, 0.0, 1.0)"; empty otherwise.
std::string PlainPosition(const std::string& source, bool& xyOnly) {
  // Works on the source text alone. For "gl_Position = glstate_matrix_mvp * vec4(in_pos, 0.0,
  // 1.0);" it returns in_pos with xyOnly set.
  const size_t first = source.find("gl_Position");
  // A second mention might change the position after the product, so such a shader is not taken as
  // plain.
  if (first == std::string::npos || source.find("gl_Position", first + 1) != std::string::npos) return {};
  const std::string product = "gl_Position = glstate_matrix_mvp * ";
  // The text must match to the space; a shader written another way only loses the drawing in part.
  if (source.compare(first, product.size(), product) != 0) return {};
  const size_t at = first + product.size();
  const size_t end = source.find(';', at);
  if (end == std::string::npos) return {};
  std::string operand = source.substr(at, end - at);
  xyOnly = false;
  const std::string widened = "vec4(", tail = ", 0.0, 1.0)";
  if (operand.compare(0, widened.size(), widened) == 0 && operand.size() > widened.size() + tail.size() &&
      operand.compare(operand.size() - tail.size(), tail.size(), tail) == 0) {
    operand = operand.substr(widened.size(), operand.size() - widened.size() - tail.size());
    xyOnly = true;
  }
  // Any other character means an expression rather than one attribute's name, such as a sum, and
  // its value could not be read from a buffer.
  for (char c : operand)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return {};
  return operand;
}
}  // namespace

FrameRepeatGLES::Rect FrameRepeatGLES::Union(const Rect& a, const Rect& b) {
  // An empty rectangle adds nothing; taking its corners into the minimum and maximum would stretch
  // the result towards them.
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return Rect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

FrameRepeatGLES::Rect FrameRepeatGLES::Intersection(const Rect& a, const Rect& b) {
  Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  // Rectangles that do not meet give crossed edges: 0 to 10 with 20 to 30 gives x0 = 20 and x1 =
  // 10. They are replaced by the default rectangle, so no negative size comes out.
  if (r.Empty()) r = Rect{};
  return r;
}

void FrameRepeatGLES::ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
  std::string& source = m_ShaderSources[shader];
  // New source replaces the old, as it does in GL.
  source.clear();
  for (GLsizei i = 0; strings && i < count; ++i) {
    if (!strings[i]) continue;
    // With no lengths, or a negative one, the string ends at its zero byte.
    if (lengths && lengths[i] >= 0)
      source.append(strings[i], size_t(lengths[i]));
    else
      source.append(strings[i]);
  }
}

// Finds which attribute and uniform give a program's positions, so DrawBounds can repeat the
// vertex shader's work. Locations are fixed by linking, so this must run after it.
void FrameRepeatGLES::LinkedProgram(GLuint program) {
  ProgramGeometry geometry;
  const auto shaders = m_ProgramShaders.find(program);
  std::string position;
  if (shaders != m_ProgramShaders.end())
    for (GLuint shader : shaders->second)
      if (const auto source = m_ShaderSources.find(shader); source != m_ShaderSources.end()) {
        bool xyOnly = false;
        const std::string found = PlainPosition(source->second, xyOnly);
        if (found.empty()) continue;
        position = found;
        geometry.xyOnly = xyOnly;
      }
  if (!position.empty() && m_Real.glGetAttribLocation && m_Real.glGetUniformLocation) {
    geometry.position = m_Real.glGetAttribLocation(program, position.c_str());
    geometry.matrix = m_Real.glGetUniformLocation(program, "glstate_matrix_mvp");
    // GL gives -1 for a name that is not active in the program; without both locations the draws
    // cannot be worked out.
    geometry.plain = geometry.position >= 0 && geometry.matrix >= 0;
  }
  // Replaces the whole entry, the known matrix included, since linking again also resets the
  // program's uniforms.
  m_Programs[program] = geometry;
}

void FrameRepeatGLES::DeletedProgram(GLuint program) {
  m_Programs.erase(program);
  m_ProgramShaders.erase(program);
}

void FrameRepeatGLES::UniformMatrix(GLuint program, GLint location, GLsizei count, GLboolean transpose,
                                    const GLfloat* value) {
  const auto found = m_Programs.find(program ? program : m_Program);
  // Only the matrix that positions are multiplied by is followed.
  if (found == m_Programs.end() || location != found->second.matrix) return;
  ProgramGeometry& geometry = found->second;
  // A transposed or missing matrix leaves the old value unusable, so draws with this program stay
  // unknown until a plain one is set.
  geometry.matrixKnown = count >= 1 && !transpose && value;
  if (geometry.matrixKnown) std::memcpy(geometry.value, value, sizeof(geometry.value));
}

void FrameRepeatGLES::AttributePointer(GLuint index, GLint size, GLenum, bool floats, GLsizei stride,
                                       const void* offset) {
  Attribute& attribute = m_Attributes[m_VertexArray][index];
  // GL ties an attribute to the array buffer bound at this call; binding another one later does
  // not change it.
  attribute.buffer = m_ArrayBuffer;
  attribute.size = size;
  attribute.floats = floats;
  attribute.stride = stride;
  attribute.offset = reinterpret_cast<uintptr_t>(offset);
}

// Keeps a copy of each buffer's bytes so that DrawBounds can read vertices and indices without
// asking GL. Whenever the copy cannot be kept right it is dropped, which makes draws from that
// buffer unknown.
void FrameRepeatGLES::BufferData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data, bool whole) {
  const GLuint name = BoundTo(target);
  if (name == 0) return;
  if (whole) {
    if (size < 0 || size_t(size) > kShadowLimit) {
      m_Shadows.erase(name);
      return;
    }
    std::vector<uint8_t>& shadow = m_Shadows[name];
    // Filled even without data, so that later glBufferSubData calls have a range to write into.
    shadow.assign(size_t(size), 0);
    if (data && size > 0) std::memcpy(shadow.data(), data, size_t(size));
    return;
  }
  const auto found = m_Shadows.find(name);
  if (found == m_Shadows.end()) return;
  // A write that does not fit the copy drops it rather than leave contents that may differ from
  // GL's.
  if (offset < 0 || size < 0 || !data || size_t(offset) + size_t(size) > found->second.size()) {
    m_Shadows.erase(found);
    return;
  }
  std::memcpy(found->second.data() + offset, data, size_t(size));
}

// Works out on the CPU which pixels a draw can touch, from the copied buffers, the matrix and the
// viewport. False means not known, and ChangedPart then refuses if the draw is among those that
// changed.
bool FrameRepeatGLES::DrawBounds(GLenum mode, GLint first, GLsizei count, bool indexed, GLenum indexType,
                                 uintptr_t indexOffset, Rect& bounds) const {
  // Triangles stay within their vertices; lines and points have a width of their own and are
  // refused.
  if (mode != GL_TRIANGLES && mode != GL_TRIANGLE_STRIP && mode != GL_TRIANGLE_FAN) return false;
  if (count <= 0 || count > kBoundsVertexLimit || first < 0) return false;
  const auto program = m_Programs.find(m_Program);
  if (program == m_Programs.end() || !program->second.plain || !program->second.matrixKnown) return false;
  const ProgramGeometry& geometry = program->second;
  const auto array = m_Attributes.find(m_VertexArray);
  if (array == m_Attributes.end()) return false;
  const auto found = array->second.find(GLuint(geometry.position));
  if (found == array->second.end()) return false;
  const Attribute& position = found->second;
  if (!position.enabled || !position.floats || position.size < 2 || position.size > 4) return false;
  const auto vertices = m_Shadows.find(position.buffer);
  if (vertices == m_Shadows.end()) return false;
  // A stride of 0 means tightly packed: three floats give 12 bytes.
  const size_t stride = position.stride ? size_t(position.stride) : size_t(position.size) * 4;
  const std::vector<uint8_t>* indexBytes = nullptr;
  size_t indexSize = 0;
  if (indexed) {
    indexSize = indexType == GL_UNSIGNED_SHORT  ? 2
                : indexType == GL_UNSIGNED_INT  ? 4
                : indexType == GL_UNSIGNED_BYTE ? 1
                                                : 0;
    const auto element = m_Shadows.find(BoundTo(GL_ELEMENT_ARRAY_BUFFER));
    // Indices that run past the copy cannot be read, so the draw is unknown.
    if (!indexSize || element == m_Shadows.end() || indexOffset + size_t(count) * indexSize > element->second.size())
      return false;
    indexBytes = &element->second;
  }
  const GLfloat* m = geometry.value;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (GLsizei i = 0; i < count; ++i) {
    size_t index = size_t(first) + size_t(i);
    if (indexBytes) {
      const uint8_t* at = indexBytes->data() + indexOffset + size_t(i) * indexSize;
      uint32_t value = 0;
      std::memcpy(&value, at, indexSize);  // little-endian
      index = value;
    }
    const size_t byte = position.offset + index * stride;
    // The whole attribute must lie within the copy, whichever of its components are used below.
    if (byte + size_t(position.size) * 4 > vertices->second.size()) return false;
    // Components the attribute lacks read as 0, 0, 0, 1, as GL fills them in.
    float v[4] = {0, 0, 0, 1};
    // For vec4(name, 0.0, 1.0) only x and y are taken, even from a wider attribute, so z stays 0
    // and w stays 1.
    std::memcpy(v, vertices->second.data() + byte, size_t(geometry.xyOnly ? 2 : position.size) * 4);
    float clip[4];
    // The matrix is stored column by column, so m[12] to m[15] are the column multiplied by w.
    for (int r = 0; r < 4; ++r) clip[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
    // With every w above zero, a projected triangle lies within its projected corners, so the
    // smallest and largest x and y enclose it. Written as a negated test because comparisons with
    // NaN are false.
    if (!(clip[3] > 1e-6f)) return false;  // behind the eye, or not a number
    // Maps -1 to 1 onto the viewport: a clip x of 0.5 with w 1 in a viewport from 0, 800 wide,
    // lands at (0.5 + 1) * 0.5 * 800 = 600.
    const float x = float(m_Viewport[0]) + (clip[0] / clip[3] + 1.0f) * 0.5f * float(m_Viewport[2]);
    const float y = float(m_Viewport[1]) + (clip[1] / clip[3] + 1.0f) * 0.5f * float(m_Viewport[3]);
    // Keeps the conversion to int32_t below within range, and again turns away NaN.
    if (!(std::abs(x) < 1e7f && std::abs(y) < 1e7f)) return false;
    if (i == 0) x0 = x1 = x, y0 = y1 = y;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  // Rounds outwards before adding the margin: x from 10.3 to 20.6 becomes 8 to 23.
  bounds = Rect{int32_t(std::floor(x0)) - kBoundsMargin, int32_t(std::floor(y0)) - kBoundsMargin,
                int32_t(std::ceil(x1)) + kBoundsMargin, int32_t(std::ceil(y1)) + kBoundsMargin};
  // Vertices may lie far outside what is drawn, and clipping and the scissor cut the pixels to
  // these boxes. The result may be empty, which is still a known answer.
  bounds = Intersection(bounds, FromBox(m_Viewport));
  if (m_ScissorTest) bounds = Intersection(bounds, FromBox(m_Scissor));
  return true;
}

void FrameRepeatGLES::RecordDraw(GLenum mode, GLint first, GLsizei count, bool indexed, GLenum indexType,
                                 uintptr_t indexOffset, bool plain) {
  if (!m_Drawing || !m_Repeatable || m_DrawFramebuffer != m_SurfaceFramebuffer) return;
  DrawRecord record;
  // The trace's length here marks where this draw ends in it, which ChangedPart compares with the
  // first differing byte.
  record.traceEnd = m_Trace.size();
  // A draw that cannot be worked out is still recorded, because leaving it out would hide a
  // change.
  record.known = plain && DrawBounds(mode, first, count, indexed, indexType, indexOffset, record.bounds);
  m_Draws.push_back(record);
}

void FrameRepeatGLES::RecordClear(GLbitfield mask) {
  // Only clears of the surface during drawing count, under the same conditions as in RecordDraw.
  if (!m_Drawing || !m_Repeatable || m_DrawFramebuffer != m_SurfaceFramebuffer) return;
  DrawRecord record;
  record.traceEnd = m_Trace.size();
  record.known = true;
  // A clear of depth or stencil alone changes no colour; what the draws after it test against it
  // is within their own rectangles (the part's draws see it cleared there, under the scissor).
  if (mask & GL_COLOR_BUFFER_BIT)
    record.bounds = m_ScissorTest ? Intersection(SurfaceRect(), FromBox(m_Scissor)) : SurfaceRect();
  m_Draws.push_back(record);
}

// Finds a rectangle that holds every pixel that may differ from the last drawn frame. False sends
// the frame to be drawn whole.
bool FrameRepeatGLES::ChangedPart(Rect& part) const {
  if (m_LastSurface[0] != m_SurfaceFramebuffer || m_LastSurface[1] != GLuint(m_SurfaceWidth) ||
      m_LastSurface[2] != GLuint(m_SurfaceHeight))
    return false;
  // The draws whose trace up to their end is the last drawn frame's draw what they drew then.
  const size_t shared = std::min(m_Trace.size(), m_LastTrace.size());
  // The number of leading bytes both traces share; all state set and data given up to there was
  // the same.
  const size_t differs = size_t(
      std::mismatch(m_Trace.begin(), m_Trace.begin() + ptrdiff_t(shared), m_LastTrace.begin()).first - m_Trace.begin());
  // With the first difference at byte 500 and draws ending at 200, 400 and 650, the first two are
  // unchanged and the third counts as changed.
  size_t same = 0;
  while (same < m_Draws.size() && same < m_LastDraws.size() && m_Draws[same].traceEnd <= differs) ++same;
  Rect changed;
  // The old frame's draws count as well, since what they left must be painted over. A shape moved
  // from x 10 to 20 to x 15 to 25 needs 10 to 25 redrawn.
  for (const std::vector<DrawRecord>* draws : {&m_Draws, &m_LastDraws})
    for (size_t i = same; i < draws->size(); ++i) {
      if (!(*draws)[i].known) return false;
      changed = Union(changed, (*draws)[i].bounds);
    }
  changed = Intersection(changed, SurfaceRect());
  // Nothing to redraw within the surface, as when the traces are equal, gives no part to draw.
  if (changed.Empty()) return false;
  const int64_t area = int64_t(changed.x1 - changed.x0) * (changed.y1 - changed.y0);
  // More than half the surface is drawn whole: on 1000 by 800 pixels a part of 400000 still
  // passes. The areas are worked in 64 bits so that large surfaces do not overflow.
  if (2 * area > int64_t(m_SurfaceWidth) * m_SurfaceHeight) return false;
  part = changed;
  return true;
}

// Replays every held call, draws included, with GL's scissor confined to the part. Clears obey the
// scissor too, so pixels outside keep the last picture.
void FrameRepeatGLES::RunHeldInPart(const Rect& part) {
  m_DrawingInPart = true;
  m_Part = part;
  // The replay follows the scissor on its own from the frame's start, because m_Scissor and
  // m_ScissorTest already hold the values at the frame's end.
  m_ReplayScissorTest = m_StartScissorTest;
  std::memcpy(m_ReplayScissor, m_StartScissor, sizeof(m_ReplayScissor));
  m_Real.glEnable(GL_SCISSOR_TEST);
  // Must come before the replay, as the frame may clear or draw before it sets any scissor.
  ApplyReplayScissor();
  RunHeld();
  m_DrawingInPart = false;
  // GL's scissor as the frame's calls left it.
  if (m_ScissorTest)
    m_Real.glEnable(GL_SCISSOR_TEST);
  else
    m_Real.glDisable(GL_SCISSOR_TEST);
  // The box is restored even when the test is off, since the program may enable the test later and
  // count on its last box.
  m_Real.glScissor(m_Scissor[0], m_Scissor[1], m_Scissor[2], m_Scissor[3]);
}

void FrameRepeatGLES::ApplyReplayScissor() {
  // With the frame's own test off its box has no say, and the whole part is open. A part from 100
  // to 200 and a box from 150 to 300 leave 150 to 200, a width of 50.
  const Rect cut = m_ReplayScissorTest ? Intersection(m_Part, FromBox(m_ReplayScissor)) : m_Part;
  m_Real.glScissor(cut.x0, cut.y0, cut.x1 - cut.x0, cut.y1 - cut.y0);
}

void FrameRepeatGLES::ReplayScissor(GLint x, GLint y, GLsizei width, GLsizei height) {
  // Remembered even while the frame's test is off, so that enabling it later in the replay uses
  // this box.
  m_ReplayScissor[0] = x, m_ReplayScissor[1] = y, m_ReplayScissor[2] = width, m_ReplayScissor[3] = height;
  ApplyReplayScissor();
}

void FrameRepeatGLES::ReplayScissorTest(bool enabled) {
  // GL's test itself stays enabled; turning the frame's test off only widens the box back to the
  // part.
  m_ReplayScissorTest = enabled;
  ApplyReplayScissor();
}
