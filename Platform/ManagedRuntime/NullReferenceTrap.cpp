#include "Platform/ManagedRuntime/NullReferenceTrap.h"

#include <cxxabi.h>
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "Platform/ManagedRuntime/RuntimeApi.h"

#if !defined(__x86_64__) || !defined(__linux__)
#error "The null-reference trap's trampoline is written for x86-64 Linux"
#endif

extern "C" {
// Entered instead of the faulting instruction (the handler rewrites the thread's context).
void VeltoNullReferenceTrampoline();
// Called by the trampoline with its frame; raises the exception or ends the run.
[[noreturn]] void VeltoRaiseTrappedNullReference(uintptr_t* frame);
}

namespace {

// Field offsets of any managed object fall far below this; larger addresses are not nulls.
constexpr uintptr_t kNullRegionBytes = 64 * 1024;
// What the faulting code may keep below its stack pointer (the x86-64 red zone).
constexpr uintptr_t kRedZoneBytes = 128;

// The trampoline's frame, as its unwind information describes it: the general registers in
// their unwind-column order (rax, rdx, rcx, rbx, rsi, rdi, rbp, rsp, r8 .. r15), the faulting
// instruction's address as the return address, and a pad slot that keeps the stack aligned.
constexpr int kStackPointerSlot = 7;
constexpr int kReturnAddressSlot = 16;

// The fault the thread's handler recorded, for the trampoline: written in the signal frame,
// read outside it. Busy from the fault to the raise, so that a fault while deciding what to do
// is not trapped again.
struct TrappedFault {
  uintptr_t m_Pc;
  uintptr_t m_StackPointer;
  uintptr_t m_Address;
  bool m_Busy;
};
// Initial-exec: the handler reaches it without a call.
[[gnu::tls_model("initial-exec")]] constinit thread_local TrappedFault t_Fault = {};

struct sigaction g_PreviousFault;
std::atomic<bool> g_TrapInstalled{false};

void PassOn(int signal, siginfo_t* info, void* context) {
  if (g_PreviousFault.sa_flags & SA_SIGINFO) {
    if (g_PreviousFault.sa_sigaction) {
      g_PreviousFault.sa_sigaction(signal, info, context);
      return;
    }
  } else if (g_PreviousFault.sa_handler != SIG_DFL && g_PreviousFault.sa_handler != SIG_IGN) {
    g_PreviousFault.sa_handler(signal);
    return;
  }
  // The default action: returning re-runs the faulting instruction, which now ends the process.
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
}

// Async-signal-safe throughout: reads and writes of the thread's static TLS and of the context.
void OnFault(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  // Page faults only: a general-protection fault (a non-canonical address) also reports 0.
  const bool pageFault = info->si_code == SEGV_MAPERR || info->si_code == SEGV_ACCERR;
  TrappedFault& fault = t_Fault;
  if (pageFault && address < kNullRegionBytes && !fault.m_Busy && CurrentManagedFrame() != nullptr) {
    const auto stackPointer = static_cast<uintptr_t>(registers[REG_RSP]);
    fault = {static_cast<uintptr_t>(registers[REG_RIP]), stackPointer, address, true};
    // The trampoline builds its frame below the faulting code's red zone (the kernel's signal
    // frame lies there now, so the handler writes nothing to the stack). Every other register
    // keeps the value the fault left, for the trampoline to store.
    registers[REG_RSP] = static_cast<greg_t>((stackPointer - kRedZoneBytes) & ~uintptr_t(15));
    registers[REG_RIP] = reinterpret_cast<greg_t>(&VeltoNullReferenceTrampoline);
  } else {
    PassOn(signal, info, context);
  }
  errno = savedErrno;
}

// --- can the unwinder pass the faulting function? ------------------------------------------------
constexpr uint8_t kEncodingOmit = 0xff;

// LEB128, unsigned or sign-extended.
uintptr_t ReadLeb(const uint8_t*& p, bool isSigned = false) {
  uintptr_t value = 0;
  unsigned shift = 0;
  uint8_t byte;
  do {
    byte = *p++;
    if (shift < 64) value |= uintptr_t(byte & 0x7f) << shift;
    shift += 7;
  } while (byte & 0x80);
  if (isSigned && shift < 64 && (byte & 0x40)) value |= ~uintptr_t(0) << shift;
  return value;
}

template <class T>
uintptr_t ReadFixed(const uint8_t*& p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return static_cast<uintptr_t>(value);
}

// A value of an exception table in the given pointer encoding (its format; call-site entries
// are offsets from the function's start, so the base it is relative to does not matter here).
uintptr_t ReadEncoded(const uint8_t*& p, uint8_t encoding) {
  switch (encoding & 0x0f) {
    case 0x00: return ReadFixed<uintptr_t>(p);
    case 0x01: return ReadLeb(p);
    case 0x02: return ReadFixed<uint16_t>(p);
    case 0x03: return ReadFixed<uint32_t>(p);
    case 0x04: return ReadFixed<uint64_t>(p);
    case 0x09: return ReadLeb(p, true);
    case 0x0a: return ReadFixed<int16_t>(p);
    case 0x0b: return ReadFixed<int32_t>(p);
    case 0x0c: return ReadFixed<int64_t>(p);
    default: return 0;
  }
}

// Whether the function's exception table has a call-site entry over the instruction at `offset`
// (the C++ personality ends the run at an instruction outside every entry).
bool TableCoversInstruction(const uint8_t* table, uintptr_t offset) {
  const uint8_t* p = table;
  const uint8_t landingPadBaseEncoding = *p++;
  if (landingPadBaseEncoding != kEncodingOmit) ReadEncoded(p, landingPadBaseEncoding);
  const uint8_t typeTableEncoding = *p++;
  if (typeTableEncoding != kEncodingOmit) ReadLeb(p);
  const uint8_t callSiteEncoding = *p++;
  const uintptr_t callSiteBytes = ReadLeb(p);
  const uint8_t* const end = p + callSiteBytes;
  while (p < end) {
    const uintptr_t start = ReadEncoded(p, callSiteEncoding);
    const uintptr_t length = ReadEncoded(p, callSiteEncoding);
    ReadEncoded(p, callSiteEncoding);  // the landing pad
    ReadLeb(p);                        // the action
    if (offset < start) return false;  // the entries are sorted
    if (offset < start + length) return true;
  }
  return false;
}

struct FaultingFrame {
  uintptr_t m_Pc;
  bool m_Found;
  bool m_CanPass;
};

_Unwind_Reason_Code VisitFrame(_Unwind_Context* context, void* argument) {
  auto* frame = static_cast<FaultingFrame*>(argument);
  // The frame below the trampoline is a signal frame's caller: its address is the faulting
  // instruction itself, not a return address.
  int beforeInstruction = 0;
  const uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
  if (!beforeInstruction || ip != frame->m_Pc) return _URC_NO_REASON;
  frame->m_Found = true;
  const auto* table = static_cast<const uint8_t*>(_Unwind_GetLanguageSpecificData(context));
  // A function without a table has nothing to clean up: the unwinder passes it.
  frame->m_CanPass = !table || TableCoversInstruction(table, ip - _Unwind_GetRegionStart(context));
  return _URC_NORMAL_STOP;
}

// Unwinds from here through the trampoline to the faulting function.
bool UnwindCanPassFault(uintptr_t pc) {
  FaultingFrame frame = {pc, false, false};
  _Unwind_Backtrace(&VisitFrame, &frame);
  return frame.m_Found && frame.m_CanPass;
}

// --- naming the faulting function ----------------------------------------------------------------
struct CodeObject {
  uintptr_t m_Pc;
  const char* m_Path;
  uintptr_t m_Bias;
};

int FindCodeObject(dl_phdr_info* info, size_t, void* argument) {
  auto* object = static_cast<CodeObject*>(argument);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && object->m_Pc >= start && object->m_Pc - start < segment.p_memsz) {
      object->m_Path = info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : "/proc/self/exe";
      object->m_Bias = info->dlpi_addr;
      return 1;
    }
  }
  return 0;
}

