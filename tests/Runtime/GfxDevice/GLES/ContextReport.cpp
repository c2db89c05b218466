#include "tests/Runtime/GfxDevice/GLES/ContextReport.h"

#include <cstring>

#include "Platform/EGL/EGLContextGLES.h"

namespace {

using GetStringFn = const GLubyte* (*)(GLenum);
using GetStringiFn = const GLubyte* (*)(GLenum, GLuint);
using GetIntegervFn = void (*)(GLenum, GLint*);

// The real context's query functions, behind the replacements.
GetStringFn g_RealGetString = nullptr;
GetStringiFn g_RealGetStringi = nullptr;
GetIntegervFn g_RealGetIntegerv = nullptr;

}  // namespace

ContextReport*& ContextReport::Current() {
  static ContextReport* current = nullptr;
  return current;
}

GLProcResolver ContextReport::Resolver() {
  Current() = this;
  GLProcResolver resolver;
  resolver.core = &Core;
  resolver.extension = &Extension;
  return resolver;
}

const std::vector<std::string>& ContextReport::Effective() {
  if (!m_Built) {
    m_Built = true;
    if (extensions) {
      m_Effective = *extensions;
    } else {
      GLint count = 0;
      g_RealGetIntegerv(GL_NUM_EXTENSIONS, &count);
      for (GLint i = 0; i < count; ++i)
        m_Effective.push_back(reinterpret_cast<const char*>(g_RealGetStringi(GL_EXTENSIONS, GLuint(i))));
    }
    std::vector<std::string> kept;
    for (const std::string& e : m_Effective)
      if (!remove.count(e)) kept.push_back(e);
    for (const std::string& e : add) kept.push_back(e);
    m_Effective = kept;
    m_Joined.clear();
    for (size_t i = 0; i < m_Effective.size(); ++i) m_Joined += (i ? " " : "") + m_Effective[i];
  }
  return m_Effective;
}

const GLubyte* GL_APIENTRY ContextReport::GetString(GLenum name) {
  ContextReport& r = *Current();
  const std::optional<std::string>* text = name == GL_VENDOR     ? &r.vendor
                                           : name == GL_RENDERER ? &r.renderer
                                           : name == GL_VERSION  ? &r.version
                                                                 : nullptr;
  if (text && *text) return reinterpret_cast<const GLubyte*>((*text)->c_str());
  if (name == GL_EXTENSIONS) {
    r.Effective();
    return reinterpret_cast<const GLubyte*>(r.m_Joined.c_str());
  }
  return g_RealGetString(name);
}

const GLubyte* GL_APIENTRY ContextReport::GetStringi(GLenum name, GLuint index) {
  ContextReport& r = *Current();
  if (name != GL_EXTENSIONS) return g_RealGetStringi(name, index);
  const auto& list = r.Effective();
  return index < list.size() ? reinterpret_cast<const GLubyte*>(list[index].c_str()) : nullptr;
}

void GL_APIENTRY ContextReport::GetIntegerv(GLenum name, GLint* value) {
  ContextReport& r = *Current();
  auto it = r.integers.find(name);
  if (it != r.integers.end()) {
    *value = it->second;
  } else if (name == GL_NUM_EXTENSIONS) {
    *value = GLint(r.Effective().size());
  } else {
    g_RealGetIntegerv(name, value);
  }
}

void* ContextReport::Core(const char* name, void*) {
  void* real = EGLGetCoreProcAddress(name);
  if (std::strcmp(name, "glGetString") == 0) {
    g_RealGetString = reinterpret_cast<GetStringFn>(real);
    return reinterpret_cast<void*>(&GetString);
  }
  if (std::strcmp(name, "glGetStringi") == 0) {
    g_RealGetStringi = reinterpret_cast<GetStringiFn>(real);
    return reinterpret_cast<void*>(&GetStringi);
  }
  if (std::strcmp(name, "glGetIntegerv") == 0) {
    g_RealGetIntegerv = reinterpret_cast<GetIntegervFn>(real);
    return reinterpret_cast<void*>(&GetIntegerv);
  }
  return real;
}

void* ContextReport::Extension(const char* name, void*) {
  Current()->askedExtensionNames.push_back(name);
  return EGLGetExtensionProcAddress(name);
}
