// The class world of the files test program, set up once before its first case.
//
// A class's type record is built by the first set-up of the class registry in a process and
// keeps the factory it found then, as in the engine, where every class implementation is added
// before the records are built. The suites here add different implementations (the loading
// classes, the serialized-file stand-ins), so the program adds all of them up front; each
// fixture's own set-up then finds the records it expects whatever ran before it.

#include <gtest/gtest.h>

#include "Runtime/Files/PreloadData.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "tests/Runtime/Files/Serialized/SerializedTestSupport.h"

namespace {

class FilesClassesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterLoadingClasses();
    InitializeClassesForSerializedTests();
    CleanupAllClasses();  // the records stay; fixtures register their callbacks afresh
  }
};

[[maybe_unused]] ::testing::Environment* const g_FilesClasses =
    ::testing::AddGlobalTestEnvironment(new FilesClassesEnvironment);

}  // namespace
