# Precompiled headers. Parsing the Qt, Boost.Asio/Beast and GoogleTest headers costs more than
# compiling most of our own files: each library parses them once, and each kind of test program
# (SDK, HTTP, Qt) shares one parse made by a small stand-in program with the tests' flags. Clang
# loads its precompiled headers lazily; GCC's are hundreds of megabytes that cost as much to load
# as they save, so they are left off there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(pch_default ON)
else()
  set(pch_default OFF)
endif()
option(TRALUME_PCH "Precompile the common third-party headers" ${pch_default})
set(TRALUME_PCH_STD <string> <vector> <memory> <functional> <map> <mutex> <thread> <atomic> <chrono>
  <sstream> <algorithm>)
set(TRALUME_PCH_BOOST <boost/shared_ptr.hpp> <boost/make_shared.hpp> <boost/function.hpp>
  <boost/format.hpp> <boost/thread/mutex.hpp>)
set(TRALUME_PCH_HTTP <boost/asio/io_context.hpp> <boost/asio/ip/tcp.hpp> <boost/asio/ssl.hpp>
  <boost/asio/coroutine.hpp> <boost/asio/post.hpp> <boost/beast/core.hpp> <boost/beast/http.hpp>
  <boost/regex.hpp> <boost/property_tree/ptree.hpp>)
set(TRALUME_PCH_QT <QObject> <QString> <QStringList> <QVariant> <QUrl> <QCoreApplication>
  <QGuiApplication> <QSettings> <QDir> <QFile> <QFileInfo> <QTimer> <QPointer> <QSharedPointer>
  <QQmlEngine> <QQmlComponent> <QQuickItem> <QQuickWindow>)
set(TRALUME_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# tralume_precompile(<target> <group>...): the target parses the named header groups once.
function(tralume_precompile target)
  if(NOT TRALUME_PCH)
    return()
  endif()
  set(headers)
  foreach(group ${ARGN})
    list(APPEND headers ${TRALUME_PCH_${group}})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# tralume_test_pch(<kind> LIBS <lib>... GROUPS <group>...): the shared parse for one kind of test
# program. Its stand-in links the least every test of the kind links: a test may define more
# macros than the parse saw, never fewer.
function(tralume_test_pch kind)
  cmake_parse_arguments(P "" "" "LIBS;GROUPS" ${ARGN})
  if(NOT TRALUME_PCH)
    return()
  endif()
  set(name tralume_pch_${kind})
  if(NOT EXISTS ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp "int main() { return 0; }\n")
  endif()
  add_executable(${name} EXCLUDE_FROM_ALL ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${P_LIBS} GTest::gtest GTest::gmock)
  tralume_precompile(${name} TEST ${P_GROUPS})
endfunction()

# How long a test program may run before CTest ends it: only against a hang, which the tests' own
# bounded waits mostly name sooner. Far above any normal time: the longest programs take ten
# minutes of the wall clock beside one busy process per processor and the other tests.
set(TRALUME_TEST_HANG_LIMIT 1800)

# tralume_add_gtest(<name> SOURCES ... LIBS ... [QT] [PLAIN])
# One executable per test file keeps links small and lets CTest run files in parallel.
# PLAIN marks a test that cannot run under the sanitizers (QML scenes, the whole program):
# the sanitizer build leaves it out and the plain build (TRALUME_TEST_SET=plain) has only those.
function(tralume_add_gtest name)
  cmake_parse_arguments(T "QT;PLAIN" "" "SOURCES;LIBS" ${ARGN})
  if((T_PLAIN AND TRALUME_TEST_SET STREQUAL "sanitize") OR (NOT T_PLAIN AND TRALUME_TEST_SET STREQUAL "plain"))
    return()
  endif()
  if(T_QT)
    # Qt tests run inside a QApplication (offscreen) made by the shared main.
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE tralume_qt_test_main Qt5::Widgets Qt5::Quick Qt5::Test)
  else()
    add_executable(${name} ${T_SOURCES})
  endif()
  # A test file that defines main itself keeps it: the archive's main is then not pulled in.
  target_link_libraries(${name} PRIVATE ${T_LIBS} tralume_test_common GTest::gtest_main GTest::gmock Threads::Threads)
  add_dependencies(tralume_tests ${name})
  if(TRALUME_PCH)
    if(T_QT)
      set(pch tralume_pch_qt)
    elseif(corvane_http IN_LIST T_LIBS)
      set(pch tralume_pch_http)
    elseif(corvane_sdk IN_LIST T_LIBS)
      set(pch tralume_pch_sdk)
    else()
      set(pch none)
    endif()
    if(TARGET ${pch})
      target_precompile_headers(${name} REUSE_FROM ${pch})
    endif()
  endif()
  if(T_QT)
    # Most test files declare no QObject: moc has nothing to do for them.
    set(needs_moc OFF)
    foreach(source ${T_SOURCES})
      file(STRINGS ${source} moc_lines REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \"moc_|\\.moc\"")
      if(moc_lines)
        set(needs_moc ON)
      endif()
    endforeach()
    set_target_properties(${name} PROPERTIES AUTOMOC ${needs_moc})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(env "TRALUME_TEST_MEDIA_DIR=${CMAKE_BINARY_DIR}/test-media")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${TRALUME_TEST_HANG_LIMIT} ENVIRONMENT "${env}")
endfunction()

# Adds one test executable for every tests/<dir>/test_*.cpp found. A test left out of this
# build's set has no target: per-test settings in an area's CMakeLists check `if(TARGET ...)`.
function(tralume_add_gtest_dir dir)
  cmake_parse_arguments(T "QT;PLAIN" "" "LIBS" ${ARGN})
  set(flags)
  if(T_QT)
    list(APPEND flags QT)
  endif()
  if(T_PLAIN)
    list(APPEND flags PLAIN)
  endif()
  file(GLOB files CONFIGURE_DEPENDS ${dir}/test_*.cpp)
  foreach(f ${files})
    get_filename_component(stem ${f} NAME_WE)
    get_filename_component(area ${dir} NAME)
    tralume_add_gtest(${area}_${stem} SOURCES ${f} LIBS ${T_LIBS} ${flags})
  endforeach()
endfunction()

# The Qt-side areas, in dependency order; each joins the build once it has a CMakeLists.txt
# (the same list serves the sources and tests/). TRALUME_SDK_ONLY builds the SDK alone.
set(TRALUME_AREAS emoji base gui feedback notification softwareupdate apputils qml app translations)
# The compiled translation files, in the folder "translation" beside the program.
set(TRALUME_TRANSLATION_DIR ${PROJECT_BINARY_DIR}/app/translation)
macro(add_present_areas)
  if(NOT TRALUME_SDK_ONLY)
    foreach(area ${TRALUME_AREAS})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
        add_subdirectory(${area})
      endif()
    endforeach()
  endif()
endmacro()

# tralume_test_costs(<test> <seconds> ...): the longest tests of this folder start first. A fresh
# build has no times of earlier runs, and ctest then starts tests in the order they were added,
# leaving the long ones of the last folders running alone at the end. The figures are seconds of
# each test's sanitizer run alone on a quiet machine; only their order matters to ctest.
function(tralume_test_costs)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs test seconds)
    if(TEST ${test})
      set_property(TEST ${test} PROPERTY COST ${seconds})
    endif()
  endwhile()
endfunction()