// The function symbol over `address` (relative to the file's load address) in the file's
// symbol table (the dynamic one when the file has no full table); empty when there is none.
std::string FunctionSymbolAt(const uint8_t* file, size_t size, uintptr_t address) {
  if (size < sizeof(ElfW(Ehdr)) || std::memcmp(file, ELFMAG, SELFMAG) != 0) return {};
  ElfW(Ehdr) header;
  std::memcpy(&header, file, sizeof header);
  if (header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shoff > size ||
      header.e_shnum > (size - header.e_shoff) / sizeof(ElfW(Shdr)))
    return {};
  auto section = [&](size_t index) {
    ElfW(Shdr) s;
    std::memcpy(&s, file + header.e_shoff + index * sizeof s, sizeof s);
    return s;
  };
  auto inFile = [&](const ElfW(Shdr) & s) { return s.sh_offset <= size && s.sh_size <= size - s.sh_offset; };
  for (const uint32_t kind : {uint32_t(SHT_SYMTAB), uint32_t(SHT_DYNSYM)}) {
    for (size_t i = 0; i < header.e_shnum; ++i) {
      const ElfW(Shdr) symbols = section(i);
      if (symbols.sh_type != kind || symbols.sh_link >= header.e_shnum || !inFile(symbols)) continue;
      const ElfW(Shdr) names = section(symbols.sh_link);
      if (!inFile(names)) continue;
      for (size_t n = 0; n < symbols.sh_size / sizeof(ElfW(Sym)); ++n) {
        ElfW(Sym) symbol;
        std::memcpy(&symbol, file + symbols.sh_offset + n * sizeof symbol, sizeof symbol);
        if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF) continue;
        if (address < symbol.st_value || address - symbol.st_value >= symbol.st_size) continue;
        if (symbol.st_name >= names.sh_size) continue;
        const char* name = reinterpret_cast<const char*>(file + names.sh_offset + symbol.st_name);
        const size_t length = strnlen(name, names.sh_size - symbol.st_name);
        char offsetText[32];
        std::snprintf(offsetText, sizeof offsetText, "+0x%zx", size_t(address - symbol.st_value));
        return std::string(name, length) + offsetText;
      }
    }
  }
  return {};
}

