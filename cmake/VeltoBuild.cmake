# Shared build settings: huge pages for the compilers, ccache, linker, precompiled headers,
# warnings, sanitizers and the per-folder library helper.

find_program(VELTO_ENV env)

# The compilers and linkers run with their memory in transparent huge pages where the kernel
# gives them on request: cmake/VeltoHugePages.c, preloaded into them, advises GCC's own heap (2 MiB
# mappings) into huge pages, and glibc's allocator does the same for the C heap. A unit's compile
# touches about a gigabyte; it then faults a quarter as often and takes about 7% less CPU. The
# programs the build makes never run with it. Where the kernel offers no huge pages on request
# the advice fails and changes nothing.
option(VELTO_BUILD_HUGE_PAGES "Run the compilers and linkers with their memory in transparent huge pages" ON)
set(velto_tool_environment "")
set(velto_huge_pages ${CMAKE_BINARY_DIR}/velto-build/libvelto_huge_pages.so)
# The loader splits LD_PRELOAD at spaces and colons: a build folder with one goes without.
if(VELTO_BUILD_HUGE_PAGES AND VELTO_ENV AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_C_COMPILER_ID STREQUAL "GNU"
   AND NOT velto_huge_pages MATCHES "[ :]")
  set(velto_huge_pages_source ${PROJECT_SOURCE_DIR}/cmake/VeltoHugePages.c)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${velto_huge_pages_source})
  if(NOT EXISTS ${velto_huge_pages} OR ${velto_huge_pages_source} IS_NEWER_THAN ${velto_huge_pages})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/velto-build)
    execute_process(COMMAND ${CMAKE_C_COMPILER} -O2 -shared -fPIC -o ${velto_huge_pages} ${velto_huge_pages_source}
                    RESULT_VARIABLE velto_huge_pages_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT velto_huge_pages_result EQUAL 0)
      file(REMOVE ${velto_huge_pages})
    endif()
  endif()
  if(EXISTS ${velto_huge_pages})
    set(velto_tool_environment LD_PRELOAD=${velto_huge_pages} GLIBC_TUNABLES=glibc.malloc.hugetlb=1)
  endif()
endif()
if(velto_tool_environment AND NOT CMAKE_CXX_LINKER_LAUNCHER)
  set(CMAKE_C_LINKER_LAUNCHER ${VELTO_ENV} ${velto_tool_environment})
  set(CMAKE_CXX_LINKER_LAUNCHER ${VELTO_ENV} ${velto_tool_environment})
endif()

