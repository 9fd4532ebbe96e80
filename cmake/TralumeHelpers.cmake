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
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set(env "TRALUME_TEST_MEDIA_DIR=${CMAKE_BINARY_DIR}/test-media")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600 ENVIRONMENT "${env}")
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
set(TRALUME_AREAS emoji base gui feedback notification softwareupdate apputils qml app)
macro(add_present_areas)
  if(NOT TRALUME_SDK_ONLY)
    foreach(area ${TRALUME_AREAS})
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
        add_subdirectory(${area})
      endif()
    endforeach()
  endif()
endmacro()
