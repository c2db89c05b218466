// Start and stop, configuration, the domain, internal calls, invocation and stack traces.
#include <clocale>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "Platform/ManagedRuntime/Collector.h"
#include "Platform/ManagedRuntime/Corlib/System.h"
#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace {

// Boots and stops the managed runtime and carries native calls into managed methods. The first
// Init runs StartRuntime, which brings up the collector, the classes, the domain and the calling
// thread in that order; Shutdown collects, finalizes and clears a flag, so a later Init has just
// that flag to set. The configuration, the domain handle and the internal-call table each have
// their own mutex. Both invocation entries register the thread, pick the receiver, push a frame
// and run the method's thunk; GetCurrentStackTrace walks those frames.
std::mutex& ConfigMutex() {
  // Made on first use and never destroyed, so it works from other files' static initializers and
  // during process exit.
  static std::mutex* m = new std::mutex();
  return *m;
}

// Read and written with ConfigMutex held.
struct RuntimeConfig {
  std::string m_ConfigDirectory;
  std::string m_DataDirectory;
  RuntimeVector<std::string> m_CommandLine;
  int m_UnhandledExceptionPolicy = 0;
};

RuntimeConfig& Config() {
  static RuntimeConfig* config = new RuntimeConfig();
  return *config;
}

// Shutdown does not reset it, so StartRuntime is not repeated when Init is called again.
std::once_flag g_InitOnce;
std::atomic<bool> g_Initialized{false};
// 0 until the domain exists; guarded by g_DomainMutex.
uint32_t g_DomainHandle = 0;
std::mutex g_DomainMutex;

using InternalCallMap = std::map<std::string, const void*, std::less<>>;
std::mutex& InternalCallMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}
InternalCallMap& InternalCalls() {
  static InternalCallMap* map = new InternalCallMap();
  return *map;
}

// The caller must hold g_DomainMutex and have seen g_DomainHandle at 0.
ManagedDomain* CreateDomain(const char* name) {
  auto* domain = static_cast<ManagedDomain*>(RuntimeApi::NewObject(ClassOf<ManagedDomain>()));
  domain->m_FriendlyName = RuntimeApi::NewString(name ? name : "");
  // The global holds a number, not a pointer the collector could follow; the strong handle is what
  // keeps the domain alive.
  g_DomainHandle = RuntimeApi::GCHandleNew(domain, false);
  return domain;
}

void StartRuntime(const char* rootDomainName) {
  // The character classification follows the environment; number formatting stays in the
  // C locale so that engine text formats never pick up a decimal comma.
  std::setlocale(LC_ALL, "");
  // Must follow the LC_ALL call, which sets the numeric category too.
  std::setlocale(LC_NUMERIC, "C");
  // The domain is a managed object of a registered class, so the collector and the classes have to
  // be ready before it is allocated.
  EnsureCollectorStarted();
  ManagedClassRegistry::BuildRegisteredClasses();
  {
    // The lock ends with this block because GetDomain, called next, takes the same non-recursive
    // mutex.
    std::lock_guard<std::mutex> lock(g_DomainMutex);
    if (!g_DomainHandle) CreateDomain(rootDomainName);
  }
  RuntimeApi::AttachThread(RuntimeApi::GetDomain());
  g_Initialized.store(true, std::memory_order_release);
}

}  // namespace

void RuntimeApi::Init(const char* rootDomainName) {
  std::call_once(g_InitOnce, &StartRuntime, rootDomainName);
  // Matters after a Shutdown: call_once then does nothing, and this store alone marks the runtime
  // running again.
  g_Initialized.store(true, std::memory_order_release);
}

bool RuntimeApi::IsInitialized() { return g_Initialized.load(std::memory_order_acquire); }

const char* RuntimeApi::GetRuntimeVersion() { return "v2.0.50727"; }

void RuntimeApi::SetCommandLine(int argumentCount, const char* const* arguments) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  Config().m_CommandLine.clear();
  // A null array leaves the list empty. A null entry becomes "", so later indices keep their
  // place: {"a", null, "b"} is stored as "a", "", "b".
  for (int i = 0; i < argumentCount && arguments; ++i)
    Config().m_CommandLine.emplace_back(arguments[i] ? arguments[i] : "");
}

