// Entry points, extension tests, debug output, labels and the capability setup of the OpenGL
// ES device: against real Mesa contexts where Mesa answers, with what the context reports
// overridden for vendor families and missing extensions, and with the recording double for
// what Mesa lacks.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GLES/DataBufferGLES.h"
#include "tests/Runtime/GfxDevice/GLES/GLESContextTest.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGL.h"

namespace {

// Sets the process command line for one test and clears it afterwards.
struct ScopedCommandLine {
  // The first element takes the place of the program name, so the switch under test is the second.
  // The object must be built before the api is initialised, or the switch comes too late.
  explicit ScopedCommandLine(const char* argument) {
    const char* arguments[] = {"velto", argument};
    ParseCommandLine(2, arguments);
  }
  // The command line is shared by the whole process, so a switch left behind would change the
  // tests that run later.
  ~ScopedCommandLine() {
    const char* arguments[] = {"velto"};
    ParseCommandLine(1, arguments);
  }
};

// --- Entry points --------------------------------------------------------------------------------

TEST(ApiGLESEntryPoints, SuffixedNamesAreAskedForOnlyWithTheirExtension) {
  RecordingGL gl;
  gl.extensions = {"GL_EXT_multisampled_render_to_texture"};
  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
  // The records and the resolver have to be in place before the entry points are loaded, since
  // loading uses the resolver to fill the slots.
  api.SetCapabilityRecords(&caps, &gles);
  api.SetProcResolver(gl.Resolver());
  api.LoadGLEntryPoints(kGLESLevelES3);

  // The advertised extension's entries come from their suffixed names; the EXT storage entry
  // replaces the core one, since its samples then also apply to render-to-texture.
  ASSERT_NE(api.gl.glFramebufferTexture2DMultisample, nullptr);
  ASSERT_NE(api.gl.glRenderbufferStorageMultisample, nullptr);
  // The double counts calls under the name that was looked up, not under the slot's name, so the
  // counts below show which function each slot received.
  GLuint names[1];
  api.gl.glFramebufferTexture2DMultisample(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 1, 0, 4);
  api.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 4, 4);
  api.gl.glGenTextures(1, names);
  EXPECT_EQ(gl.Count("glFramebufferTexture2DMultisampleEXT"), 1u);
  EXPECT_EQ(gl.Count("glRenderbufferStorageMultisampleEXT"), 1u);
  EXPECT_EQ(gl.Count("glGenTextures"), 1u);

  // Names of extensions the context lacks are never looked up: a driver's lookup may answer a
  // stub for them, which must not fill a slot (and must never replace a core entry).
  EXPECT_EQ(api.gl.glTexPageCommitment, nullptr);
  EXPECT_EQ(api.gl.glResolveMultisampleFramebufferAPPLE, nullptr);
  EXPECT_EQ(api.gl.glLabelObjectEXT, nullptr);
}

TEST(ApiGLESEntryPoints, CoreEntriesStayWhenTheirExtensionIsAbsent) {
  RecordingGL gl;
  gl.extensions = {"GL_EXT_discard_framebuffer"};  // no render-to-texture extension
  ApiGLES api;
  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  api.SetCapabilityRecords(&caps, &gles);
  api.SetProcResolver(gl.Resolver());
  api.LoadGLEntryPoints(kGLESLevelES3);
  // The slot has the same name with or without the extension, so callers need no case of their
  // own; here it must hold the core function.
  api.gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, 4, GL_RGBA8, 4, 4);
  api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 0, nullptr);
  EXPECT_EQ(gl.Count("glRenderbufferStorageMultisample"), 1u);
  EXPECT_EQ(gl.Count("glRenderbufferStorageMultisampleEXT"), 0u);
  // The core invalidate exists, so the discard extension does not take its slot.
  EXPECT_EQ(gl.Count("glInvalidateFramebuffer"), 1u);
  EXPECT_EQ(gl.Count("glDiscardFramebufferEXT"), 0u);

  // A driver without the core entry gets the extension's.
  RecordingGL old;
  old.extensions = {"GL_EXT_discard_framebuffer"};
  // Makes the lookup of the core name fail, which leaves the extension's function as the one that
  // can fill the slot.
  old.missing = {"glInvalidateFramebuffer"};
  ApiGLES oldApi;
  oldApi.SetCapabilityRecords(&caps, &gles);
  oldApi.SetProcResolver(old.Resolver());
  oldApi.LoadGLEntryPoints(kGLESLevelES2);
  ASSERT_NE(oldApi.gl.glInvalidateFramebuffer, nullptr);
  // Callers keep using the invalidate slot, and the call arrives at the discard function.
  oldApi.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, 0, nullptr);
  EXPECT_EQ(old.Count("glDiscardFramebufferEXT"), 1u);
}

