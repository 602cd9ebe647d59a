# Helpers shared by every folder: one static library per src/ folder, one test
# executable per tests/ folder, the same warnings and precompiled Qt headers.

set(DZ_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)
# gcc only: clang has no warning for a local hiding just another local
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND DZ_WARNINGS -Wshadow=local)
endif()
if(DZ_WERROR)
  list(APPEND DZ_WARNINGS -Werror)
endif()

set(DZ_PCH_HEADERS
  <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash>
  <QtCore/QMap> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QDateTime>
  <QtCore/QByteArray> <QtCore/QObject> <QtCore/QTimer> <QtCore/QDebug>
  <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QApplication>
  <functional> <memory> <optional> <vector> <map> <stdexcept>)

# One precompiled header for all the libraries and one for all the test programs,
# compiled once each. A header of its own per target (some 180 MB each) held every
# target's first compilation back behind it and crowded the shared compiler cache.
# Whoever reuses one must be compiled with the same options and with at least the
# definitions it was made with, hence the link to the Qt modules every library has.
add_library(dz_pch OBJECT ${CMAKE_CURRENT_LIST_DIR}/dz_pch.cpp)
target_link_libraries(dz_pch PRIVATE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport Qt6::Network Qt6::Xml)
target_compile_options(dz_pch PRIVATE ${DZ_WARNINGS})
target_precompile_headers(dz_pch PRIVATE ${DZ_PCH_HEADERS})
set_target_properties(dz_pch PROPERTIES AUTOMOC OFF)

if(DZ_BUILD_TESTS)
  find_package(GTest REQUIRED)
  add_library(dz_pch_test OBJECT ${CMAKE_CURRENT_LIST_DIR}/dz_pch.cpp)
  target_link_libraries(dz_pch_test PRIVATE GTest::gtest Qt6::Core Qt6::Gui Qt6::Widgets Qt6::PrintSupport
                                            Qt6::Network Qt6::Xml Qt6::Sql)
  target_compile_options(dz_pch_test PRIVATE ${DZ_WARNINGS})
  target_precompile_headers(dz_pch_test PRIVATE ${DZ_PCH_HEADERS} <gtest/gtest.h>)
  set_target_properties(dz_pch_test PROPERTIES AUTOMOC OFF)
endif()

# dz_add_library(<name> [DEPS <targets>...]): a static library from every source
# in the calling folder (sources are globbed, so adding a file needs no edit here).
function(dz_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  # A sub-folder with a CMakeLists.txt of its own is a library of its own.
  file(GLOB_RECURSE propri ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(l ${propri})
    get_filename_component(d ${l} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${d}/")
  endforeach()
  set(cpps ${srcs})
  list(FILTER cpps INCLUDE REGEX "\\.cpp$")
  if(NOT cpps)
    # A folder with nothing built yet still links, so the layout holds from day one.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${DZ_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM dz_pch)
endfunction()

# dz_add_test(<name> [DEPS <targets>...] [PROPERTIES <name> <value>...]): one GoogleTest
# executable from every source in the calling folder, its tests registered with CTest one
# by one, each with the properties given, and once more all in one process
# ("<name>.intero", label "intero"): what one test leaves behind then fails the tests
# after it, which the runs one by one never see. "tools/test -LE intero" leaves it out.
function(dz_add_test name)
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # A folder whose tests are not written yet builds nothing.
  if(NOT srcs MATCHES "\\.cpp")
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE testsupport ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${DZ_WARNINGS})
  target_precompile_headers(${name} REUSE_FROM dz_pch_test)
  # The time-outs only catch a hang: with a busy loop on every core and other builds beside,
  # the longest single tests took some 190 s and the longest whole run some 41 min.
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900 ${ARG_PROPERTIES})
  add_test(NAME ${name}.intero COMMAND ${name})
  set_tests_properties(${name}.intero PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS intero COST 1000
                       TIMEOUT 7200 ${ARG_PROPERTIES})
endfunction()
