# Helpers that declare the suite's libraries, programs, tests, fuzzers and benchmarks.
#
#   suite_library(uikit SOURCES a.cpp b.cpp LINKS basekit [PRIVATE_LINKS z] [INCLUDES dir])
#       A shared library named exactly as the deliverable (lib<name>.so in bin/), with its
#       folder's include/ (or the folder itself) as the public include directory.
#   suite_program(albumshelf SOURCES main.cpp LINKS ...)
#   suite_test(uikit_test SOURCES t.cpp LINKS uikit)   GoogleTest; one CTest test per executable
#       (or per shard of one: cmake/TestRuns.cmake)
#   suite_fuzzer(ini_parser SOURCES f.cpp LINKS platform)
#       libFuzzer target in the fuzz flavour; in the test flavour a corpus-replay test, and
#       (where clang++ is installed) a clang syntax check of its sources.
#   suite_bench(zoom_bench SOURCES b.cpp LINKS pixgeometry)
#
# What `./build.sh install` copies (`cmake --install`) is what a person runs: every
# suite_library() and suite_program() (in the same folder of the layout as in bin/, plug-ins in
# PLUG), the layer's own libraries (suite_install()) and the data folders
# (suite_install_data()). Tests, benchmarks, fuzz targets, the tests' fake libraries (plain
# add_library()) and programs declared TEST_ONLY (run by tests) or BUILD_TOOL (run by the build
# to make data) are not installed. The list goes to <build>/install_list.txt.

