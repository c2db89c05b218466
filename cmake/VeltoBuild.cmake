# Shared build settings: ccache, warnings, sanitizers and the per-folder library helper.

find_program(VELTO_CCACHE ccache)
if(VELTO_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VELTO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VELTO_CCACHE})
endif()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

add_library(velto_warnings INTERFACE)
target_compile_options(velto_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
  -Wno-missing-field-initializers)

if(VELTO_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VELTO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELTO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELTO_SANITIZE must be empty, 'address' or 'thread'")
endif()

# velto_add_library(<target> [DEPS ...]): one static library from every source below
# the current folder. The include root is the repository, so headers are included
# as "Runtime/Core/Memory/MemoryManager.h".
function(velto_add_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE velto_warnings ${ARG_PRIVATE_DEPS})
endfunction()

# Managed classes are written as descriptions (".managed" files beside their bodies);
# tools/generate_managed_classes.py turns a target's descriptions into headers and
# registration sources under ${VELTO_GENERATED_DIR}, which the target and its dependents include.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELTO_MANAGED_GENERATOR ${PROJECT_SOURCE_DIR}/tools/generate_managed_classes.py)
set(VELTO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
# Every description, so that a change to an imported one regenerates its importers.
file(GLOB_RECURSE VELTO_ALL_DESCRIPTIONS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Platform/*.managed
     ${PROJECT_SOURCE_DIR}/Runtime/*.managed ${PROJECT_SOURCE_DIR}/Managed/*.managed
     ${PROJECT_SOURCE_DIR}/Game/*.managed ${PROJECT_SOURCE_DIR}/tests/*.managed ${PROJECT_SOURCE_DIR}/bench/*.managed)

# velto_managed_descriptions(<target> [DESCRIPTIONS files...]): generates the target's
# managed classes (by default from every .managed file below the current folder) and
# compiles their registration sources into it.
function(velto_managed_descriptions target)
  cmake_parse_arguments(ARG "" "" "DESCRIPTIONS" ${ARGN})
  set(descriptions ${ARG_DESCRIPTIONS})
  if(NOT ARG_DESCRIPTIONS)
    file(GLOB_RECURSE descriptions CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.managed)
  endif()
  if(NOT descriptions)
    return()
  endif()
  set(outputs "")
  set(sources "")
  foreach(description ${descriptions})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${description})
    string(REGEX REPLACE "\\.managed$" ".h" header ${relative})
    list(APPEND outputs ${VELTO_GENERATED_DIR}/${header} ${VELTO_GENERATED_DIR}/${relative}.cpp)
    list(APPEND sources ${VELTO_GENERATED_DIR}/${relative}.cpp)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${VELTO_MANAGED_GENERATOR} --root ${PROJECT_SOURCE_DIR} --out ${VELTO_GENERATED_DIR}
            ${descriptions}
    DEPENDS ${VELTO_MANAGED_GENERATOR} ${VELTO_ALL_DESCRIPTIONS}
    COMMENT "Generating the managed classes of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} PUBLIC ${VELTO_GENERATED_DIR})
endfunction()