// Gives these tests a suite name of their own on top of the shared context fixture.
class ApiGLESRealTest : public GLESContextTest {};

TEST_F(ApiGLESRealTest, ResolvesCoreEntriesFromTheGLLibrariesAndAsksOnlyForAdvertisedExtensions) {
  ContextReport report;
  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
  // The level is passed as a variable because InitApi writes back the level that was reached,
  // which may be lower than the one asked for.
  int level = kGLESLevelES31AEP;
  InitApi(api, level, caps, gles, &report);
  EXPECT_NE(api.gl.glDispatchCompute, nullptr);
  EXPECT_NE(api.gl.glTexStorage2D, nullptr);
  EXPECT_NE(api.gl.glGetStringi, nullptr);
  // Without this check an empty list would let the loop below pass without testing a single name.
  ASSERT_FALSE(report.askedExtensionNames.empty());
  for (const std::string& name : report.askedExtensionNames) {
    // Every suffixed name asked for belongs to an advertised extension: check the families.
    if (name.find("APPLE") != std::string::npos) ADD_FAILURE() << "asked for " << name;
    if (name.find("IMG") != std::string::npos) ADD_FAILURE() << "asked for " << name;
    if (name.find("NV") != std::string::npos) ADD_FAILURE() << "asked for " << name;
  }
  // The real entries work: an integer query answers.
  EXPECT_GT(api.GetInteger(GL_MAX_TEXTURE_SIZE), 0);
}

// --- Extension tests -----------------------------------------------------------------------------

TEST(ApiGLESExtensions, WholeNamesMatchOnTheSingleStringAndTheIndexedList) {
  // Level ES2 reads the extensions as one string and ES3 as an indexed list, so both ways of
  // matching are covered.
  for (int level : {int(kGLESLevelES2), int(kGLESLevelES3)}) {
    SCOPED_TRACE(level);
    RecordingGL gl;
    // The names are chosen to trip a plain substring search: the first contains the second, and
    // the last begins with GL_OES_texture_npot, which is not itself advertised.
    gl.extensions = {"GL_EXT_sRGB_write_control", "GL_EXT_sRGB", "GL_OES_texture_npot_x"};
    ApiGLES api;
    GpuCapabilities caps;
    GpuCapabilitiesGLES gles;
    api.SetCapabilityRecords(&caps, &gles);
    api.SetProcResolver(gl.Resolver());
    api.LoadGLEntryPoints(level);
    // This name appears first inside the longer write_control name, so a search must go on past
    // that partial hit to find the whole one.
    EXPECT_TRUE(api.HasGLExtension("GL_EXT_sRGB"));
    EXPECT_TRUE(api.HasGLExtension("GL_EXT_sRGB_write_control"));
    EXPECT_FALSE(api.HasGLExtension("GL_OES_texture_npot"));
    // A prefix, a fragment and an empty name do not count as extensions, although a substring
    // search would find each of them.
    EXPECT_FALSE(api.HasGLExtension("GL_EXT"));
    EXPECT_FALSE(api.HasGLExtension("sRGB"));
    EXPECT_FALSE(api.HasGLExtension(""));
    // The extension string: level 1 as the driver gives it, others each name after a blank.
    EXPECT_EQ(std::string(api.GetGLExtensionsString().c_str()),
              level == kGLESLevelES2 ? "GL_EXT_sRGB_write_control GL_EXT_sRGB GL_OES_texture_npot_x"
                                     : " GL_EXT_sRGB_write_control GL_EXT_sRGB GL_OES_texture_npot_x");
  }
}

