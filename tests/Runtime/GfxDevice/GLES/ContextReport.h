#pragma once
// What a real context reports (strings, extensions, integers), overridden on top of the
// context for vendor families and missing extensions.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/ApiGLES.h"

struct ContextReport {
  std::optional<std::string> vendor, renderer, version;
  /// Replaces the extension list when set; `add` and `remove` then apply on top.
  std::optional<std::vector<std::string>> extensions;
  std::vector<std::string> add;
  std::set<std::string> remove;
  std::map<GLenum, GLint> integers;
  /// Extension names the device asked the platform for.
  std::vector<std::string> askedExtensionNames;

  static ContextReport*& Current();

  /// The resolver over the EGL layer with the three query functions replaced.
  GLProcResolver Resolver();

 private:
  const std::vector<std::string>& Effective();

  static const GLubyte* GL_APIENTRY GetString(GLenum name);
  static const GLubyte* GL_APIENTRY GetStringi(GLenum name, GLuint index);
  static void GL_APIENTRY GetIntegerv(GLenum name, GLint* value);
  static void* Core(const char* name, void*);
  static void* Extension(const char* name, void*);

  bool m_Built = false;
  std::vector<std::string> m_Effective;
  std::string m_Joined;
};
