# Build helpers shared by every folder.

# Adds every folder below the given roots (one or two levels deep) that has a CMakeLists.txt.
function(mvx_add_children)
  foreach(root IN LISTS ARGN)
    file(GLOB _lists CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/${root}/CMakeLists.txt
         ${PROJECT_SOURCE_DIR}/${root}/*/CMakeLists.txt
         ${PROJECT_SOURCE_DIR}/${root}/*/*/CMakeLists.txt)
    list(SORT _lists)
    foreach(_list IN LISTS _lists)
      get_filename_component(_dir ${_list} DIRECTORY)
      if(NOT _dir STREQUAL PROJECT_SOURCE_DIR)
        file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_dir})
        add_subdirectory(${_dir} ${PROJECT_BINARY_DIR}/${_rel})
      endif()
    endforeach()
  endforeach()
endfunction()

# mvx_library(<target> [DEPS <public deps>...] [PRIVATE_DEPS ...])
# A static library of every .cpp/.h in the calling folder; header-only folders become INTERFACE libraries.
# Includes are written from the project root: #include "platform/registry/RegistryStore.h".
function(mvx_library target)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB _hdr CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(_src)
    add_library(${target} STATIC ${_src} ${_hdr})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE ${_hdr})
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${A_DEPS})
  endif()
endfunction()

# mvx_test(<target> LABEL unit|gui|integration [GUI] [DEPS ...] [FIXTURES <fixture>...] [TIMEOUT s])
# One GoogleTest program of every .cpp in the calling folder; each test case is one ctest test.
# GUI programs get a QApplication on the offscreen platform, others a QCoreApplication.
function(mvx_test target)
  cmake_parse_arguments(A "GUI" "LABEL;TIMEOUT" "DEPS;FIXTURES" ${ARGN})
  if(MVX_FUZZ)
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${_src})
  if(A_GUI)
    set(_main mvx_test_main_gui)
  else()
    set(_main mvx_test_main_core)
  endif()
  target_link_libraries(${target} PRIVATE ${A_DEPS} ${_main} GTest::gtest GTest::gmock)
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  set(_props LABELS ${A_LABEL} TIMEOUT ${A_TIMEOUT})
  if(A_FIXTURES)
    list(APPEND _props FIXTURES_REQUIRED "${A_FIXTURES}")
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES ${_props})
endfunction()

# mvx_fuzzer(<name> SOURCES <entry>.cpp DEPS ... [SECONDS n])
# With MVX_FUZZ (clang): a libFuzzer program, run by ctest for a bounded time (label fuzz).
# Otherwise: the same entry point replays the seed corpus as a unit test, so every build checks it.
function(mvx_fuzzer name)
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;DEPS" ${ARGN})
  if(NOT A_SECONDS)
    set(A_SECONDS 30)
  endif()
  set(_corpus ${CMAKE_CURRENT_SOURCE_DIR}/corpus)
  if(MVX_FUZZ)
    add_executable(fuzz_${name} ${A_SOURCES})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${A_DEPS})
    add_dependencies(fuzzers fuzz_${name})
    set(_work ${CMAKE_CURRENT_BINARY_DIR}/corpus_work)
    add_test(NAME fuzz_${name}
             COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                     $<TARGET_FILE:fuzz_${name}> -max_total_time=${A_SECONDS} -timeout=10
                     -rss_limit_mb=2048 -print_final_stats=1 ${_work} ${_corpus})
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 600)
    file(MAKE_DIRECTORY ${_work})
  else()
    add_executable(fuzz_replay_${name} ${A_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/ReplayMain.cpp)
    target_link_libraries(fuzz_replay_${name} PRIVATE ${A_DEPS})
    add_test(NAME fuzz_replay_${name} COMMAND fuzz_replay_${name} ${_corpus})
    set_tests_properties(fuzz_replay_${name} PROPERTIES LABELS unit TIMEOUT 120)
  endif()
endfunction()

# mvx_install_program(<target> [SUBFOLDER <folder>])
# A program that cmake --install puts into the program folder (or a folder below it), where the
# other programs start it from; it is built by the "programs" target.
function(mvx_install_program target)
  cmake_parse_arguments(A "" "SUBFOLDER" "" ${ARGN})
  set(_to ${MVX_PROGRAM_FOLDER})
  if(A_SUBFOLDER)
    string(APPEND _to /${A_SUBFOLDER})
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${_to})
  add_dependencies(programs ${target})
endfunction()

# mvx_install_data(<target> FILES <file>...)
# Files made by <target> that the programs read from their folder at run time.
function(mvx_install_data target)
  cmake_parse_arguments(A "" "" "FILES" ${ARGN})
  install(FILES ${A_FILES} DESTINATION ${MVX_PROGRAM_FOLDER})
  add_dependencies(programs ${target})
endfunction()