TEST(ApiGLESExtensions, TheNoExtensionsSwitchHidesEveryExtensionButNotTheLevel) {
  RecordingGL gl;
  gl.extensions = {"GL_EXT_texture_compression_s3tc", "GL_OES_texture_3D"};
  // Has to be alive before Init runs, because the switch is taken into account there.
  ScopedCommandLine line("-No-Extensions");
  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
  api.SetCapabilityRecords(&caps, &gles);
  api.SetProcResolver(gl.Resolver());
  int level = kGLESLevelES3;
  LogCapture quiet;
  api.Init(level);
  EXPECT_FALSE(api.HasGLExtension("GL_EXT_texture_compression_s3tc"));
  // The context does advertise S3TC, so this shows that the capability setup goes through the same
  // hidden list as HasGLExtension.
  EXPECT_FALSE(gles.hasS3TC);
  EXPECT_TRUE(caps.has3DTextures);  // guaranteed by ES 3
  // Texture storage is core in ES 3 as well, so it stays without any extension.
  EXPECT_TRUE(gles.hasTextureStorage);
}

// --- Debug output and labels ---------------------------------------------------------------------

TEST(ApiGLESDebugOutput, CallbackLinesNameSourceTypeSeverityAndTheCallSite) {
  ApiGLES api;
  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  api.SetCapabilityRecords(&caps, &gles);
  // The call site is handed to the callback as its user pointer. It leads to the api and so to the
  // capability records, and supplies the function, file and line for the end of the message.
  GLESDebugCallSite site{&api, "glDrawArrays", "Device.cpp", 42};
  LogCapture capture;
  ApiGLES::DebugOutputCallback(GL_DEBUG_SOURCE_SHADER_COMPILER, GL_DEBUG_TYPE_PERFORMANCE, 7, GL_DEBUG_SEVERITY_MEDIUM,
                               -1, "slow path", &site);
  ApiGLES::DebugOutputCallback(0x1234, GL_DEBUG_TYPE_ERROR, 8, GL_DEBUG_SEVERITY_HIGH, -1, "bad", nullptr);
  // Tegra's clear notice is dropped, and only that one.
  gles.isTegra = true;
  // The flag is set after the records were handed over and still takes effect, so the api reads
  // the caller's record, which must outlive it.
  GLESDebugCallSite clear{&api, "glClear", "", 0};
  // This message and the next differ in id and text alone: 131222 is dropped and 131223 is logged.
  ApiGLES::DebugOutputCallback(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 131222, GL_DEBUG_SEVERITY_LOW, -1, "x",
                               &clear);
  ApiGLES::DebugOutputCallback(GL_DEBUG_SOURCE_API, GL_DEBUG_TYPE_OTHER, 131223, GL_DEBUG_SEVERITY_LOW, -1, "y",
                               &clear);
  // Comparing the whole text also proves that the dropped message left nothing behind.
  EXPECT_EQ(capture.Text(),
            "OPENGL DEBUG: Shader Compiler: performance(medium) 7: slow path (Device.cpp:42, glDrawArrays)\n"
            "OPENGL DEBUG: : error(high) 8: bad (:0, )\n"
            "OPENGL DEBUG: OpenGL: message(low) 131223: y (:0, glClear)\n");
}

