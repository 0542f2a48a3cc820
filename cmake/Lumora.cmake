# lumora_library(name SOURCES ... DEPS ...): one static library per src/ folder.
function(lumora_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT L_SOURCES)
    message(FATAL_ERROR "lumora_library(${name}): no sources; a library without them is a mistake, not a stand-in")
  endif()
  add_library(lumora_${name} STATIC ${L_SOURCES})
  target_include_directories(lumora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(lumora_${name} PUBLIC ${L_DEPS})
endfunction()

# lumora_test(name LABEL unit|e2e|gui SOURCES ... DEPS ... [RESOURCE_LOCK name] [SOCKETS]): a
# GoogleTest executable whose cases are registered one by one with ctest under the given label. Cases of
# executables that name the same lock never run at the same time (fixed ports they take). SOCKETS: the
# label gets "-sockets" after it ("unit-sockets": ctest -L takes a pattern, so -L unit still finds the
# cases, and -L sockets finds them for ./test.sh's second run with the Linux stand-ins following
# Windows' own socket and file rules, LUMORA_STANDIN_RULES=windows). One label, since the properties of
# discovered cases lose the separators of a list.
function(lumora_test name)
  cmake_parse_arguments(T "SOCKETS" "LABEL;TIMEOUT;RESOURCE_LOCK" "SOURCES;DEPS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  set(fixture)
  set(labels ${T_LABEL})
  if(T_SOCKETS)
    set(labels ${T_LABEL}-sockets)
  endif()
  if(CMAKE_CROSSCOMPILING AND WIN32)
    # Under Wine, every suite a Windows build has runs under one label, in a warm session.
    set(labels windows)
    set(fixture FIXTURES_REQUIRED wine_session)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  target_link_libraries(${name} PRIVATE ${T_DEPS} lumora_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set(lock)
  if(T_RESOURCE_LOCK)
    set(lock RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${labels} TIMEOUT ${T_TIMEOUT} ${lock} ${fixture}
    DISCOVERY_TIMEOUT 60)
endfunction()

# lumora_program_resources(target DESCRIPTION text): a Windows program's version resource and its
# embedded application manifest, both from the project's one version. Nothing on other systems.
function(lumora_program_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(R "" "DESCRIPTION" "" ${ARGN})
  set(LUMORA_PROGRAM ${target})
  set(LUMORA_PROGRAM_DESCRIPTION "${R_DESCRIPTION}")
  set(dir ${CMAKE_BINARY_DIR}/generated/${target})
  set(LUMORA_PROGRAM_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Program.manifest.in ${LUMORA_PROGRAM_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Program.rc.in ${dir}/${target}.rc @ONLY)
  set_source_files_properties(${dir}/${target}.rc PROPERTIES
    INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/generated
    OBJECT_DEPENDS "${LUMORA_PROGRAM_MANIFEST};${CMAKE_BINARY_DIR}/generated/LumoraVersion.h")
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
endfunction()