std::string DemangledFunction(std::string symbol) {
  const size_t plus = symbol.rfind('+');
  const std::string mangled = symbol.substr(0, plus);
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled) symbol = demangled + symbol.substr(plus);
  std::free(demangled);
  return symbol;
}

// "Function(arguments)+0x1c" for the code at `pc`, or its address and file when the file
// names no function there.
std::string NativeFunctionAt(uintptr_t pc) {
  CodeObject object = {pc, nullptr, 0};
  dl_iterate_phdr(&FindCodeObject, &object);
  char fallback[64];
  std::snprintf(fallback, sizeof fallback, "0x%zx", size_t(pc));
  if (!object.m_Path) return fallback;
  std::string symbol;
  const int descriptor = open(object.m_Path, O_RDONLY | O_CLOEXEC);
  struct stat status;
  if (descriptor >= 0 && fstat(descriptor, &status) == 0 && status.st_size > 0) {
    const size_t size = static_cast<size_t>(status.st_size);
    void* file = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    if (file != MAP_FAILED) {
      symbol = FunctionSymbolAt(static_cast<const uint8_t*>(file), size, pc - object.m_Bias);
      munmap(file, size);
    }
  }
  if (descriptor >= 0) close(descriptor);
  return symbol.empty() ? std::string(fallback) + " in " + object.m_Path : DemangledFunction(symbol);
}

// One line naming the faulting function and the managed method that reached it, then the end.
[[noreturn]] void EndRunAtNativeFault(const TrappedFault& fault) {
  std::string method = RuntimeApi::GetCurrentStackTrace();
  method.resize(method.find('\n') == std::string::npos ? method.size() : method.find('\n'));
  std::fprintf(stderr,
               "Null reference (address 0x%zx) in native function %s, called from managed %s, where it cannot be "
               "raised as a managed exception: ending the run\n",
               size_t(fault.m_Address), NativeFunctionAt(fault.m_Pc).c_str(), method.c_str());
  std::fflush(stderr);
  std::abort();
}

}  // namespace