TEST(ApiGLESDebugOutput, InstallsTheCallbackAndFiltersLowMessages) {
  RecordedApi r;
  r.gl.extensions = {"GL_KHR_debug"};
  r.Load(kGLESLevelES31AEP);
  // Set by hand after loading, so the test does not depend on the capability setup to choose the
  // KHR functions.
  r.gles.hasKhrDebug = true;
  r.api.InstallDebugOutput();
  EXPECT_EQ(r.gl.Count("glDebugMessageCallbackKHR"), 1u);
  // All on, then four filters: other/low, and other, push and pop group at notification.
  ASSERT_EQ(r.gl.Count("glDebugMessageControlKHR"), 5u);
  // Argument 5 is the enable flag and argument 1 the message type. The call that enables
  // everything must come first, since a later one would undo the filters.
  EXPECT_EQ(r.gl.Calls("glDebugMessageControlKHR")[0].Arg(5), GL_TRUE);
  EXPECT_EQ(r.gl.Calls("glDebugMessageControlKHR")[4].Arg(1), GL_DEBUG_TYPE_POP_GROUP);
  EXPECT_TRUE(r.api.IsCapabilityEnabled(kGLCapDebugOutput));
  r.gles.hasDebugOutput = true;
  r.api.InsertDebugMarker("frame");
  const GLCall* insert = r.gl.Last("glDebugMessageInsertKHR");
  ASSERT_NE(insert, nullptr);
  // Argument 3 is the severity and argument 4 the length, where a negative value means the text
  // ends at its null character.
  EXPECT_EQ(insert->Arg(3), GL_DEBUG_SEVERITY_NOTIFICATION);
  EXPECT_EQ(insert->Arg(4), -1);
}

TEST(ApiGLESLabels, KhrTakesMinusOneForTerminatedTextsAndExtPassesZero) {
  for (bool khr : {true, false}) {
    SCOPED_TRACE(khr);
    RecordedApi r;
    // Both extensions are advertised in both rounds, so the hasKhrDebug flag alone decides which
    // function is used.
    r.gl.extensions = {"GL_KHR_debug", "GL_EXT_debug_label"};
    // Must be set before Load, which builds the table of label kinds from it.
    r.gles.hasKhrDebug = khr;
    r.Load(kGLESLevelES3);
    // Loading makes GL calls of its own; dropping them lets the next check see the label call
    // alone.
    r.gl.Clear();
    r.api.SetObjectLabel(kGLObjectTexture, 5, 0, "albedo");
    EXPECT_TRUE(r.gl.calls.empty()) << "labels need hasDebugLabel";
    r.gles.hasDebugLabel = true;
    r.api.SetObjectLabel(kGLObjectBuffer, 5, 0, "albedo");
    const GLCall* call = r.gl.Last(khr ? "glObjectLabelKHR" : "glLabelObjectEXT");
    ASSERT_NE(call, nullptr);
    // The two extensions name a buffer with different enums, so the kind has to be translated to
    // match the function that is called.
    EXPECT_EQ(call->Arg(0), khr ? GL_BUFFER : GL_BUFFER_OBJECT_EXT);
    // KHR_debug reads a negative length as a null-terminated text, while EXT_debug_label uses 0
    // for that. Passing 0 to the KHR function would set an empty label.
    EXPECT_EQ(call->Arg(2), khr ? -1 : 0);
  }
}

TEST(ApiGLESLabels, TheLabelKindsAndHalfFloatTypeFollowEachDevice) {
  // A first device with KHR labels on level 1, then one without on level 2: the second's
  // tables are its own.
  RecordedApi first;
  first.gles.hasKhrDebug = true;
  first.Load(kGLESLevelES2);
  EXPECT_EQ(first.api.Translation().objectLabelKind[kGLObjectBuffer], GLenum(GL_BUFFER));
  // The OES half-float enum has a different value from the core one, so a table left over from
  // another level would give vertex formats the wrong type.
  EXPECT_EQ(first.api.Translation().vertexComponentType[1], GLenum(GL_HALF_FLOAT_OES));
  // The first device is still alive here, so tables shared between devices would show up as its
  // values in the second.
  RecordedApi second;
  second.gles.hasKhrDebug = false;
  second.Load(kGLESLevelES3);
  EXPECT_EQ(second.api.Translation().objectLabelKind[kGLObjectBuffer], GLenum(GL_BUFFER_OBJECT_EXT));
  EXPECT_EQ(second.api.Translation().vertexComponentType[1], GLenum(GL_HALF_FLOAT));
}

// --- Capabilities on the real contexts -----------------------------------------------------------

