# The generator of FFmpeg's on-demand entries on made-up export lists: each function once, whatever
# versions it is exported under, and entries that assemble, with the landing marks and the
# property note when the build protects control flow. Run as
#   cmake -DSOURCE_DIR=<source> -DWORK_DIR=<folder> -DCC=<C compiler> -DCXX=<C++ compiler>
#     -P ffmpeg_entries_test.cmake
include(${SOURCE_DIR}/cmake/FfmpegEntries.cmake)

set(failures 0)
macro(expect_equal what actual expected)
  if(NOT "${actual}" STREQUAL "${expected}")
    message(SEND_ERROR "${what}: got '${actual}', expected '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endmacro()

# nm -D --defined-only output | the functions, in order
set(case_names "versions" "weak" "data" "plain")
set(case_versions "0000000000000000 A LIBAVUTIL_57
00000000000539c0 T av_add_q@@LIBAVUTIL_57
00000000000539d0 T av_add_q@LIBAVUTIL_56
0000000000063660 T av_sub_q@LIBAVUTIL_56
0000000000063670 T av_sub_q@@LIBAVUTIL_57
")
set(expect_versions "av_add_q;av_sub_q")
set(case_weak "0000000000001000 W av_weak@@LIBAVUTIL_57
0000000000001010 W av_weak@LIBAVUTIL_56
0000000000001020 T av_strong@@LIBAVUTIL_57
")
set(expect_weak "av_weak;av_strong")
set(case_data "0000000000002000 R ff_table@@LIBAVCODEC_59
0000000000002010 D av_data@@LIBAVCODEC_59
0000000000002020 B av_bss@@LIBAVCODEC_59
0000000000002030 T avcodec_open2@@LIBAVCODEC_59
")
set(expect_data "avcodec_open2")
# A library without symbol versions.
set(case_plain "0000000000003000 T sws_scale
0000000000003010 T sws_scale
0000000000003020 T sws_getContext
")
set(expect_plain "sws_scale;sws_getContext")
foreach(name IN LISTS case_names)
  tralume_ffmpeg_functions(functions "${case_${name}}")
  expect_equal("functions of '${name}'" "${functions}" "${expect_${name}}")
endforeach()

# The entries assemble (a name twice would be a duplicate label), and the protection marks follow
# the compiler's __CET__ value.
file(MAKE_DIRECTORY ${WORK_DIR})
tralume_ffmpeg_functions(functions "${case_versions}${case_weak}")
foreach(cet 0 3)
  tralume_ffmpeg_assembly(text ${cet} ${functions})
  file(WRITE ${WORK_DIR}/entries_${cet}.S "${text}")
  execute_process(COMMAND ${CC} -c ${WORK_DIR}/entries_${cet}.S -o ${WORK_DIR}/entries_${cet}.o
    RESULT_VARIABLE rc ERROR_VARIABLE errors)
  expect_equal("assembling with __CET__ ${cet}" "${rc}${errors}" "0")
  execute_process(COMMAND readelf -n ${WORK_DIR}/entries_${cet}.o OUTPUT_VARIABLE notes)
  execute_process(COMMAND objdump -d ${WORK_DIR}/entries_${cet}.o OUTPUT_VARIABLE code)
  string(REGEX MATCHALL "<av_[a-z_]+>:\n[^\n]*endbr64" marked "${code}")
  list(LENGTH marked marked_count)
  set(has_note NO)
  if(notes MATCHES "x86 feature: IBT, SHSTK")
    set(has_note YES)
  endif()
  if(cet EQUAL 0)
    expect_equal("property note without protection" "${has_note}" "NO")
    expect_equal("entries with a landing mark without protection" "${marked_count}" "0")
  else()
    expect_equal("property note with protection" "${has_note}" "YES")
    expect_equal("entries with a landing mark with protection" "${marked_count}" "4")
  endif()
  # Unwind information for the common path and every entry.
  execute_process(COMMAND readelf --debug-dump=frames ${WORK_DIR}/entries_${cet}.o OUTPUT_VARIABLE frames)
  string(REGEX MATCHALL "FDE cie=" described "${frames}")
  list(LENGTH described described_count)
  expect_equal("functions with unwind information" "${described_count}" "5")
endforeach()

# The C++ compiler says whether control flow is protected, from the C++ flags or by its own
# default; flags that only C++ takes do not spoil the answer.
tralume_ffmpeg_cet(plain ${CXX} "")
tralume_ffmpeg_cet(protected ${CXX} "-O2 -fcf-protection")
tralume_ffmpeg_cet(branch ${CXX} "-fcf-protection=branch")
tralume_ffmpeg_cet(cxx_only ${CXX} "-std=c++17 -fno-rtti -fcf-protection")
expect_equal("__CET__ with -fcf-protection" "${protected}" "3")
expect_equal("__CET__ with -fcf-protection=branch" "${branch}" "1")
expect_equal("__CET__ with -fcf-protection among C++-only flags" "${cxx_only}" "3")
execute_process(COMMAND ${CXX} -dM -E -x c++ /dev/null OUTPUT_VARIABLE macros)
if(NOT macros MATCHES "__CET__")
  expect_equal("__CET__ of the compiler's default" "${plain}" "0")
endif()

if(failures)
  message(FATAL_ERROR "${failures} failed")
endif()
