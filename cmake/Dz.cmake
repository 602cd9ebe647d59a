# Helpers shared by every folder: one static library per src/ folder, one test
# executable per tests/ folder, the same warnings and precompiled Qt headers.

set(DZ_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wno-unused-parameter)
if(DZ_WERROR)
  list(APPEND DZ_WARNINGS -Werror)
endif()

set(DZ_PCH_HEADERS
  <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QList> <QtCore/QHash>
  <QtCore/QMap> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QDateTime>
  <QtCore/QByteArray> <QtCore/QObject> <QtCore/QTimer> <QtCore/QDebug>
  <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QApplication>
  <functional> <memory> <optional> <vector> <map> <stdexcept>)

# dz_add_library(<name> [DEPS <targets>...]): a static library from every source
# in the calling folder (sources are globbed, so adding a file needs no edit here).
function(dz_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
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
  target_precompile_headers(${name} PRIVATE ${DZ_PCH_HEADERS})
endfunction()

# dz_add_test(<name> [DEPS <targets>...]): one GoogleTest executable from every
# source in the calling folder, its tests registered with CTest one by one.
function(dz_add_test name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  # A folder whose tests are not written yet builds nothing.
  if(NOT srcs MATCHES "\\.cpp")
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE testsupport ${ARG_DEPS})
  target_compile_options(${name} PRIVATE ${DZ_WARNINGS})
  target_precompile_headers(${name} PRIVATE ${DZ_PCH_HEADERS} <gtest/gtest.h>)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 300)
endfunction()