int RuntimeApi::GetCommandLineCount() {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  return static_cast<int>(Config().m_CommandLine.size());
}

const char* RuntimeApi::GetCommandLineArgument(int index) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  if (index < 0 || index >= static_cast<int>(Config().m_CommandLine.size())) return nullptr;
  // Points into the stored string, so it is good only until the next SetCommandLine.
  return Config().m_CommandLine[index].c_str();
}

void RuntimeApi::SetConfigDirectory(const char* directory) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  Config().m_ConfigDirectory = directory ? directory : "";
}
void RuntimeApi::SetDataDirectory(const char* directory) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  Config().m_DataDirectory = directory ? directory : "";
}
const char* RuntimeApi::GetConfigDirectory() {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  return Config().m_ConfigDirectory.c_str();
}
const char* RuntimeApi::GetDataDirectory() {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  return Config().m_DataDirectory.c_str();
}
void RuntimeApi::SetUnhandledExceptionPolicy(int policy) {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  Config().m_UnhandledExceptionPolicy = policy;
}
int RuntimeApi::GetUnhandledExceptionPolicy() {
  std::lock_guard<std::mutex> lock(ConfigMutex());
  return Config().m_UnhandledExceptionPolicy;
}

void RuntimeApi::Shutdown() {
  if (!IsInitialized()) return;
  // One last collection first: objects the engine let go during its own cleanup (script
  // coroutine handles, for one) finalize now and free the native records they own.
  if (IsMainThread()) GcCollect();
  RunPendingFinalizers();
  // Cleared last, so IsInitialized still answers true to finalizers run above. The domain handle
  // and the classes stay for a later Init.
  g_Initialized.store(false, std::memory_order_release);
}

ManagedDomain* RuntimeApi::GetDomain() {
  std::lock_guard<std::mutex> lock(g_DomainMutex);
  // A domain made here has an empty name, and StartRuntime then keeps it and ignores its own
  // rootDomainName.
  if (!g_DomainHandle) return CreateDomain("");
  return static_cast<ManagedDomain*>(GCHandleGetTarget(g_DomainHandle));
}

ManagedImage* RuntimeApi::OpenAssembly(const char* fileName) {
  if (!fileName) return nullptr;
  // "Data/Managed/Game.dll" is looked up as "Game.dll"; a name without '/' is used whole. A
  // backslash does not count as a separator.
  const char* base = std::strrchr(fileName, '/');
  return ManagedClassRegistry::FindImage(base ? base + 1 : fileName);
}

ManagedImage* RuntimeApi::GetCorlibImage() { return ManagedClassRegistry::GetOrCreateImage("mscorlib.dll"); }

// --- internal calls ------------------------------------------------------------------------------
void RuntimeApi::AddInternalCall(const char* name, const void* function) {
  if (!name) return;
  std::lock_guard<std::mutex> lock(InternalCallMutex());
  InternalCalls()[name] = function;
}

const void* ResolveInternalCall(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> lock(InternalCallMutex());
  InternalCallMap& map = InternalCalls();
  // The map's std::less<> compares string_view keys directly, so a lookup builds no std::string.
  auto it = map.find(std::string_view(name));
  if (it != map.end()) return it->second;
  if (const char* paren = std::strchr(name, '(')) {
    // For "Foo::Bar(int)" the parenthesis is at offset 8, so the second lookup is "Foo::Bar". An
    // exact entry wins, which lets one overload have its own function.
    it = map.find(std::string_view(name, static_cast<size_t>(paren - name)));
    if (it != map.end()) return it->second;
  }
  return nullptr;
}

