# Build helpers shared by every folder.
#
# vantel_library(<name> DEPS <targets...>)
#   One static library from every .cpp/.c under the calling folder (recursively). Headers are
#   included from src/ as "<folder>/<file>.h".
# vantel_layer_library(<name> [OBJECT] FOLDER <dir> SEES <dirs...> DEPS <targets...>
#                      LINKS <targets...>)
#   One static library (or, with OBJECT, an object library whose objects join the library that
#   links it) from the .cpp files under src/<dir> that sees only src/<dir> and the SEES folders:
#   it compiles against an include room of its own, so an include of any other folder fails to
#   build. DEPS lend their usage requirements; LINKS (libraries whose include root is all of
#   src/) are linked only.
# vantel_tests(<name> DEPS <targets...>)
#   Up to three GoogleTest executables from the calling folder's *_test.cpp files:
#   plain ones, *_server_test.cpp (CTest label "server") and *_display_test.cpp (label "display").

set(VANTEL_WARNINGS -Wall -Wextra -Wpedantic -Wformat=2 -Werror=format-security)
if(VANTEL_WERROR)
  list(APPEND VANTEL_WARNINGS -Werror)
endif()

# vantel_flags: the warnings, sanitizers and assertion switch every target compiles with.
# vantel_options: those flags and src/ as the include root, so that "<folder>/<file>.h" names any
# header of the tree. A library that may see only some folders links vantel_flags and gets an
# include room instead (vantel_layer_library).
add_library(vantel_flags INTERFACE)
target_compile_options(vantel_flags INTERFACE ${VANTEL_WARNINGS})
add_library(vantel_options INTERFACE)
target_link_libraries(vantel_options INTERFACE vantel_flags)
target_include_directories(vantel_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
if(VANTEL_SANITIZE)
  target_compile_options(vantel_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined)
  target_link_options(vantel_flags INTERFACE -fsanitize=address,undefined)
  # g++ 12 reports false "maybe uninitialized" warnings inside libstdc++ under the sanitizers.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(vantel_flags INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()
if(VANTEL_FUZZ)
  # clang 16 implements what libstdc++ 12's <expected> needs but still announces concepts as
  # C++20-draft, which hides std::expected; announce the full level.
  target_compile_options(vantel_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                                                  -D__cpp_concepts=202002L -Wno-builtin-macro-redefined)
  target_link_options(vantel_flags INTERFACE -fsanitize=address,undefined)
endif()
if(VANTEL_TSAN)
  target_compile_options(vantel_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(vantel_flags INTERFACE -fsanitize=thread)
endif()
if(VANTEL_SANITIZE OR VANTEL_FUZZ OR VANTEL_TSAN)
  target_compile_definitions(vantel_flags INTERFACE VANTEL_ASSERTS=1)
endif()

function(vantel_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(sources)
    add_library(vantel_${name} STATIC ${sources})
    target_link_libraries(vantel_${name} PUBLIC vantel_options ${ARG_DEPS})
  else()
    add_library(vantel_${name} INTERFACE)  # headers only, so far
    target_link_libraries(vantel_${name} INTERFACE vantel_options ${ARG_DEPS})
  endif()
endfunction()

# The include room of a layer library: a folder in the build tree with links to the folders of
# src/ the layer may name, and nothing else.
function(vantel_include_room room)
  file(REMOVE_RECURSE ${room})
  foreach(folder ${ARGN})
    get_filename_component(parent ${room}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${room}/${folder} SYMBOLIC)
  endforeach()
endfunction()

function(vantel_layer_library name)
  cmake_parse_arguments(ARG "OBJECT" "FOLDER" "SEES;DEPS;LINKS" ${ARGN})
  set(room ${CMAKE_BINARY_DIR}/include_rooms/${name})
  vantel_include_room(${room} ${ARG_FOLDER} ${ARG_SEES})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${ARG_FOLDER}/*.cpp)
  if(ARG_OBJECT)
    add_library(vantel_${name} OBJECT ${sources})
  else()
    add_library(vantel_${name} STATIC ${sources})
  endif()
  target_include_directories(vantel_${name} PRIVATE ${room})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${ARG_FOLDER}/*.h)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}_includes.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${PROJECT_SOURCE_DIR}/src/${ARG_FOLDER} -DSTAMP=${stamp}
            -P ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
    DEPENDS ${sources} ${headers} ${PROJECT_SOURCE_DIR}/cmake/check_layer_includes.cmake
    COMMENT "Checking the includes of ${ARG_FOLDER}"
    VERBATIM)
  add_custom_target(vantel_${name}_includes DEPENDS ${stamp})
  add_dependencies(vantel_${name} vantel_${name}_includes)
  target_link_libraries(vantel_${name} PUBLIC vantel_flags ${ARG_DEPS})
  foreach(lib ${ARG_LINKS})
    target_link_libraries(vantel_${name} PUBLIC $<LINK_ONLY:${lib}>)
  endforeach()
endfunction()

# vantel_test_paths(<target> NAME=path...): paths a test program needs (generator expressions
# allowed), each as the macro NAME, which names a value of one generated source of the program
# (declared in tests/support/test_paths.h). Kept out of the compile flags, a path that differs
# between checkouts leaves every other object of the program a compiler-cache hit.
function(vantel_test_paths target)
  set(body "#include \"support/test_paths.h\"\n")
  foreach(pair ${ARGN})
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} name)
    math(EXPR from "${eq} + 1")
    string(SUBSTRING "${pair}" ${from} -1 value)
    string(APPEND body "extern \"C\" const char* const vantel_path_${name} = \"${value}\";\n")
    target_compile_definitions(${target} PRIVATE ${name}=vantel_path_${name})
  endforeach()
  get_property(calls TARGET ${target} PROPERTY VANTEL_TEST_PATH_SOURCES)
  list(LENGTH calls n)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths${n}.cpp)
  set_property(TARGET ${target} APPEND PROPERTY VANTEL_TEST_PATH_SOURCES ${out})
  file(GENERATE OUTPUT ${out} CONTENT "${body}")
  target_sources(${target} PRIVATE ${out})
endfunction()

function(vantel_add_test_exe exe label sources deps)
  add_executable(${exe} ${sources})
  target_link_libraries(${exe} PRIVATE ${deps} vantel_testsupport GTest::gmock GTest::gtest_main)
  set(props LABELS "${label}" ENVIRONMENT "VANTEL_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(label STREQUAL "server")
    # A server test may change a test server's global settings for a moment (MariaDB's
    # sql_mode for the backslash rule), which a connection opened by another server test at
    # that moment would inherit: server tests run one at a time, beside the unit tests.
    list(APPEND props RESOURCE_LOCK test_servers)
  elseif(label STREQUAL "display")
    # Display tests share the one X server and hold its lock (tests/support/display_lock.h) for
    # their whole run; CTest starts them one at a time, so none waits on the lock in its own time
    # and the other tests take the places they would have waited in.
    list(APPEND props RESOURCE_LOCK test_display)
  endif()
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST PROPERTIES ${props} DISCOVERY_TIMEOUT 60)
endfunction()

function(vantel_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(server ${all})
  list(FILTER server INCLUDE REGEX "_server_test\\.cpp$")
  set(display ${all})
  list(FILTER display INCLUDE REGEX "_display_test\\.cpp$")
  set(unit ${all})
  list(FILTER unit EXCLUDE REGEX "_(server|display)_test\\.cpp$")
  if(unit)
    vantel_add_test_exe(${name}_tests unit "${unit}" "${ARG_DEPS}")
  endif()
  if(server)
    vantel_add_test_exe(${name}_server_tests server "${server}" "${ARG_DEPS}")
  endif()
  if(display)
    vantel_add_test_exe(${name}_display_tests display "${display}" "${ARG_DEPS}")
  endif()
endfunction()

# vantel_bench(<name> DEPS <targets...>): one Google Benchmark program from <name>.cpp in bench/.
# A test that an include room of `library`'s `layer` holds `allowed` and refuses `refused`: the
# probe source includes both and passes only when the compiler opens the first and cannot find
# the second. The rooms are the include folders the layer libraries compile with
# (vantel_layer_library).
function(vantel_layer_probe library layer allowed refused)
  set(room ${CMAKE_BINARY_DIR}/include_rooms/${library}_${layer})
  string(MAKE_C_IDENTIFIER "${library}_${layer}_refuses_${refused}" name)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(WRITE ${probe} "#include \"${allowed}\"\n#include \"${refused}\"\n")
  # -M lists the headers a source opens and stops at the first one it cannot find.
  add_test(NAME ${name} COMMAND ${CMAKE_CXX_COMPILER} -std=c++23 -M -I${room} ${probe})
  # The allowed header opened (the error names the second line), the refused one was not found.
  set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${name}.cpp:2:[^\n]*${refused}")
endfunction()

function(vantel_bench name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# vantel_fuzz(<name> DEPS <targets...>): one libFuzzer target from fuzz/<name>.cpp.
function(vantel_fuzz name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
endfunction()
