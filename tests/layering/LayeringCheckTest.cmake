cmake_minimum_required(VERSION 3.25)
# Runs CheckLayers.cmake over the small trees in fixtures/: the good one, which uses every form an
# include can take going down, must pass; every other tree must fail, naming the include it holds.
# Run as: cmake -P LayeringCheckTest.cmake

set(here "${CMAKE_CURRENT_LIST_DIR}")
set(failures "")

function(run_check tree out_result out_output)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${here}/fixtures/${tree}" -P "${here}/CheckLayers.cmake"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  set(${out_result} "${result}" PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

function(expect_pass tree)
  run_check("${tree}" result output)
  if(NOT result EQUAL 0)
    string(APPEND failures "${tree}: should pass, but the check said:\n${output}\n")
    set(failures "${failures}" PARENT_SCOPE)
  endif()
endfunction()

function(expect_failure tree problem)
  run_check("${tree}" result output)
  if(result EQUAL 0)
    string(APPEND failures "${tree}: should fail, but passed\n")
  else()
    string(FIND "${output}" "${problem}" at)
    if(at EQUAL -1)
      string(APPEND failures "${tree}: failed without \"${problem}\":\n${output}\n")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect_pass(good)
expect_failure(spaced-hash "Support/Log.h includes App/AppState.h: Support may not include App")
expect_failure(indented "Support/Log.h includes App/AppState.h: Support may not include App")
expect_failure(angle-brackets "Support/Log.h includes App/AppState.h: Support may not include App")
expect_failure(climbing "Support/Log.cpp includes ../App/AppState.h: write it from src/")
# Quotes find a file beside the including one before src/ (Platform/X11/Backend.h here).
expect_failure(beside-the-file "Platform/Clipboard.h includes Platform/X11/Backend.h: only the composition root")
expect_failure(main-unplaced-folder "main.cpp includes Tools/Helper.h: folder Tools has no place")
expect_failure(tray-above-views "Tray/TrayMenu.h includes Views/ViewHost.h: Tray may not include Views")

if(failures)
  message(FATAL_ERROR "The layering check misjudged a tree:\n${failures}")
endif()
message(STATUS "layering check: every fixture tree judged as expected")