// --- invocation ----------------------------------------------------------------------------------
namespace {
/// The receiver of a call that is not a plain instance call: null for a static method, the
/// value inside a boxed receiver for a value-type method. Raises for a method without a body
/// or an instance call without a target.
[[gnu::noinline]] void* SpecialReceiver(const ManagedMethod* method, void* target, bool hasBody) {
  // Tested first, so a missing body is reported even when the target is null as well.
  if (!hasBody) {
    const std::string name = RuntimeApi::GetMethodFullName(method);
    RuntimeApi::RaiseExecutionEngineException(
        FormatString("Attempting to call method '%s' for which no ahead of time (AOT) code was generated.",
                     name.c_str())
            .c_str());
  }
  if (method->IsStatic()) {
    // The static constructor runs before the first static call.
    RuntimeApi::EnsureClassConstructed(method->m_Class);
    return nullptr;
  }
  if (!target) RuntimeApi::RaiseNullReferenceException();
  // Reads the target's class, so a value-type method needs a boxed object here, not the address of
  // a bare value.
  if (method->m_ThisIsValue && static_cast<ManagedObject*>(target)->m_Class == method->m_Class)
    return RuntimeApi::Unbox(static_cast<ManagedObject*>(target));
  return target;
}

// Keeps the common case, an instance method on a reference type, to a few inline tests; everything
// else goes out of line.
inline void* Receiver(const ManagedMethod* method, void* target, bool hasBody) {
  if (hasBody && target && !method->IsStatic() && !method->m_ThisIsValue) [[likely]]
    return target;
  return SpecialReceiver(method, target, hasBody);
}
}  // namespace

ManagedObject* RuntimeInvoke(const ManagedMethod* method, void* target, void** arguments, ManagedObject** exception) {
  if (exception) *exception = nullptr;
  if (!method) return nullptr;
  EnsureThreadRegistered();
  // The cast gives CatchingManaged its result type; a bare nullptr would deduce std::nullptr_t.
  return managed_detail::CatchingManaged(exception, static_cast<ManagedObject*>(nullptr), [&] {
    // Inside the lambda, so a null target, a missing body or a failing static constructor also
    // comes back through `exception`.
    void* self = Receiver(method, target, method->m_Invoker != nullptr);
    // Pushed after the receiver is settled, so errors raised there do not show this method in
    // their trace. Unwinding pops it if the method throws.
    ManagedFrameScope frame(method);
    return method->m_Invoker(method, self, arguments);
  });
}

bool managed_detail::InvokeUnboxedSlow(const ManagedMethod* method, void* target, void** arguments, void* result,
                                       ManagedObject** exception) {
  if (exception) *exception = nullptr;
  if (!method) return false;
  EnsureThreadRegistered();
  return CatchingManaged(exception, false, [&] {
    // Tests the raw thunk, the one called below; RuntimeInvoke tests m_Invoker instead.
    void* self = Receiver(method, target, method->m_RawInvoker != nullptr);
    ManagedFrameScope frame(method);
    method->m_RawInvoker(method, self, arguments, result);
    return true;
  });
}

// --- stack traces --------------------------------------------------------------------------------
namespace {
// Writes one line such as "Game.Player:Hit(Int32,Single&)": the class with its namespace,
// parameter types by short name, "&" for by-reference.
void AppendFrame(std::string& out, const ManagedMethod* m) {
  out += RuntimeApi::GetClassFullName(m->m_Class);
  out += ':';
  out += m->m_Name;
  out += '(';
  for (size_t i = 0; i < m->m_Parameters.size(); ++i) {
    if (i) out += ',';
    const ManagedType* t = m->m_Parameters[i].m_Type;
    // A parameter without a class prints nothing but keeps its comma, so the parameter count can
    // still be read.
    if (t && t->m_Class) {
      out += t->m_Class->m_Name;
      if (t->m_ByRef) out += '&';
    }
  }
  out += ")\n";
}
}  // namespace

std::string RuntimeApi::GetCurrentStackTrace(int skipFrames) {
  std::string trace;
  int index = 0;
  for (const ManagedFrame* f = CurrentManagedFrame(); f; f = f->m_Previous, ++index) {
    // Frames without a method are not printed but still count towards skipFrames. With frames A,
    // B, C from the innermost out, skipFrames 1 prints B and C.
    if (index < skipFrames || !f->m_Method) continue;
    AppendFrame(trace, f->m_Method);
  }
  return trace;
}