TEST_F(ApiGLESRealTest, ES32ContextReportsItsLevelLimitsAndFormats) {
  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
  int level = kGLESLevelES31AEP;
  std::string lines;
  InitApi(api, level, caps, gles, nullptr, &lines);
  EXPECT_EQ(level, kGLESLevelES31AEP);
  EXPECT_EQ(caps.glesLevel, kGLESLevelES31AEP);
  EXPECT_EQ(caps.shaderLevel, 50);
  EXPECT_EQ(caps.glesVersionNumber, 3);
  // The string already starts with "OpenGL", so nothing is added in front and both versions are
  // equal.
  EXPECT_EQ(std::string(caps.fullVersionString.c_str()), std::string(caps.versionString.c_str()));
  EXPECT_TRUE(caps.hasComputeShaders);
  EXPECT_TRUE(gles.hasVertexArrayObjects);
  EXPECT_TRUE(gles.isPowerVR);  // forced whatever the renderer says
  EXPECT_TRUE(gles.clearUnloadedAttachments);
  EXPECT_FALSE(gles.hasPolygonMode);
  // The count is capped at 11, whatever larger number the context reports.
  EXPECT_LE(caps.maxVertexAttributes, 11);
  EXPECT_GE(caps.maxMRTs, 4);
  EXPECT_GT(caps.maxSamples, 1);
  EXPECT_EQ(gles.genericBufferTarget, kGLBufferCopyWrite);
  EXPECT_EQ(gles.textureSwizzleKind, kSwizzleFull);
  // The blank after the name matters: it keeps a longer name such as "gles31 " from matching.
  EXPECT_NE(std::string(caps.shaderPlatformNames[0].c_str()).find("gles3 "), std::string::npos);
  // Formats Mesa renders to pass the attachment test.
  EXPECT_TRUE(caps.renderTextureFormatSupport[0]);
  EXPECT_TRUE(caps.renderTextureFormatSupport[4]);
  EXPECT_TRUE(caps.renderTextureFormatSupport[2]);
  EXPECT_TRUE(caps.renderTextureFormatSupport[11]);
  EXPECT_TRUE(caps.renderTextureFormatSupport[19]);
  EXPECT_NE(lines.find("Renderer: "), std::string::npos);
  EXPECT_NE(lines.find("GLES:     3\n"), std::string::npos);
  EXPECT_NE(lines.find("GL_EXT_"), std::string::npos);
}

// Runs the same setup on a desktop GL context, under a suite name of its own.
class ApiGLESDesktopTest : public GLDesktopContextTest {};

TEST_F(ApiGLESDesktopTest, DesktopContextKeepsItsLevelOrLowersItToTheDriver) {
  {
    GpuCapabilities caps;
    GpuCapabilitiesGLES gles;
    ApiGLES api;
    int level = kGLESLevelGL45;
    InitApi(api, level, caps, gles);
    EXPECT_EQ(level, kGLESLevelGL45);
    EXPECT_EQ(caps.shaderLevel, 50);
    EXPECT_TRUE(gles.hasPolygonMode);
    EXPECT_TRUE(gles.hasClearBufferObject);
    EXPECT_TRUE(gles.hasDirectStateAccess);
    // A desktop version string has no "OpenGL ES" part to take a number from, so the number is 0.
    EXPECT_EQ(caps.glesVersionNumber, 0);
    EXPECT_EQ(caps.fullVersionString.c_str()[0], 'O');  // "OpenGL " added to "4.5 ..."
    EXPECT_NE(std::string(caps.shaderPlatformNames[0].c_str()).find("glcore "), std::string::npos);
  }
  struct Case {
    GLint major, minor;
    int level;
  };
  // Versions 3.2, 3.3 and 4.1 lower the level to their own, while 5.0 lies above the highest level
  // asked for and stays at GL45.
  for (Case c : {Case{3, 3, kGLESLevelGL33}, Case{4, 1, kGLESLevelGL41}, Case{3, 2, kGLESLevelGL32},
                 Case{5, 0, kGLESLevelGL45}}) {
    SCOPED_TRACE(c.major * 10 + c.minor);
    ContextReport report;
    // Only the reported version numbers are replaced; the context underneath is the same for each
    // case.
    report.integers[GL_MAJOR_VERSION] = c.major;
    report.integers[GL_MINOR_VERSION] = c.minor;
    GpuCapabilities caps;
    GpuCapabilitiesGLES gles;
    ApiGLES api;
    // Set anew for each case, because InitApi overwrites it and a lowered level would carry over
    // into the next one.
    int level = kGLESLevelGL45;
    InitApi(api, level, caps, gles, &report);
    EXPECT_EQ(level, c.level);
    EXPECT_EQ(caps.glesLevel, c.level);
  }
}

