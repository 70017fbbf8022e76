# With QUILLORA_UNITY the libraries and the test programs compile as unity builds: each
# batch of QUILLORA_UNITY_BATCH sources is one translation unit, so a header is parsed once
# per batch instead of once per file. Names local to a file (anonymous namespaces, statics,
# macros) must therefore be distinct within a target.
function(quillora_unity target)
  if(QUILLORA_UNITY)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_MODE BATCH
      UNITY_BUILD_BATCH_SIZE ${QUILLORA_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC takes the sources included into a batch for headers, and warns of every class
      # that has a member or base from a source's anonymous namespace.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# The linker's check that a shared library names every library it calls, where it can run:
# the sanitizers of clang (and the fuzzer's coverage hooks) leave their runtime to the
# program, so their libraries call symbols that only the program holds. GCC links the
# sanitizer runtimes into every shared library built with -fsanitize.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT (QUILLORA_SANITIZE OR QUILLORA_FUZZ))
  set(QUILLORA_NO_UNDEFINED_OPTION "LINKER:--no-undefined")
else()
  set(QUILLORA_NO_UNDEFINED_OPTION "")
endif()

# quillora_library(<target> [NO_UNDEFINED] SOURCES <files...> [DEPS <targets...>])
# One shared library per folder; it links only to the layers below it. With NO_UNDEFINED the
# library is linked with --no-undefined: every symbol it calls must come from itself or
# from the libraries it links to.
function(quillora_library target)
  cmake_parse_arguments(ARG "NO_UNDEFINED" "" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_SOURCES)
    # A folder whose sources are not written yet still offers its headers.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    if(ARG_DEPS)
      target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  # Shared, so that every class registered by a static initialiser is present in the
  # program even when nothing refers to its file (classes that only old files hold).
  add_library(${target} SHARED ${ARG_SOURCES})
  quillora_unity(${target})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_NO_UNDEFINED AND QUILLORA_NO_UNDEFINED_OPTION)
    target_link_options(${target} PRIVATE ${QUILLORA_NO_UNDEFINED_OPTION})
  endif()
endfunction()

# The engine's upper libraries (notation, layout, transcription, the MIDI runtime) hand their
# entry points down to the song when they load. A program that links one must load it even
# where it calls none of its symbols itself, so programs link "as needed" off.
function(quillora_keep_hook_libraries target)
  target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
endfunction()

# quillora_test(<name> SOURCES <files...> DEPS <targets...> [LABELS <labels...>])
# One GoogleTest executable per test folder, registered with CTest in shards.
function(quillora_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${CMAKE_SOURCE_DIR}/tests/common/lsan_suppressions.cpp)
  quillora_unity(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  quillora_keep_hook_libraries(${name})
  target_compile_definitions(${name} PRIVATE
    QUILLORA_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    QUILLORA_RES_DIR="${CMAKE_SOURCE_DIR}/res")
  if(NOT ARG_LABELS)
    set(ARG_LABELS unit)
  endif()
  # A few processes per program instead of one per test: under the sanitizers starting a
  # process costs more than most tests. CTest runs the program once per shard; GoogleTest
  # then runs every QUILLORA_TEST_SHARDS-th test, and --gtest_brief prints only the tests
  # that fail, with their names and messages.
  math(EXPR last "${QUILLORA_TEST_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${name}.shard${shard} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name}.shard${shard} PROPERTIES
      LABELS "${ARG_LABELS}"
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${QUILLORA_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()