// The trampoline stands in for a call from the faulting instruction. It stores the registers
// the fault left in its frame (the stack pointer and the return address, which the handler
// moved, are filled in from the thread's record by the function it calls), and its unwind rules
// read them back from there: the canonical frame address is the faulting code's stack pointer,
// every register is at a fixed place in the frame, and the 'S' mark makes the unwinder look up
// the return address itself, the faulting instruction, rather than the instruction before it.
asm(R"(
  .pushsection .text
  .p2align 4
  .globl VeltoNullReferenceTrampoline
  .hidden VeltoNullReferenceTrampoline
  .type VeltoNullReferenceTrampoline, @function
VeltoNullReferenceTrampoline:
  .cfi_startproc simple
  .cfi_signal_frame
  .cfi_def_cfa %rsp, 0
  .cfi_undefined %rip
  subq $144, %rsp
  movq %rax, 0(%rsp)
  movq %rdx, 8(%rsp)
  movq %rcx, 16(%rsp)
  movq %rbx, 24(%rsp)
  movq %rsi, 32(%rsp)
  movq %rdi, 40(%rsp)
  movq %rbp, 48(%rsp)
  movq %r8, 64(%rsp)
  movq %r9, 72(%rsp)
  movq %r10, 80(%rsp)
  movq %r11, 88(%rsp)
  movq %r12, 96(%rsp)
  movq %r13, 104(%rsp)
  movq %r14, 112(%rsp)
  movq %r15, 120(%rsp)
  # CFA = *(rsp + 56); register n at rsp + 8n (DW_CFA_expression n, DW_OP_breg7 8n); the
  # return address (column 16) at rsp + 128.
  .cfi_escape 0x0f, 0x03, 0x77, 0x38, 0x06
  .cfi_escape 0x10, 0x00, 0x02, 0x77, 0x00
  .cfi_escape 0x10, 0x01, 0x02, 0x77, 0x08
  .cfi_escape 0x10, 0x02, 0x02, 0x77, 0x10
  .cfi_escape 0x10, 0x03, 0x02, 0x77, 0x18
  .cfi_escape 0x10, 0x04, 0x02, 0x77, 0x20
  .cfi_escape 0x10, 0x05, 0x02, 0x77, 0x28
  .cfi_escape 0x10, 0x06, 0x02, 0x77, 0x30
  .cfi_escape 0x10, 0x08, 0x03, 0x77, 0xc0, 0x00
  .cfi_escape 0x10, 0x09, 0x03, 0x77, 0xc8, 0x00
  .cfi_escape 0x10, 0x0a, 0x03, 0x77, 0xd0, 0x00
  .cfi_escape 0x10, 0x0b, 0x03, 0x77, 0xd8, 0x00
  .cfi_escape 0x10, 0x0c, 0x03, 0x77, 0xe0, 0x00
  .cfi_escape 0x10, 0x0d, 0x03, 0x77, 0xe8, 0x00
  .cfi_escape 0x10, 0x0e, 0x03, 0x77, 0xf0, 0x00
  .cfi_escape 0x10, 0x0f, 0x03, 0x77, 0xf8, 0x00
  .cfi_escape 0x10, 0x10, 0x03, 0x77, 0x80, 0x01
  movq %rsp, %rdi
  call VeltoRaiseTrappedNullReference
  ud2
  .cfi_endproc
  .size VeltoNullReferenceTrampoline, .-VeltoNullReferenceTrampoline
  .popsection
)");

void VeltoRaiseTrappedNullReference(uintptr_t* frame) {
  TrappedFault& fault = t_Fault;
  frame[kStackPointerSlot] = fault.m_StackPointer;
  frame[kReturnAddressSlot] = fault.m_Pc;
  if (!UnwindCanPassFault(fault.m_Pc)) EndRunAtNativeFault(fault);
  fault.m_Busy = false;
  RuntimeApi::RaiseNullReferenceException();
}

void InstallNullReferenceTrap() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = &OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, &g_PreviousFault) == 0) g_TrapInstalled.store(true);
  });
}

bool IsNullReferenceTrapInstalled() { return g_TrapInstalled.load(); }
