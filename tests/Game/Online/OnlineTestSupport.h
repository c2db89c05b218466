#pragma once
// The online suites' fixture: a fresh object model per case with the scripting runtime up, the
// preference store in the process folder, and the online hooks back to the game's own at the
// end of every case.
#include <gtest/gtest.h>

#include <string>

#include "Game/Online/WebSocketConnection.h"
#include "Managed/Engine/GameObject.h"
#include "Platform/Foundation/PreferenceStore.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "tests/Managed/Engine/BindingTestSupport.h"
#include "tests/TestSupport/ProcessTempDir.h"

namespace online_tests {
inline ManagedString* S(const char* text) { return MakeManagedString(text); }
inline ManagedString* S(const std::string& text) { return MakeManagedString(text); }
inline std::string Text(const ManagedString* s) { return s ? RuntimeApi::StringToUTF8(s) : std::string("<none>"); }

/// A request callback over a C++ callable.
template <class F>
System::ActionOf<bool>* Callback(F f) {
  return System::MakeCallableDelegate<System::ActionOf<bool>>(std::move(f));
}
template <class F>
System::Action* Handler(F f) {
  return System::MakeCallableDelegate<System::Action>(std::move(f));
}

/// A managed object a test keeps (through a GC handle, so the collector sees it).
template <class T>
class Kept {
 public:
  explicit Kept(T* object = nullptr) { Reset(object); }
  ~Kept() {
    if (m_Handle) RuntimeApi::GCHandleFree(m_Handle);
  }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  void Reset(T* object) {
    if (m_Handle) RuntimeApi::GCHandleFree(m_Handle);
    m_Handle = object ? RuntimeApi::GCHandleNew(reinterpret_cast<ManagedObject*>(object), false) : 0;
  }
  T* Get() const { return m_Handle ? reinterpret_cast<T*>(RuntimeApi::GCHandleGetTarget(m_Handle)) : nullptr; }
  T* operator->() const { return Get(); }

 private:
  uint32_t m_Handle = 0;
};

class OnlineTest : public BindingTest {
 protected:
  void SetUp() override {
    BindingTest::SetUp();
    PreferenceStore::SetFilePath(ProcessTempDir() + "preferences");
    Game::OnlineHooks::Reset();
  }
  void TearDown() override {
    BindingTest::TearDown();
    Game::OnlineHooks::Reset();
    Game::WebSocketConnection::SetRecordSinks({}, {}, {}, {}, {});
  }
  /// A new game object carrying a component of T.
  template <class T>
  T* MakeComponent(const char* name) {
    auto* object = RuntimeApi::New<VeltoEngine::GameObject>(S(name));
    return object->AddComponentGeneric<T>();
  }
};
}  // namespace online_tests