set(SUITE_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${SUITE_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${SUITE_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH "$ORIGIN")
set(CMAKE_INSTALL_RPATH "$ORIGIN")
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

find_package(Threads REQUIRED)
# A test case that runs longer than this fails alone, with its name, instead of stalling the
# run (the test main's watchdog ends its process); a whole test run (an executable or a shard
# of one) has SUITE_TEST_RUN_TIMEOUT unless cmake/TestRuns.cmake gives it more: room for a
# machine that others share.
set(SUITE_TEST_TIMEOUT 300)
set(SUITE_TEST_RUN_TIMEOUT 600)
include(TestRuns)
if(SUITE_FUZZ)
  add_custom_target(fuzzers)
endif()
if(SANITIZE MATCHES "thread")
  add_custom_target(tsan_tests)
endif()

# Flags every target of the suite gets: UTF-8 sources, Shift-JIS string literals at run
# time, strict floating point, warnings on.
add_library(suite_flags INTERFACE)
target_compile_options(suite_flags INTERFACE
  -ffp-contract=off -fno-strict-aliasing
  -Wall -Wextra -Wno-unused-parameter -Wno-multichar)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(suite_flags INTERFACE -Wno-missing-field-initializers)
  target_compile_options(suite_flags INTERFACE -finput-charset=UTF-8 -fexec-charset=CP932)
else()
  # clang (the fuzz flavour) only knows UTF-8 as execution charset: its literals stay UTF-8.
  target_compile_options(suite_flags INTERFACE -finput-charset=UTF-8)
endif()
target_link_libraries(suite_flags INTERFACE Threads::Threads ${CMAKE_DL_LIBS})

# The linker gcc uses (-fuse-ld=): the test preset links with lld, a third to half of the CPU
# time of GNU ld for the same libraries and executables.
set(SUITE_LINKER "" CACHE STRING "Linker for -fuse-ld= (lld, mold, ...); empty: the default")
if(SUITE_LINKER)
  target_link_options(suite_flags INTERFACE -fuse-ld=${SUITE_LINKER})
endif()

# The project's word for "this build runs under a sanitizer", given with the sanitizer flags:
# SUITE_ASAN when AddressSanitizer is in. Code asks SUITE_ASAN, never a compiler's own test
# (GCC defines __SANITIZE_ADDRESS__, clang answers __has_feature(address_sanitizer)), so that
# every compiler takes the same path by construction.
function(suite_sanitizer_definitions out sanitizers)
  set(defs)
  if(sanitizers MATCHES "address")
    list(APPEND defs SUITE_ASAN)
  endif()
  set(${out} ${defs} PARENT_SCOPE)
endfunction()

# The sanitizers of the libFuzzer flavour (besides -fsanitize=fuzzer).
set(SUITE_FUZZ_SANITIZE address,undefined)

if(SANITIZE)
  # Test sources (targets with SUITE_TEST_CODE set: the test executables and their main) are
  # compiled without the address and undefined-behaviour instrumentation, which doubles their
  # compile time and checks only the tests' own code: the code under test lives in the
  # libraries, which keep it, and the test executables link the runtime. SUITE_ASAN tells the
  # test sources that the runtime is there.
  # Under the thread sanitizer every access must be seen, so everything stays instrumented.
  if(SANITIZE MATCHES "thread")
    set(_suite_instrument 1)
  else()
    set(_suite_instrument "$<NOT:$<BOOL:$<TARGET_PROPERTY:SUITE_TEST_CODE>>>")
  endif()
  target_compile_options(suite_flags INTERFACE
    "$<${_suite_instrument}:-fsanitize=${SANITIZE};-fno-sanitize-recover=all>"
    -fno-omit-frame-pointer)
  target_link_options(suite_flags INTERFACE -fsanitize=${SANITIZE})
  suite_sanitizer_definitions(_suite_defs "${SANITIZE}")
  target_compile_definitions(suite_flags INTERFACE ${_suite_defs})
  if(SANITIZE MATCHES "address")
    # The tests and the programs they start: GCC 12's runtime takes a dynamic TLS block of a
    # library loaded by name for an old glibc's when it happens to start at a certain page
    # offset, and the leak check at exit then dies reading it ("Tracer caught signal 11", exit
    # status 1, no leak); without the interception the check reads the blocks as memory.
    set(SUITE_SANITIZER_ENV ASAN_OPTIONS=intercept_tls_get_addr=0)
  elseif(SANITIZE MATCHES "thread")
    # The loader's own lock is invisible to the sanitizer (see the file). The same misreading
    # of a dynamic TLS block as above: a thread's first use of a library's thread-local
    # variable (libjpeg's, on a reader thread) made the runtime clear the shadow of a range
    # of hundreds of terabytes and die ("ThreadSanitizer failed to allocate", errno 12); the
    # block comes from the sanitizer's malloc, whose shadow is fresh already.
    set(SUITE_SANITIZER_ENV
        "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/cmake/tsan.supp:intercept_tls_get_addr=0")
  endif()
endif()
if(SUITE_FUZZ)
  target_compile_options(suite_flags INTERFACE -fsanitize=fuzzer-no-link,${SUITE_FUZZ_SANITIZE}
    -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(suite_flags INTERFACE -fsanitize=${SUITE_FUZZ_SANITIZE})
  suite_sanitizer_definitions(_suite_defs "${SUITE_FUZZ_SANITIZE}")
  target_compile_definitions(suite_flags INTERFACE ${_suite_defs})
  # Pictures up to 64 MB: a few bytes can declare a legal picture of up to 1 GB (a GIF screen,
  # a BMP without its rows), which only makes a unit slow under the sanitizers.
  target_compile_definitions(suite_flags INTERFACE DIBALLOC_MAXBYTES=0x4000000)
endif()

# Precompiled headers (SUITE_PCH, GCC: the test and tsan presets). Nearly every source
# includes the platform's umbrella header and a handful of the standard library's, and parsing
# them was most of the work of a compiler run over a small source; a precompiled header is
# parsed once per flavour and loaded by every compiler run instead. A precompiled header is
# only valid for compiler runs with the flags it was made with (position-independent code of
# a library or of an executable, optimisation, sanitizers, the execution charset, the
# definitions the headers read), so there is one per kind of target, each owned by a target
# that compiles nothing else:
#   suite_pch_library   the libraries (-fPIC): suite_library(), the layer and its display
#                       backend
#   suite_pch_program   the programs and the fuzz targets' replay executables (-fPIE)
# and the test executables share the one of suite_test_main (platform/CMakeLists.txt), which
# is built at the tests' own optimisation level. The headers hold no definition that differs
# between the targets that share them (a library's <name>_EXPORTS, a test's fixture folders
# are read by no header here). A source still includes what it uses: the fuzz flavour (clang)
# compiles without them, and clang's syntax check of the fuzz targets in the test flavour
# sees only the sources' own includes.
option(SUITE_PCH "Precompiled headers for the libraries and programs (GCC)" OFF)
set(SUITE_PCH_HEADERS
  <algorithm> <array> <atomic> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <deque>
  <functional> <map> <memory> <mutex> <new> <set> <string> <string_view> <unordered_map>
  <utility> <vector> <windows.h> <commctrl.h> <commdlg.h>)
if(SUITE_PCH AND NOT SUITE_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/suite_pch.cpp
       CONTENT "// Owner of a precompiled header: compiles nothing of its own.\n")
  foreach(kind library program)
    add_library(suite_pch_${kind} OBJECT ${CMAKE_BINARY_DIR}/suite_pch.cpp)
    target_link_libraries(suite_pch_${kind} PRIVATE suite_flags)
    target_include_directories(suite_pch_${kind} PRIVATE ${CMAKE_SOURCE_DIR}/platform/include)
    target_precompile_headers(suite_pch_${kind} PRIVATE ${SUITE_PCH_HEADERS})
  endforeach()
  # Executables are position-independent executables, the compiler's default.
  set_target_properties(suite_pch_program PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endif()

# Compiles a library or program of the suite over the precompiled header of its kind. Sources
# that include next to nothing (the resource tables, generated data) compile without it:
# loading it costs them more than their own includes.
function(suite_precompiled_headers target)
  if(NOT TARGET suite_pch_library)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM suite_pch_program)
  else()
    target_precompile_headers(${target} REUSE_FROM suite_pch_library)
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(src IN LISTS sources)
    foreach(pattern IN LISTS SUITE_UNITY_ALONE_PATTERNS)
      if(src MATCHES "${pattern}")
        get_filename_component(path ${src} ABSOLUTE BASE_DIR ${source_dir})
        set_source_files_properties(${path} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Adds every sub-folder that has a CMakeLists.txt, in name order.
macro(suite_add_subfolders)
  file(GLOB _suite_children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _suite_children)
  foreach(_child IN LISTS _suite_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endmacro()

function(_suite_common target)
  cmake_parse_arguments(A "TEST_ONLY;BUILD_TOOL" "" "SOURCES;LINKS;PRIVATE_LINKS;INCLUDES" ${ARGN})
  target_sources(${target} PRIVATE ${A_SOURCES})
  target_link_libraries(${target} PRIVATE suite_flags ${A_PRIVATE_LINKS})
  if(A_LINKS)
    target_link_libraries(${target} PUBLIC ${A_LINKS})
  endif()
  if(A_INCLUDES)
    target_include_directories(${target} PUBLIC ${A_INCLUDES})
  endif()
endfunction()

# Installs targets into the folder of the layout they are built in (relative to bin/). The
# rule is made when the whole tree has been read, so that output folders set after the
# declaration count.
function(suite_install)
  foreach(target IN LISTS ARGN)
    # (A deferred call's arguments are read when it runs: the name goes in as text.)
    cmake_language(EVAL CODE
      "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _suite_install_target ${target})")
  endforeach()
endfunction()
function(_suite_install_target target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  else()
    get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
  endif()
  set(dest .)
  if(dir)
    file(RELATIVE_PATH dest ${SUITE_BIN_DIR} ${dir})
    if(dest STREQUAL "")
      set(dest .)
    endif()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${dest} LIBRARY DESTINATION ${dest})
  set_property(GLOBAL APPEND PROPERTY SUITE_INSTALL_LIST "${dest}/$<TARGET_FILE_NAME:${target}>")
endfunction()

# Installs data folders of bin/ (made by the build) whole.
function(suite_install_data)
  get_property(done GLOBAL PROPERTY SUITE_INSTALL_DATA)
  foreach(folder IN LISTS ARGN)
    if(NOT folder IN_LIST done)
      install(DIRECTORY ${SUITE_BIN_DIR}/${folder} DESTINATION . USE_SOURCE_PERMISSIONS)
      set_property(GLOBAL APPEND PROPERTY SUITE_INSTALL_DATA ${folder})
      set_property(GLOBAL APPEND PROPERTY SUITE_INSTALL_LIST "${folder}/")
    endif()
  endforeach()
endfunction()

# Writes <build>/install_list.txt, one installed file or folder a line (after every rule).
function(_suite_write_install_list)
  get_property(list GLOBAL PROPERTY SUITE_INSTALL_LIST)
  list(JOIN list "\n" content)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/install_list.txt CONTENT "${content}\n")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL cmake_language DEFER DIRECTORY
               ${CMAKE_SOURCE_DIR} CALL _suite_write_install_list)

# Whether a suite_library() / suite_program() declaration is one a person runs.
function(_suite_installable out)
  cmake_parse_arguments(A "TEST_ONLY;BUILD_TOOL" "" "" ${ARGN})
  if(A_TEST_ONLY OR A_BUILD_TOOL OR SUITE_FUZZ)
    set(${out} FALSE PARENT_SCOPE)
  else()
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# One shared library of the suite. Upward calls of a link cycle stay undefined symbols,
# resolved when the process loads both libraries (never link with --no-undefined).
function(suite_library name)
  add_library(${name} SHARED)
  _suite_common(${name} ${ARGN})
  suite_precompiled_headers(${name})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  else()
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${name}
    C_VISIBILITY_PRESET default CXX_VISIBILITY_PRESET default)
  _suite_installable(installable ${ARGN})
  if(installable)
    suite_install(${name})
    set_property(GLOBAL APPEND PROPERTY SUITE_RUNTIME_TARGETS ${name})
  endif()
endfunction()

# A program; TEST_ONLY (started by tests) and BUILD_TOOL (run by the build) are not installed.
function(suite_program name)
  add_executable(${name})
  _suite_common(${name} ${ARGN})
  # A copy of a program elsewhere still finds the suite's libraries (the screen saver made from
  # the album program is such a copy, in the data folder's Windows folder): after the program's
  # own folder the loader looks in the binaries' folder of the build, or in the install folder
  # (the prefix the build was configured with: ./build.sh gives it ~/.local/lib/imagesuite).
  set_target_properties(${name} PROPERTIES
    BUILD_RPATH "$ORIGIN;${SUITE_BIN_DIR}"
    INSTALL_RPATH "$ORIGIN;${CMAKE_INSTALL_PREFIX}")
  suite_precompiled_headers(${name})
  _suite_installable(installable ${ARGN})
  if(installable)
    suite_install(${name})
    set_property(GLOBAL APPEND PROPERTY SUITE_RUNTIME_TARGETS ${name})
  endif()
endfunction()

# The sources of a program that its tests compile in as well, compiled once: an object library
# that the program and its tests link (their objects go into each), with the program's links and
# include folders. A program's sources name their helpers alike, so they compile one by one.
#   suite_program_code(albumshelf_code SOURCES panel.cpp ... LINKS thumbgrid ... INCLUDES ...)
function(suite_program_code name)
  add_library(${name} OBJECT)
  _suite_common(${name} ${ARGN})
  set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  suite_precompiled_headers(${name})
endfunction()

# The target `programs`: every program and library of the suite (programs load most libraries
# by name, so the link graph alone misses them) with the layer and the data the programs read,
# and nothing of the tests, benchmarks and fuzzers. Called once at the end of the top folder.
function(suite_programs_target)
  get_property(targets GLOBAL PROPERTY SUITE_RUNTIME_TARGETS)
  foreach(extra platform platformx11 foldergallery_data albumwindow_data)
    if(TARGET ${extra})
      list(APPEND targets ${extra})
    endif()
  endforeach()
  add_custom_target(programs)
  add_dependencies(programs ${targets})
endfunction()

# Test sources are large functions of assertion macros, whose optimisation costs most of their
# compile time and buys nothing: the code under test lives in the libraries, which keep the
# preset's optimisation (-Og, -O1 under ThreadSanitizer) and line tables. Test sources build at
# -O0 without debugging information (a failed assertion names its file and line itself; a
# sanitizer's report names the test's functions from the symbol table). A unity batch includes
# its test files, and GCC takes an included file for a header: it would warn of every fixture
# in an unnamed namespace that a test derives from (-Wsubobject-linkage), which holds only for
# real headers.
set(SUITE_TEST_COMPILE_OPTIONS -O0 -g0 -Wno-subobject-linkage)

# A GoogleTest executable; its main understands the child-process switch of
# platform/tests/support (tests that need a second process re-run themselves).
#
# Tests run without a display by the layer's own choice: the test main sets
# IMAGESUITE_DISPLAY=none (inherited by the programs they start), and DISPLAY is emptied so
# that no tool they run reaches the developer's display. suite_x11_test() declares tests that
# start display servers of their own (CTest label x11; display/xvfb.h chooses x11).
function(suite_test name)
  _suite_test(${name} "" ${ARGN})
endfunction()
function(suite_x11_test name)
  _suite_test(${name} x11 ${ARGN})
endfunction()

function(_suite_test name label)
  if(NOT SUITE_TESTS OR SUITE_FUZZ)
    return()
  endif()
  add_executable(${name})
  _suite_common(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE suite_test_main GTest::gtest GTest::gmock)
  target_precompile_headers(${name} REUSE_FROM suite_test_main)
  target_compile_options(${name} PRIVATE ${SUITE_TEST_COMPILE_OPTIONS})
  set_target_properties(${name} PROPERTIES SUITE_TEST_CODE ON)
  # In unity builds the test files share batches (each keeps its names in a namespace named
  # after the file); the sources of the library or program under test that a test compiles
  # in are built alone, as their own targets build them apart.
  get_target_property(sources ${name} SOURCES)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "(^|/)tests/")
      set_source_files_properties(${src} TARGET_DIRECTORY ${name}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  # Fixtures shared by the tests of several libraries (tests/support/).
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  _suite_add_test_runs(${name} "${label}")
endfunction()

# Registers the CTest tests of one test executable (see cmake/TestRuns.cmake): each run is one
# process over all its cases, or over a group or a shard of them; the cases listed as isolated
# run alone, each in a process of its own.
#
# Tests reach Debian's tools and Python (with the modules build.sh installs) first, whatever
# interpreter or wrapper a developer's PATH puts ahead of them. They never see the developer's
# display (DISPLAY is emptied), so the layer stays headless in them; x11 tests start display
# servers of their own (one Xvfb, and openbox where asked, per process).
function(_suite_add_test_runs name label)
  set(shards 1)
  if(DEFINED SUITE_TEST_SHARDS_${name})
    set(shards ${SUITE_TEST_SHARDS_${name}})
  endif()
  set(timeout ${SUITE_TEST_RUN_TIMEOUT})
  if(DEFINED SUITE_TEST_RUN_TIMEOUT_${name})
    set(timeout ${SUITE_TEST_RUN_TIMEOUT_${name}})
  endif()
  set(isolated ${SUITE_TEST_ISOLATED_${name}})

  # The tsan preset runs the executables of SUITE_TSAN_TESTS alone, under the label tsan.
  set(labels ${label})
  if(SANITIZE MATCHES "thread")
    if(NOT name IN_LIST SUITE_TSAN_TESTS)
      return()
    endif()
    add_dependencies(tsan_tests ${name})
    set(labels tsan)
  endif()

  set(env SUITE_TEST_CASE_TIMEOUT=${SUITE_TEST_TIMEOUT} ${SUITE_SANITIZER_ENV}
      GTEST_SHUFFLE=1 GTEST_RANDOM_SEED=${SUITE_TEST_SEED})
  set(props ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:/usr/bin")
  if(labels)
    list(APPEND props LABELS ${labels})
  endif()
  if(label)
    # Programs started by several such tests share the binaries' folder as their install
    # folder, and with it their ini files: SUITE_TEST_LOCK names that folder's lock.
    if(SUITE_TEST_LOCK)
      list(APPEND props RESOURCE_LOCK ${SUITE_TEST_LOCK})
    endif()
  else()
    list(APPEND env DISPLAY=)
  endif()

  # The runs: the groups of cases (each "<suffix>=<filter>"), or all cases; each run in shards.
  set(groups ${SUITE_TEST_GROUPS_${name}})
  if(NOT groups)
    set(groups "=")
  endif()
  list(JOIN isolated ":" excluded)
  math(EXPR last "${shards} - 1")
  foreach(group IN LISTS groups)
    string(FIND "${group}" "=" eq)
    string(SUBSTRING "${group}" 0 ${eq} suffix)
    math(EXPR eq "${eq} + 1")
    string(SUBSTRING "${group}" ${eq} -1 filter)
    # Isolated cases are left out of every group (GoogleTest: positive patterns, then after a
    # '-' the negative ones).
    if(excluded)
      if(filter MATCHES "-")
        set(filter "${filter}:${excluded}")
      else()
        set(filter "${filter}-${excluded}")
      endif()
    endif()
    set(args)
    if(filter)
      set(args "--gtest_filter=${filter}")
    endif()
    set(base ${name})
    if(suffix)
      set(base ${name}.${suffix})
    endif()
    foreach(i RANGE ${last})
      set(test ${base})
      set(shard_env)
      if(shards GREATER 1)
        math(EXPR n "${i} + 1")
        set(test ${base}.${n}of${shards})
        set(shard_env GTEST_TOTAL_SHARDS=${shards} GTEST_SHARD_INDEX=${i})
      endif()
      add_test(NAME ${test} COMMAND ${name} ${args} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
      set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout}
        ENVIRONMENT "${env};${shard_env}" ${props})
      if(SANITIZE MATCHES "thread" AND DEFINED SUITE_TSAN_COST_${name})
        set_tests_properties(${test} PROPERTIES COST ${SUITE_TSAN_COST_${name}})
      elseif(DEFINED SUITE_TEST_COST_${name})
        set_tests_properties(${test} PROPERTIES COST ${SUITE_TEST_COST_${name}})
      endif()
    endforeach()
  endforeach()
  foreach(case IN LISTS isolated)
    add_test(NAME ${name}.${case} COMMAND ${name} --gtest_filter=${case}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set_tests_properties(${name}.${case} PROPERTIES TIMEOUT ${SUITE_TEST_TIMEOUT}
      ENVIRONMENT "${env}" ${props})
  endforeach()
endfunction()

# A reader of outside bytes under libFuzzer. In the test flavour the target is one entry of a
# replay executable (suite_fuzz_replay()), and `<executable> <name> fuzz/corpus/<name>` runs it
# over its corpus as the test fuzz_replay.<name>.
function(suite_fuzzer name)
  cmake_parse_arguments(A "" "" "SOURCES;LINKS" ${ARGN})
  if(SUITE_FUZZ)
    add_executable(fuzz_${name} ${A_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE suite_flags ${A_LINKS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers fuzz_${name})
  elseif(SUITE_TESTS)
    set(sources)
    foreach(src IN LISTS A_SOURCES)
      get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      list(APPEND sources ${src})
    endforeach()
    set_property(GLOBAL APPEND PROPERTY SUITE_FUZZ_REPLAY_NAMES ${name})
    set_property(GLOBAL PROPERTY SUITE_FUZZ_REPLAY_SOURCES_${name} ${sources})
    set_property(GLOBAL PROPERTY SUITE_FUZZ_REPLAY_LINKS_${name} ${A_LINKS})
    # What the target's sources see: the include folders of its own libraries (the clang check).
    add_library(fuzz_${name} INTERFACE)
    target_link_libraries(fuzz_${name} INTERFACE ${A_LINKS})
  endif()
endfunction()

# The test flavour's replay executables of the suite_fuzzer() targets (called once, after the
# last of them, in the folder of their tests):
#   suite_fuzz_replay(EXECUTABLE fuzz_replay_base ONLY platform uikit ...
#                     EXECUTABLE fuzz_replay_video ANY mpegcodec ...
#                     EXECUTABLE fuzz_replay_suite)
# A target is replayed by the first executable whose ONLY list holds every library of its LINKS,
# or whose ANY list holds one of them, or that has no list. Each executable links only the
# libraries of its own targets: a replay is mostly the start and exit of its process (loading
# and relocating every library, LeakSanitizer's scan of every library's data at exit), which
# grow with the libraries loaded, so a target that needs a few of the suite's libraries is not
# made to load the video and image libraries that two others need. A target that none takes
# stops the configure.
# Compiling and linking an executable per target was a fifth of the test build's work, most of
# it the same per compiler run (the precompiled header, the templates every run instantiates);
# each executable's targets are compiled in batches of about SUITE_UNITY_TEST_BATCH (spread
# evenly over the nearest whole number of batches), each target's sources in a namespace of its
# own (their helpers share names) with its entry point renamed to SuiteFuzz_<name>, after the
# headers they include (so that those are read at file scope; their include guards keep the
# copies inside the namespace empty). The executable's last batch ends with the table of its
# entry points for fuzz/replay_main.cpp, which is compiled once for all of them.
# clang checks the syntax of the same batches (fuzz_replay_batch_<i>_clang, one run per batch,
# with the include folders of the batch's targets), which proves that the targets' sources still
# compile there.
function(suite_fuzz_replay)
  get_property(names GLOBAL PROPERTY SUITE_FUZZ_REPLAY_NAMES)
  if(NOT names OR SUITE_FUZZ OR NOT SUITE_TESTS)
    return()
  endif()
  list(SORT names)
  # The executables in order, and each one's rule (ALL: no list) and libraries.
  set(executables)
  set(state "")
  foreach(arg IN LISTS ARGN)
    if(arg STREQUAL "EXECUTABLE")
      set(state name)
    elseif(state STREQUAL "name")
      set(exe ${arg})
      list(APPEND executables ${exe})
      set(rule_${exe} ALL)
      set(libraries_${exe})
      set(targets_${exe})
      set(state "")
    elseif(arg STREQUAL "ONLY" OR arg STREQUAL "ANY")
      set(rule_${exe} ${arg})
    else()
      list(APPEND libraries_${exe} ${arg})
    endif()
  endforeach()
  set(all_sources)
  foreach(name IN LISTS names)
    get_property(links GLOBAL PROPERTY SUITE_FUZZ_REPLAY_LINKS_${name})
    set(chosen "")
    foreach(exe IN LISTS executables)
      set(fits TRUE)
      if(rule_${exe} STREQUAL "ONLY")
        foreach(lib IN LISTS links)
          if(NOT lib IN_LIST libraries_${exe})
            set(fits FALSE)
          endif()
        endforeach()
      elseif(rule_${exe} STREQUAL "ANY")
        set(fits FALSE)
        foreach(lib IN LISTS links)
          if(lib IN_LIST libraries_${exe})
            set(fits TRUE)
          endif()
        endforeach()
      endif()
      if(fits)
        set(chosen ${exe})
        break()
      endif()
    endforeach()
    if(NOT chosen)
      message(FATAL_ERROR "suite_fuzz_replay(): no replay executable takes the target ${name}")
    endif()
    list(APPEND targets_${chosen} ${name})
  endforeach()

  set(dir ${CMAKE_BINARY_DIR}/fuzz_replay)
  # The main, the same for every executable.
  add_library(fuzz_replay_main OBJECT ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(fuzz_replay_main PRIVATE suite_flags)
  set_target_properties(fuzz_replay_main PROPERTIES POSITION_INDEPENDENT_CODE OFF
    UNITY_BUILD OFF)
  if(TARGET suite_pch_program)
    target_precompile_headers(fuzz_replay_main REUSE_FROM suite_pch_program)
  endif()
  set(done 0)
  foreach(exe IN LISTS executables)
    set(exe_names ${targets_${exe}})
    if(NOT exe_names)
      continue()
    endif()
    list(LENGTH exe_names count)
    # The nearest whole number of batches of SUITE_UNITY_TEST_BATCH, at least one.
    set(per ${SUITE_UNITY_TEST_BATCH})
    math(EXPR batch_count "(2 * ${count} + ${per}) / (2 * ${per})")
    if(batch_count LESS 1)
      set(batch_count 1)
    endif()
    math(EXPR batch_size "(${count} + ${batch_count} - 1) / ${batch_count}")
    set(batches)
    set(batch_text "")
    set(in_batch 0)
    set(table_decls "")
    set(table_rows "")
    set(batch_targets)
    set(exe_links)
    set(index 0)
    foreach(name IN LISTS exe_names)
      get_property(sources GLOBAL PROPERTY SUITE_FUZZ_REPLAY_SOURCES_${name})
      get_property(links GLOBAL PROPERTY SUITE_FUZZ_REPLAY_LINKS_${name})
      list(APPEND exe_links ${links})
      list(APPEND all_sources ${sources})
      set(includes "")
      foreach(src IN LISTS sources)
        get_filename_component(src_dir ${src} DIRECTORY)
        file(STRINGS ${src} lines REGEX "^#include")
        foreach(line IN LISTS lines)
          # A header named from the source's own folder is named by its full path here.
          if(line MATCHES "^#include \"([^\"]+)\"")
            set(header ${src_dir}/${CMAKE_MATCH_1})
            if(EXISTS ${header})
              get_filename_component(header ${header} ABSOLUTE)
              set(line "#include \"${header}\"")
            endif()
          endif()
          string(APPEND includes "${line}\n")
        endforeach()
      endforeach()
      string(APPEND batch_text "${includes}#define LLVMFuzzerTestOneInput SuiteFuzz_${name}\n"
        "namespace suite_fuzz_${name} {\n")
      foreach(src IN LISTS sources)
        string(APPEND batch_text "#include \"${src}\"\n")
      endforeach()
      string(APPEND batch_text
        "}  // namespace suite_fuzz_${name}\n#undef LLVMFuzzerTestOneInput\n")
      string(APPEND table_decls
        "extern \"C\" int SuiteFuzz_${name}(const uint8_t* data, size_t size);\n")
      string(APPEND table_rows "    {\"${name}\", &SuiteFuzz_${name}},\n")
      list(APPEND batch_targets fuzz_${name})
      math(EXPR in_batch "${in_batch} + 1")
      math(EXPR index "${index} + 1")
      if(in_batch EQUAL batch_size OR index EQUAL count)
        if(index EQUAL count)
          string(APPEND batch_text "
// The entry point of every target of ${exe}.
#include \"${CMAKE_SOURCE_DIR}/fuzz/replay_targets.h\"

${table_decls}
const FuzzReplayTarget kFuzzReplayTargets[] = {
${table_rows}};
const size_t kFuzzReplayTargetCount = sizeof kFuzzReplayTargets / sizeof kFuzzReplayTargets[0];
")
        endif()
        set(batch ${dir}/batch_${done}.cpp)
        file(CONFIGURE OUTPUT ${batch} @ONLY
             CONTENT "// Generated by suite_fuzz_replay(): targets of ${exe}.\n${batch_text}")
        list(APPEND batches ${batch})
        add_library(fuzz_replay_batch_${done} INTERFACE)
        target_link_libraries(fuzz_replay_batch_${done} INTERFACE ${batch_targets})
        _suite_clang_check(fuzz_replay_batch_${done} ${batch})
        math(EXPR done "${done} + 1")
        set(batch_targets)
        set(batch_text "")
        set(in_batch 0)
      endif()
    endforeach()
    list(REMOVE_DUPLICATES exe_links)
    add_executable(${exe} ${batches} $<TARGET_OBJECTS:fuzz_replay_main>)
    target_link_libraries(${exe} PRIVATE suite_flags ${exe_links})
    set_target_properties(${exe} PROPERTIES UNITY_BUILD OFF)
    suite_precompiled_headers(${exe})
    foreach(name IN LISTS exe_names)
      add_test(NAME fuzz_replay.${name}
        COMMAND ${exe} ${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
      set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT ${SUITE_TEST_TIMEOUT}
        ENVIRONMENT "${SUITE_SANITIZER_ENV}" ENVIRONMENT_MODIFICATION DISPLAY=unset:)
    endforeach()
  endforeach()
  # The includes read above are those of the sources at configure time: an edit configures again.
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${all_sources})
endfunction()

# The libFuzzer flavour is built with clang; the test flavour proves that the fuzz targets'
# sources still compile there by checking their syntax with clang++ (no library is built twice):
# _suite_clang_check(target sources...) checks each source with the include folders of target.
find_program(SUITE_CLANGXX clang++)
function(_suite_clang_check target)
  if(NOT SUITE_CLANGXX)
    return()
  endif()
  set(stamps)
  # No -I at all for a target without include folders (a lone -I would take the next flag).
  set(includes "$<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>")
  foreach(src IN LISTS ARGN)
    get_filename_component(stem ${src} NAME_WE)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${stem}.clang-ok)
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${SUITE_CLANGXX} -std=c++20 -fsyntax-only -finput-charset=UTF-8
        -Wall -Wextra -Wno-unused-parameter -Wno-multichar
        "$<$<BOOL:${includes}>:-I$<JOIN:${includes},;-I>>"
        -MD -MF ${stamp}.d -MT ${stamp} ${src}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPFILE ${stamp}.d DEPENDS ${src} COMMAND_EXPAND_LISTS VERBATIM
      COMMENT "clang++ syntax check of ${stem}")
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(${target}_clang ALL DEPENDS ${stamps})
endfunction()

function(suite_bench name)
  if(NOT SUITE_BENCH)
    return()
  endif()
  find_package(benchmark REQUIRED)
  add_executable(${name})
  _suite_common(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE benchmark::benchmark)
endfunction()

# Unity builds (the test preset sets CMAKE_UNITY_BUILD): the sources of each library and
# program are compiled in batches of SUITE_UNITY_BATCH files, one compiler run per
# batch, which parses the shared headers once for the batch. A source that cannot share a
# compiler run with its neighbours (names of its own that collide with theirs) is named in
# cmake/Unity.cmake (by the end of its path) and compiled alone.
set(SUITE_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")
# Test files (a namespace each) batch twice as many: each run loads the tests' precompiled
# header and compiles GoogleTest's templates once, which is most of a small test file's cost.
set(SUITE_UNITY_TEST_BATCH 16 CACHE STRING "Test sources per unity batch")
include(Unity)
function(_suite_unity_targets dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(unity ${t} UNITY_BUILD)
    if(NOT type MATCHES "LIBRARY|EXECUTABLE" OR NOT unity)
      continue()
    endif()
    if(t IN_LIST SUITE_UNITY_OFF)
      set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
      continue()
    endif()
    get_target_property(test_code ${t} SUITE_TEST_CODE)
    if(test_code)
      set_target_properties(${t} PROPERTIES UNITY_BUILD_BATCH_SIZE ${SUITE_UNITY_TEST_BATCH})
    else()
      set_target_properties(${t} PROPERTIES UNITY_BUILD_BATCH_SIZE ${SUITE_UNITY_BATCH})
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    foreach(src IN LISTS sources)
      get_filename_component(path ${src} ABSOLUTE BASE_DIR ${source_dir})
      foreach(pattern IN LISTS SUITE_UNITY_ALONE_PATTERNS)
        if(path MATCHES "${pattern}")
          set_source_files_properties(${path} TARGET_DIRECTORY ${t}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
      foreach(alone IN LISTS SUITE_UNITY_ALONE)
        string(LENGTH "${path}" n)
        string(LENGTH "/${alone}" m)
        if(n GREATER_EQUAL m)
          math(EXPR at "${n} - ${m}")
          string(SUBSTRING "${path}" ${at} -1 tail)
          if(tail STREQUAL "/${alone}")
            set_source_files_properties(${path} TARGET_DIRECTORY ${t}
              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _suite_unity_targets(${child})
  endforeach()
endfunction()
function(_suite_unity_setup)
  if(CMAKE_UNITY_BUILD)
    _suite_unity_targets(${CMAKE_SOURCE_DIR})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _suite_unity_setup)
