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

# Test code is built unoptimised, which halves its build time; the code under test keeps the
# optimisation of its build type. Fuzzing coverage serves the fuzz targets alone: the test programs' own
# code is compiled without it. Some libraries give their users -pthread, which defines _REENTRANT:
# every test program takes it, so that the shared precompiled headers below see the same definitions.
set(ORVANTEL_TEST_COMPILE_OPTIONS -O0 -pthread)
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=fuzzer-no-link")
  list(APPEND ORVANTEL_TEST_COMPILE_OPTIONS -fno-sanitize=fuzzer-no-link)
endif()

# The headers every test program of a kind reads, precompiled once for all programs of that kind
# instead of once a program: gtest and gmock for all (plain; qt_core, position-independent as Qt
# wants, for a program on Qt's Core alone); Qt's common headers too for the programs on Qt (qt); and
# Qt's widgets, which the windows' fixtures read, for the desktop's programs on widgets. The headers are compiled in a target of their own whose
# flags and definitions are a subset of every program's of its kind: compilers take a precompiled
# header only from a compile with the same options.
set(ORVANTEL_QT_WIDGETS_HEADERS <QApplication> <QWidget> <QDialog> <QLabel> <QLineEdit> <QPushButton>
    <QMessageBox>)
function(orvantel_test_headers name)
  set(kind plain)
  if("Qt6::Test" IN_LIST ARGN)
    set(kind qt)
    if(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/tests/desktop/" AND
       NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "/foundation$")
      set(kind desktop)
    endif()
  endif()
  # A program on Qt's Core alone sets `tests_headers` to qt_core before it is added.
  if(tests_headers)
    set(kind ${tests_headers})
  endif()
  set(headers <gtest/gtest.h> <gmock/gmock.h>)
  set(libraries GTest::gtest GTest::gmock)
  if(kind MATCHES "^(qt_core|qt|desktop)$")
    list(APPEND libraries Qt6::Core)
  endif()
  if(kind MATCHES "^(qt|desktop)$")
    list(APPEND headers ${ORVANTEL_QT_HEADERS})
    list(APPEND libraries Qt6::Gui)
  endif()
  if(kind STREQUAL "desktop")
    list(APPEND headers ${ORVANTEL_QT_WIDGETS_HEADERS})
    list(APPEND libraries Qt6::Widgets)
  endif()
  set(host orvantel_test_headers_${kind})
  if(NOT TARGET ${host})
    if(NOT kind STREQUAL "plain")
      find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets)
    endif()
    file(WRITE ${PROJECT_BINARY_DIR}/${host}.cpp "// Compiles the precompiled headers only.\n")
    add_library(${host} OBJECT ${PROJECT_BINARY_DIR}/${host}.cpp)
    set_target_properties(${host} PROPERTIES AUTOMOC OFF UNITY_BUILD OFF)
    target_compile_options(${host} PRIVATE ${ORVANTEL_TEST_COMPILE_OPTIONS})
    target_link_libraries(${host} PRIVATE ${libraries})
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  target_precompile_headers(${name} REUSE_FROM ${host})
endfunction()

# One test program per subsystem folder, from the sources under tests/ at the same path.
function(orvantel_tests name label)
  orvantel_sources(sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${ORVANTEL_TEST_COMPILE_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest_main GTest::gmock)
  # Test files share unity batches: gtest's templates and the headers under test are compiled once a
  # batch instead of once a file. A file whose file-local names clash with a neighbour's in its batch
  # is marked SKIP_UNITY_BUILD_INCLUSION in its folder's CMakeLists.txt.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${CMAKE_UNITY_BUILD})
  orvantel_test_headers(${name} ${ARGN})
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