TEST_F(ApiGLESRealTest, VersionStringsAreParsedIntoNumberDriverAndFullVersion) {
  struct Case {
    const char* version;
    int number;
    const char* driver;
    const char* full;
  };
  // The number is the major version after "OpenGL ES", with extra blanks allowed, and the driver
  // is the text after the version, or "n/a" if there is none. Without the ES prefix, as in "3.2.0
  // NVIDIA 535", the number is 0, the driver "n/a" even though text follows, and "OpenGL " goes in
  // front of the full version.
  const Case cases[] = {
      {"OpenGL  ES 3.0  Mesa 22.3.6 (build 7)", 3, "Mesa 22.3.6 (build 7)", "OpenGL  ES 3.0  Mesa 22.3.6 (build 7)"},
      {"OpenGL ES 3.2 V@415.0", 3, "V@415.0", "OpenGL ES 3.2 V@415.0"},
      {"3.2.0 NVIDIA 535", 0, "n/a", "OpenGL 3.2.0 NVIDIA 535"},
      {"OpenGL ES 2.0", 2, "n/a", "OpenGL ES 2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    ContextReport report;
    report.version = c.version;
    GpuCapabilities caps;
    GpuCapabilitiesGLES gles;
    ApiGLES api;
    int level = kGLESLevelES3;
    InitApi(api, level, caps, gles, &report);
    EXPECT_EQ(caps.glesVersionNumber, c.number);
    EXPECT_STREQ(caps.driverVersionString.c_str(), c.driver);
    EXPECT_STREQ(caps.fullVersionString.c_str(), c.full);
  }
}

TEST_F(ApiGLESRealTest, VendorFamiliesAndTheirWorkaroundsFollowTheReportedStrings) {
  struct Case {
    const char* vendor;
    const char* renderer;
    bool mali, adreno, amd, vivante;
  };
  // The last row matches none of the four families, so it shows the values that apply without a
  // vendor workaround.
  const Case cases[] = {
      {"ARM", "Mali-G78", true, false, false, false},
      {"Qualcomm", "Adreno (TM) 650", false, true, false, false},
      {"ATI Technologies", "AMD Radeon Pro", false, false, true, false},
      {"Vivante Corporation", "GC7000", false, false, false, true},
      {"Imagination", "PowerVR Rogue", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer);
    ContextReport report;
    report.vendor = c.vendor;
    report.renderer = c.renderer;
    GpuCapabilities caps;
    GpuCapabilitiesGLES gles;
    ApiGLES api;
    int level = kGLESLevelES31AEP;
    InitApi(api, level, caps, gles, &report);
    // This holds for each row, the Mali and Adreno ones included, so the flag cannot be used to
    // tell the vendors apart.
    EXPECT_TRUE(gles.isPowerVR);
    EXPECT_EQ(gles.isMali, c.mali);
    EXPECT_EQ(gles.bindBuffersToOwnTarget, c.mali);
    EXPECT_EQ(gles.isAdreno, c.adreno);
    EXPECT_EQ(gles.invalidateUnloadedAttachments, c.adreno);
    // Adreno is the one family here that goes without uniform buffers.
    EXPECT_EQ(gles.useUniformBuffers, !c.adreno);
    EXPECT_EQ(gles.isAMD, c.amd);
    // The support entry is compared with 0 first, so that it can be checked against a bool.
    EXPECT_EQ(caps.textureFormatSupport[45] != 0, !c.amd);
    EXPECT_EQ(gles.isVivante, c.vivante);
    // Vivante attaches through the draw framebuffer target and the others through the general one,
    // so attaching code has to use this field and not a fixed target.
    EXPECT_EQ(gles.framebufferTargetForAttach, c.vivante ? GLenum(GL_DRAW_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER));
    EXPECT_FALSE(gles.rebindProgramWorkaround);
    EXPECT_FALSE(gles.noProgramBinaryCacheWithGeometry);
  }
}

TEST_F(ApiGLESRealTest, MissingExtensionsAndOddLimitsComeFromTheReport) {
  ContextReport report;
  // The report edits what the real context advertises, so one context can stand for drivers with
  // fewer or other extensions.
  report.remove = {"GL_EXT_texture_filter_anisotropic", "GL_EXT_texture_sRGB_decode",
                   "GL_KHR_texture_compression_astc_ldr"};
  report.add = {"GL_IMG_texture_compression_pvrtc", "GL_AMD_compressed_ATC_texture"};
  // The two limits lie outside the accepted range on either side: 16 attributes come down to 11,
  // and 0 colour attachments are raised to 1.
  report.integers[GL_MAX_VERTEX_ATTRIBS] = 16;
  report.integers[GL_MAX_COLOR_ATTACHMENTS] = 0;
  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
  int level = kGLESLevelES3;
  InitApi(api, level, caps, gles, &report);
  EXPECT_EQ(caps.maxVertexAttributes, 11);
  EXPECT_EQ(caps.maxMRTs, 1);
  // Without the extension the maximum is 1, not 0, so it remains usable as a filter setting.
  EXPECT_EQ(caps.maxAnisotropy, 1);
  EXPECT_FALSE(caps.hasAnisoFilter);
  EXPECT_FALSE(gles.hasSRGBDecode);
  EXPECT_FALSE(gles.hasVertexArrayObjects);  // ES 3.0 keeps no vertex array of its own
  // Formats 30 and 35 are on with the two added compression extensions, and format 48 is off with
  // the ASTC extension removed.
  EXPECT_TRUE(caps.textureFormatSupport[30]);
  EXPECT_TRUE(caps.textureFormatSupport[35]);
  EXPECT_FALSE(caps.textureFormatSupport[48]);
}

TEST_F(ApiGLESRealTest, ForceClampedKeepsOnlyWhatTheLevelGuarantees) {
  ScopedCommandLine line("-force-clamped");
  ContextReport report;
  // Both extensions are advertised, yet under the switch only the 3D texture one has an effect;
  // the NPOT support stays restricted.
  report.add = {"GL_OES_texture_npot", "GL_OES_texture_3D"};
  GpuCapabilities caps;
  GpuCapabilitiesGLES gles;
  ApiGLES api;
  int level = kGLESLevelES2;
  InitApi(api, level, caps, gles, &report);
  EXPECT_TRUE(gles.forceClamped);
  EXPECT_EQ(caps.npotSupport, kNPOTRestricted);
  EXPECT_TRUE(caps.has3DTextures);  // an ext! test, made even when clamped
  EXPECT_EQ(gles.textureSwizzleKind, kSwizzleNone);
  EXPECT_EQ(caps.shaderLevel, 30);
  EXPECT_EQ(caps.glMajorVersion, 2);
}

// --- Constant-buffer keys ------------------------------------------------------------------------

TEST(ConstantBufferKey, NameIdAndSizeStayApartForLargeBlocks) {
  // 65536 is the first size that does not fit in 16 bits. A key made as (id << 16) | size in 32
  // bits would confuse these pairs: (0, 65536) would equal (1, 0), and id 0x10000 would be shifted
  // out and equal id 0.
  EXPECT_NE(MakeConstantBufferKey(1, 65536), MakeConstantBufferKey(1, 0));
  EXPECT_NE(MakeConstantBufferKey(0, 65536), MakeConstantBufferKey(1, 0));
  EXPECT_NE(MakeConstantBufferKey(0x10000, 16), MakeConstantBufferKey(0, 16));
  // Equal inputs must give equal keys, or a lookup would never find an existing buffer.
  EXPECT_EQ(MakeConstantBufferKey(7, 256), MakeConstantBufferKey(7, 256));
}

}  // namespace
