// Every internal call that a description under Managed/Engine declares resolves in the one
// registry: the signatures are read from the generated wrappers, which name each one once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/ManagedRuntime/RuntimeApi.h"

namespace {

std::set<std::string> DeclaredInternalCallSignatures() {
  std::set<std::string> signatures;
  const std::string slotCall = "s_Call.Get(\"";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VELTO_TEST_ENGINE_GENERATED_DIR)) {
    const std::string path = entry.path().string();
    if (!entry.is_regular_file() || !path.ends_with(".managed.cpp")) continue;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string source = text.str();
    for (size_t at = source.find(slotCall); at != std::string::npos; at = source.find(slotCall, at)) {
      at += slotCall.size();
      signatures.insert(source.substr(at, source.find('"', at) - at));
    }
  }
  return signatures;
}

TEST(DeclaredInternalCalls, EveryDeclaredCallOfTheEngineDescriptionsResolves) {
  const std::set<std::string> signatures = DeclaredInternalCallSignatures();
  ASSERT_GT(signatures.size(), 100u) << "the generated wrappers were not found";
  std::vector<std::string> missing;
  for (const std::string& signature : signatures)
    if (!ResolveInternalCall(signature.c_str())) missing.push_back(signature);
  std::string list;
  for (const std::string& signature : missing) list += "\n  " + signature;
  EXPECT_TRUE(missing.empty()) << missing.size() << " declared internal calls are not registered:" << list;
}

}  // namespace
