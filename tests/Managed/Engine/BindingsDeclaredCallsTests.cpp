// Every internal call that a description under Managed/Engine declares resolves in the one
// registry: the generated sources list each declared signature with its wrapper's slot, and
// start-up resolution fills every slot and logs the ones not registered.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"
#include "Runtime/Scripting/InternalCalls.h"
#include "tests/TestSupport/LogCapture.h"

namespace {

// Walks the linked chain of call lists and keeps the entries whose description path starts with
// "Managed/Engine/". The 15 is the length of that prefix and must change with it. The returned
// pointers refer into the lists' own arrays, so they hold only while those lists exist.
std::vector<const DeclaredInternalCall*> EngineDeclaredCalls() {
  std::vector<const DeclaredInternalCall*> calls;
  for (const DeclaredInternalCallList* list = GetDeclaredInternalCallLists(); list; list = list->m_Next)
    if (std::strncmp(list->m_Description, "Managed/Engine/", 15) == 0)
      for (int i = 0; i < list->m_Count; ++i) calls.push_back(&list->m_Calls[i]);
  return calls;
}

TEST(DeclaredInternalCalls, EveryDeclaredCallOfTheEngineDescriptionsResolves) {
  const std::vector<const DeclaredInternalCall*> calls = EngineDeclaredCalls();
  // Without this floor, an empty result would let the loop below pass with nothing checked.
  ASSERT_GT(calls.size(), 100u) << "the engine descriptions' call lists were not linked";
  std::set<std::string> signatures;
  std::vector<std::string> missing;
  for (const DeclaredInternalCall* call : calls) {
    // The insert reports false for a signature already in the set, so a duplicate is named and the
    // walk still goes on.
    EXPECT_TRUE(signatures.insert(call->m_Signature).second) << call->m_Signature << " is listed twice";
    // Misses are gathered instead of asserted one by one, so that a single failure message names
    // them all.
    if (!ResolveInternalCall(call->m_Signature)) missing.push_back(call->m_Signature);
  }
  std::string list;
  for (const std::string& signature : missing) list += "\n  " + signature;
  EXPECT_TRUE(missing.empty()) << missing.size() << " declared internal calls are not registered:" << list;
}

TEST(DeclaredInternalCalls, StartUpResolutionFillsEverySlotWithTheRegisteredFunction) {
  RegisterAllInternalCalls();
  ResolveDeclaredInternalCalls();
  for (const DeclaredInternalCallList* list = GetDeclaredInternalCallLists(); list; list = list->m_Next)
    for (int i = 0; i < list->m_Count; ++i) {
      const DeclaredInternalCall& call = list->m_Calls[i];
      // Entries with no registered function are passed over here; this case compares slots only
      // where there is a function to compare with.
      if (const void* f = ResolveInternalCall(call.m_Signature)) {
        EXPECT_EQ(call.m_Slot->Peek(), f) << call.m_Signature;
      }
    }
}

TEST(DeclaredInternalCalls, AnUnregisteredDeclaredCallIsLoggedAndLeavesItsSlotEmpty) {
  RegisterAllInternalCalls();
  // The number of calls already unresolved is the baseline, so the case holds whatever that number
  // is.
  const int before = ResolveDeclaredInternalCalls();
  // Declared outside the inner block because the call array points at it and it must outlive the
  // list.
  InternalCallSlot<int (*)()> slot;
  const DeclaredInternalCall calls[] = {{"Tests.Nowhere::get_nothing()", &slot}};
  {
    // Constructing the list is enough to join it to the chain: the next resolution counts one more
    // unresolved call, and the count drops back after the block.
    DeclaredInternalCallList list{"tests/Nowhere.managed", calls};
    LogCapture log;
    EXPECT_EQ(ResolveDeclaredInternalCalls(), before + 1);
    EXPECT_EQ(
        log.Count("Internal call Tests.Nowhere::get_nothing() declared in tests/Nowhere.managed is not registered"),
        1u);
    EXPECT_EQ(slot.Peek(), nullptr);
  }
  EXPECT_EQ(ResolveDeclaredInternalCalls(), before);  // the list is gone with its scope
}

}  // namespace