# ccache with its settings carried by the build, not by a machine-wide file: paths below the
# source folder are hashed relative to it and the working folder is left out of the hash even
# with debug information (so clones and worktrees in other folders share entries), and the
# precompiled headers made during the build are accepted.
option(VELTO_USE_CCACHE "Compile through ccache when it is installed" ON)
find_program(VELTO_CCACHE ccache)
if(NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(velto_launcher "")
  if(VELTO_USE_CCACHE AND VELTO_CCACHE AND VELTO_ENV)
    set(velto_launcher ${VELTO_ENV} ${velto_tool_environment} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${VELTO_CCACHE})
  elseif(velto_tool_environment)
    set(velto_launcher ${VELTO_ENV} ${velto_tool_environment})
  endif()
  if(velto_launcher)
    set(CMAKE_C_COMPILER_LAUNCHER ${velto_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${velto_launcher})
  endif()
endif()

# Debug information of the optimised build: line tables (-g1) by default, which is what
# backtraces, profilers and the sanitizers' reports read; full variable and type information
# (-g) adds a third to an optimised compile. Sanitizer builds keep -g.
set(VELTO_DEBUG_INFO "lines" CACHE STRING "RelWithDebInfo debug information: 'lines' (-g1) or 'full' (-g)")
set_property(CACHE VELTO_DEBUG_INFO PROPERTY STRINGS lines full)
if(NOT VELTO_DEBUG_INFO MATCHES "^(lines|full)$")
  message(FATAL_ERROR "VELTO_DEBUG_INFO must be 'lines' or 'full'")
endif()
if(VELTO_DEBUG_INFO STREQUAL "lines" AND VELTO_SANITIZE STREQUAL "")
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
           "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# The optimised build (RelWithDebInfo: what the tests, scripts/run.sh and CI build) compiles at -O1:
# a third less compile than -O2 (the optimiser's inlining and its passes over the inlined code were
# two thirds of a unit's compile; the engine's units took 540 s of CPU at -O2, 410 s at -O1), while
# the player runs of the tests, whose frames are mostly the software OpenGL driver's, took about 2%
# longer. The benchmarks measure scripts/bench.sh's Release build (-O3), which this leaves as it is;
# -DVELTO_OPTIMISE_LIGHTLY=OFF keeps -O2. Sanitizer builds keep their own flags.
option(VELTO_OPTIMISE_LIGHTLY "Compile the optimised (RelWithDebInfo) build at -O1 rather than -O2" ON)
if(VELTO_OPTIMISE_LIGHTLY AND VELTO_SANITIZE STREQUAL "")
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-O2( |$)" "\\1-O1\\2" CMAKE_${lang}_FLAGS_RELWITHDEBINFO
           "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# GCC collects its own garbage whenever its heap has grown by a share of a minimum size set from
# the machine's memory; a unit's compile here peaks near a gigabyte, so with a minimum of 1 GiB the
# collector rarely runs: a twelfth less compile time for a fifth more memory per compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(--param=ggc-min-expand=100 --param=ggc-min-heapsize=1048576)
endif()

# lld links the test programs several times faster than the default linker.
option(VELTO_USE_LLD "Link with lld when it is installed" ON)
find_program(VELTO_LLD ld.lld)
if(VELTO_USE_LLD AND VELTO_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Precompiled headers: what nearly every source includes, parsed once. Under GCC the targets
# share one per flag set (velto_core's for the engine, tools and benchmarks, the test entry's
# for the test programs); other compilers check flags more strictly, so each target makes its
# own there. Parsing these headers was about half of an engine source's compile.
option(VELTO_PCH "Precompile the headers most sources include" ON)
set(VELTO_PCH_HEADERS
  <algorithm> <array> <atomic> <bit> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <limits> <map> <memory> <mutex> <set> <string> <string_view> <tuple>
  <unordered_map> <utility> <vector>
  <Runtime/Core/Memory/MemoryManager.h> <Runtime/Core/Containers/dynamic_array.h>
  <Runtime/Core/Strings/CoreString.h> <Runtime/Core/Logging/Log.h>)
# What most sources above the object model include besides (game objects, components and the
# serialization transfers, in about two units of five): precompiled by velto_objects for the
# targets that link it and in the test programs' header. A unit that includes them compiles 6 to
# 14% faster; one that does not loads a header a twentieth larger (within its compile's noise).
set(VELTO_OBJECTS_PCH_HEADERS
  <Runtime/Objects/GameObject.h> <Runtime/Objects/Transform.h> <Runtime/Objects/Behaviour.h>
  <Runtime/Objects/GameManager.h> <Runtime/Serialization/Transfers.h>)

# velto_precompile(<target> <owner> <headers...>): the owner precompiles the headers for its C++
# sources; another target reuses the owner's (GCC) or precompiles the same headers itself.
function(velto_precompile target owner)
  if(NOT VELTO_PCH)
    return()
  endif()
  # GCC 12 reports libstdc++ code taken from a precompiled header as if it were the source's
  # own, and with it its known false out-of-bounds copies in std::string concatenation
  # (-Warray-bounds, -Wstringop-*), which sources that include the same headers never see.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow
                           -Wno-stringop-overread -Wno-restrict)
  endif()
  if(NOT target STREQUAL owner AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Deferred to the end of the configure step: the owner may be defined after the target.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
                   CALL target_precompile_headers [[${target}]] REUSE_FROM [[${owner}]])")
    return()
  endif()
  set(headers "")
  foreach(header ${ARGN})
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# velto_precompile_engine_targets(): every C++ library and program outside tests/ that has no
# precompiled header of its own reuses velto_objects' when it links the object model, velto_core's
# otherwise. Called once at the end of the top-level configure, so that targets added later are
# covered without a line of their own.
function(velto_precompile_engine_targets)
  velto_precompile(velto_core velto_core ${VELTO_PCH_HEADERS})
  velto_precompile(velto_objects velto_objects ${VELTO_PCH_HEADERS} ${VELTO_OBJECTS_PCH_HEADERS})
  velto_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(folder ${target} SOURCE_DIR)
    string(FIND "${folder}/" "${PROJECT_SOURCE_DIR}/tests/" in_tests)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$"
       OR target MATCHES "^velto_(core|objects)$" OR in_tests EQUAL 0)
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(sources ${target} SOURCES)
    set(c_sources ${sources})
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    if(own OR reused OR NOT sources)
      continue()
    endif()
    # The header is made with velto_core's flags (-mcx16): targets below the core go without.
    velto_links(links ${target} velto_core)
    if(NOT links)
      continue()
    endif()
    # The shared header is C++ only: the C sources of a mixed target go without.
    if(c_sources)
      set_source_files_properties(${c_sources} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    velto_links(objects ${target} velto_objects)
    if(objects)
      velto_precompile(${target} velto_objects ${VELTO_PCH_HEADERS} ${VELTO_OBJECTS_PCH_HEADERS})
    else()
      velto_precompile(${target} velto_core ${VELTO_PCH_HEADERS})
    endif()
  endforeach()
endfunction()

# velto_links(<out> <target> <library>): whether the target links the library, directly or
# through its libraries.
function(velto_links out target library)
  set(key velto_links_${library}_${target})
  get_property(known GLOBAL PROPERTY ${key} SET)
  if(known)
    get_property(answer GLOBAL PROPERTY ${key})
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  set(answer OFF)
  if(target STREQUAL library)
    set(answer ON)
  else()
    set_property(GLOBAL PROPERTY ${key} OFF)
    get_target_property(libraries ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(linked ${libraries} ${interface})
      # $<LINK_LIBRARY:WHOLE_ARCHIVE,x> names x.
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" linked "${linked}")
      if(TARGET ${linked})
        velto_links(below ${linked} ${library})
        if(below)
          set(answer ON)
          break()
        endif()
      endif()
    endforeach()
  endif()
  set_property(GLOBAL PROPERTY ${key} ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

# velto_collect_targets(<out> <folder>): the targets defined in a folder and below it.
function(velto_collect_targets out folder)
  get_property(found DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subfolders})
    velto_collect_targets(below ${sub})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Jumbo builds (CMake's UNITY_BUILD, in group mode): the sources of each library and program
# are compiled a few to a unit, so the headers they share beyond the precompiled one, the
# templates they all instantiate (GoogleTest's in the tests, the standard library's and the
# managed builder's everywhere) and the precompiled header's load are paid once per unit rather
# than once per source. The sources of one target
# then share translation units: names at file scope, anonymous namespaces included, must differ
# between them, and a macro a source defines is undefined at its end.
option(VELTO_JUMBO "Compile each target's sources a few to a unit" ON)
# Code generation, not parsing, is most of a unit's compile; what larger units save is the
# templates their sources share (GoogleTest's, the standard library's, the managed builder's),
# instantiated and compiled once: 32 to a unit cost a sixth less than 16 (engine) and 8 (tests),
# at about a gigabyte per compiler.
set(VELTO_JUMBO_BATCH_SIZE 32 CACHE STRING "Sources per unit of a jumbo build")
set(VELTO_JUMBO_TEST_BATCH_SIZE 32 CACHE STRING "Sources per unit of a jumbo-built test program")

# velto_jumbo_sources(<target>): compiles the target's sources as jumbo units when VELTO_JUMBO,
# in their listed order, the target's VELTO_JUMBO_BATCH_SIZE property (or the cache variable) to
# a unit. Sources with flags of their own (or
# without the precompiled header) stay alone. Sources whose file-scope names clash are kept in
# different units by naming them in one set with velto_jumbo_apart.
function(velto_jumbo_sources target)
  if(NOT VELTO_JUMBO)
    return()
  endif()
  get_target_property(batch_size ${target} VELTO_JUMBO_BATCH_SIZE)
  if(NOT batch_size)
    set(batch_size ${VELTO_JUMBO_BATCH_SIZE})
  endif()
  get_target_property(listed ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(sources "")
  foreach(source ${listed})
    if(NOT source MATCHES "^\\$<" AND NOT IS_ABSOLUTE "${source}")
      set(source "${folder}/${source}")
    endif()
    list(APPEND sources "${source}")
  endforeach()
  set(grouped 0)
  foreach(language c cxx)
    if(language STREQUAL "c")
      set(pattern "\\.c$")
    else()
      set(pattern "\\.(cpp|cc|cxx)$")
    endif()
    # Batches fill in order; a source that would share one with a member of its set goes to the
    # first later batch with room and none.
    set(batch_count 0)
    set(first_open 0)
    foreach(source ${sources})
      if(NOT source MATCHES "${pattern}")
        continue()
      endif()
      set(alone OFF)
      foreach(property SKIP_UNITY_BUILD_INCLUSION SKIP_PRECOMPILE_HEADERS COMPILE_OPTIONS COMPILE_DEFINITIONS
                       COMPILE_FLAGS INCLUDE_DIRECTORIES)
        get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set(alone ON)
          break()
        endif()
      endforeach()
      if(alone)
        continue()
      endif()
      get_source_file_property(sets ${source} TARGET_DIRECTORY ${target} VELTO_JUMBO_APART)
      if(NOT sets)
        set(sets "")
      endif()
      set(batch ${first_open})
      while(TRUE)
        if(batch EQUAL batch_count)
          math(EXPR batch_count "${batch_count} + 1")
          set(size_${batch} 0)
          set(sets_${batch} "")
        endif()
        set(clash OFF)
        foreach(set_name ${sets})
          if(set_name IN_LIST sets_${batch})
            set(clash ON)
          endif()
        endforeach()
        if(NOT clash AND size_${batch} LESS batch_size)
          break()
        endif()
        math(EXPR batch "${batch} + 1")
      endwhile()
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${batch})
      math(EXPR size_${batch} "${size_${batch}} + 1")
      math(EXPR grouped "${grouped} + 1")
      list(APPEND sets_${batch} ${sets})
      while(first_open LESS batch_count AND NOT size_${first_open} LESS batch_size)
        math(EXPR first_open "${first_open} + 1")
      endwhile()
    endforeach()
  endforeach()
  # A target of one source gains nothing.
  if(grouped LESS 2)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # A source included into a unit is no longer the main file, so GCC takes a type in its
  # anonymous namespace (a test fixture, a file-local helper) for one a header shares between
  # translation units; it is not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endfunction()

# velto_jumbo_apart(<set> <sources...>): the sources (of the current folder) never share a unit;
# the set is named after what they would clash on. A source may be in several sets.
# velto_jumbo_alone(sources...): each source compiles in a unit of its own (its file-local
# names would clash with another's, or it sees two types of one name).
function(velto_jumbo_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

function(velto_jumbo_apart set_name)
  set_property(SOURCE ${ARGN} APPEND PROPERTY VELTO_JUMBO_APART ${set_name})
endfunction()

# velto_jumbo_targets(): every library and program of the tree that is not a jumbo build yet
# becomes one. Called once at the end of the top-level configure, so that targets added later
# are covered without a line of their own.
function(velto_jumbo_targets)
  velto_collect_targets(targets ${PROJECT_SOURCE_DIR})
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$" OR imported)
      continue()
    endif()
    get_target_property(jumbo ${target} UNITY_BUILD)
    if(NOT jumbo)
      velto_jumbo_sources(${target})
    endif()
  endforeach()
endfunction()

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

add_library(velto_warnings INTERFACE)
target_compile_options(velto_warnings INTERFACE
  -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor> -Wcast-align
  -Wno-missing-field-initializers)

if(VELTO_SANITIZE STREQUAL "address")
  # The null check included: a null dereference anywhere, managed code too, is reported where it
  # happens (a managed body must raise the null-reference exception itself where it is due).
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(VELTO_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT VELTO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELTO_SANITIZE must be empty, 'address' or 'thread'")
endif()

# Fuzzing has a configuration of its own, built with clang (libFuzzer is clang's):
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVELTO_FUZZ=ON
#   cmake --build build-fuzz --target <name>_fuzzer
# Each test folder adds its *_fuzzer programs only under VELTO_FUZZ, built with
# -fsanitize=fuzzer,address,undefined; a library whose code they fuzz compiles with
# -fsanitize=fuzzer-no-link,address,undefined where its folder says so, so that libFuzzer sees
# coverage and the sanitizers check inside it (libraries linked by programs fuzzed without the
# address checks get coverage only). The scene fuzzer runs an ordinary build's player and data
# builder (-DVELTO_FUZZ_PLAYER=build/Classes/velto
# -DVELTO_FUZZ_MAKE_PLAYER_DATA=build/tools/PlayerData/velto_make_player_data): this
# configuration's player links instrumented libraries without libFuzzer's runtime. A run needs
# LSAN_OPTIONS=suppressions=tests/lsan.supp (fontconfig and libcrypto keep state for the
# process); UBSAN_OPTIONS=halt_on_error=1 makes undefined behaviour a finding, not a log line.
# On its kept corpus folder with -runs=0 a fuzzer replays the corpus once (as the suites' replay
# cases do in the ordinary build); without it, it fuzzes and adds what reaches new code, e.g.
#   build-fuzz/tests/Game/Toolkits/Widgets/velto_textmarkup_fuzzer -max_total_time=60
#       tests/Game/Toolkits/Widgets/Fuzz/markup_corpus
# The folders' make_seeds.py scripts write the seeds.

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
# The generators, the tests' harnesses and their peers run on the system's interpreter, the one
# scripts/install-deps.sh installs python3-websockets and python3-pil into, rather than whichever
# python3 comes first on the PATH (a version manager's shim there is another interpreter without
# them, and its start alone took ten times as long). -DPython3_EXECUTABLE=... chooses another.
if(EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter of the build and the tests")
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(VELTO_MANAGED_GENERATOR ${PROJECT_SOURCE_DIR}/tools/generate_managed_classes.py)
# What the generator imports: its line wrapping and the line length it reads from .clang-format.
set(VELTO_MANAGED_GENERATOR_MODULES ${PROJECT_SOURCE_DIR}/tools/line_wrap.py ${PROJECT_SOURCE_DIR}/.clang-format)
set(VELTO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
# Every description, so that a change to an imported one regenerates its importers (and no
# library describes a managed name another one does).
file(GLOB_RECURSE VELTO_ALL_DESCRIPTIONS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/Platform/*.managed
     ${PROJECT_SOURCE_DIR}/Runtime/*.managed ${PROJECT_SOURCE_DIR}/Managed/*.managed
     ${PROJECT_SOURCE_DIR}/Game/*.managed ${PROJECT_SOURCE_DIR}/tests/*.managed ${PROJECT_SOURCE_DIR}/bench/*.managed
     ${PROJECT_SOURCE_DIR}/tools/*.managed)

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
  set(without_halves "")
  foreach(description ${descriptions})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${description})
    string(REGEX REPLACE "\\.managed$" ".h" header ${relative})
    # The registrations, then those of the generic definitions and instances in two sources of
    # about equal weight (empty without generics).
    set(units ${relative}.cpp ${relative}.generic1.cpp ${relative}.generic2.cpp)
    list(TRANSFORM units PREPEND ${VELTO_GENERATED_DIR}/)
    list(APPEND outputs ${VELTO_GENERATED_DIR}/${header} ${units})
    # A description without generic declarations or instance lines leaves both halves empty:
    # they are not compiled (loading the precompiled header would be all their compile). The
    # generator refuses a description this pattern misses, so no registration is lost.
    file(STRINGS ${description} generic_lines
         REGEX "^[ \t]*(instance[ \t]|([a-z]+[ \t]+)*(class|struct|interface|delegate)[ \t]+[^=:(]*<)")
    if(generic_lines)
      list(APPEND sources ${units})
    else()
      list(APPEND sources ${VELTO_GENERATED_DIR}/${relative}.cpp)
      list(APPEND without_halves --without-generic-halves ${description})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${VELTO_MANAGED_GENERATOR} --root ${PROJECT_SOURCE_DIR} --out ${VELTO_GENERATED_DIR}
            ${without_halves} ${descriptions} --others ${VELTO_ALL_DESCRIPTIONS}
    DEPENDS ${VELTO_MANAGED_GENERATOR} ${VELTO_MANAGED_GENERATOR_MODULES} ${VELTO_ALL_DESCRIPTIONS}
    COMMENT "Generating the managed classes of ${target}"
    VERBATIM)
  # The registration sources join the target's jumbo units (their file-local names carry the
  # description's path; the registration macros name their objects by __COUNTER__). In units of
  # their own they cost more, not less: the builder's and thunks' templates the bodies also
  # instantiate were then compiled twice (the managed UI's units took 85 s of CPU so, 74 s mixed).
  target_sources(${target} PRIVATE ${sources})
  target_include_directories(${target} PUBLIC ${VELTO_GENERATED_DIR})
  # A null dereference in managed code faults, and the runtime raises the fault as the managed
  # null-reference exception from the faulting instruction (Platform/ManagedRuntime/NullReferenceTrap.h):
  # every instruction that may fault must be able to unwind.
  target_compile_options(${target} PRIVATE -fnon-call-exceptions)
endfunction()
