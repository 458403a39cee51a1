# Sources below the current folder, leaving out subfolders that are libraries of their own.
function(orvantel_sources out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARGN})
  file(GLOB_RECURSE nested LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(lists ${nested})
    get_filename_component(dir ${lists} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${dir}/")
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Qt's headers that nearly every desktop file reads, precompiled once per desktop library and test
# program (Core and Gui only: every desktop target links them). A file that must not see Qt's keyword
# macros (glib's headers name a member "signals") sets SKIP_PRECOMPILE_HEADERS.
set(ORVANTEL_QT_HEADERS <QObject> <QString> <QTimer> <QImage> <QPainter> <QPixmap> <QUrl> <QRect> <QPointer>
    <QGuiApplication> <QKeyEvent> <QMouseEvent> <QScreen> <functional> <map> <memory> <string> <vector>)

# One static library per subsystem folder: every source below the folder belongs to it. Headers in
# ORVANTEL_PRECOMPILED_HEADERS, where the folder sets it, are precompiled for it.
function(orvantel_library name)
  orvantel_sources(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT sources)
    return()  # a folder with nothing in it yet
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARGN})
  if(ORVANTEL_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} PRIVATE ${ORVANTEL_PRECOMPILED_HEADERS})
  endif()
endfunction()

# One test program per subsystem folder, from the sources under tests/ at the same path.
function(orvantel_tests name label)
  orvantel_sources(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # Test code is built unoptimised, which halves its build time; the code under test keeps the
  # optimisation of its build type.
  target_compile_options(${name} PRIVATE -O0)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
  # Test files mostly keep helpers and fixtures of the same names (fixture, session, open_server) in
  # anonymous namespaces, so they are compiled file by file; gtest and gmock, which every one of them
  # reads, are precompiled once per program instead. A folder whose files keep their file-local names
  # apart sets `tests_unity` before its tests are added: its files share unity batches, which build in
  # a quarter of the time, gtest's templates being compiled once a batch instead of once a file.
  set(unity OFF)
  if(tests_unity AND CMAKE_UNITY_BUILD)
    set(unity ON)
  endif()
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${unity})
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/tests/desktop(/|$)")
    target_precompile_headers(${name} PRIVATE ${ORVANTEL_QT_HEADERS})
  endif()
  # The process tests take seconds each: they start first, and the short tests fill the cores
  # around them instead of the run ending on one long test. A folder whose tests take longer still
  # (a minute of a core each) sets `tests_cost` before they are added. A fresh clone has no timings
  # of an earlier run: these costs alone order its first run.
  set(cost 0)
  if(label STREQUAL "e2e")
    set(cost 10)
  endif()
  if(DEFINED tests_cost)
    set(cost ${tests_cost})
  endif()
  # Desktop tests draw on an offscreen surface: no display is needed.
  set(properties LABELS ${label} ENVIRONMENT QT_QPA_PLATFORM=offscreen COST ${cost})
  # Tests that share something of the whole machine name it in `tests_resource_lock` before they
  # are added, and take turns at it. `tests_locked`, a gtest filter, names the tests that use it, so
  # that the program's other tests run beside them instead of queueing for the same turns.
  if(tests_resource_lock AND tests_locked)
    gtest_discover_tests(${name} TEST_FILTER "${tests_locked}" DISCOVERY_TIMEOUT 60
                         PROPERTIES ${properties} RESOURCE_LOCK ${tests_resource_lock})
    gtest_discover_tests(${name} TEST_FILTER "-${tests_locked}" DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  else()
    if(tests_resource_lock)
      list(APPEND properties RESOURCE_LOCK ${tests_resource_lock})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
  endif()
  if(label MATCHES "^(service|platform)$")
    add_dependencies(unit_tests ${name})
  endif()
endfunction()

# Adds every folder below the current one that has a CMakeLists.txt of its own, outermost first,
# so that a new library or test folder needs no line elsewhere.
function(orvantel_add_folders)
  file(GLOB_RECURSE lists LIST_DIRECTORIES false CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(file ${lists})
    get_filename_component(dir ${file} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# Test programs whose engine opens the sound card: the card runs in the sound process, which a
# program finds beside itself, as the service does.
function(orvantel_sound_process_beside target)
  add_dependencies(${target} Quorvex_sound)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:Quorvex_sound> $<TARGET_FILE_DIR:${target}>)
endfunction()
