cmake_minimum_required(VERSION 3.25)
# Builds one program that reaches up from the lowest layer into the central state, twice: linked
# with murvane_core, as a test of that layer is, it must fail to link on the missing state; linked
# with murvane_app it must build, so the failure is the layer's and nothing else's.
# Run as: cmake -DBUILD_DIR=<build> -P LinkLayersTest.cmake

if(NOT BUILD_DIR)
  message(FATAL_ERROR "BUILD_DIR is not set")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layering_probe_low_layer
                RESULT_VARIABLE low_result OUTPUT_VARIABLE low_output ERROR_VARIABLE low_output)
if(low_result EQUAL 0)
  message(FATAL_ERROR "A low-layer program that uses the central state linked:\n${low_output}")
endif()
if(NOT low_output MATCHES "undefined reference to [^\n]*AppState")
  message(FATAL_ERROR "The low-layer program failed for another reason than the missing state:\n${low_output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target layering_probe_own_layer
                RESULT_VARIABLE own_result OUTPUT_VARIABLE own_output ERROR_VARIABLE own_output)
if(NOT own_result EQUAL 0)
  message(FATAL_ERROR "The same program linked with murvane_app did not build:\n${own_output}")
endif()
message(STATUS "link layers: a low layer that reaches upward does not link")
