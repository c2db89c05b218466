#include <gtest/gtest.h>

#include "Runtime/Files/FileSystem.h"

TEST(FileSystemFront, Placeholder) { SUCCEED(); }
