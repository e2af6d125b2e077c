cmake_minimum_required(VERSION 3.25)
# Fails when a source file includes a header from a folder above its own.
# Run as: cmake -DSOURCE_DIR=<src> -P CheckLayers.cmake
#
# Ranks, lowest first. A folder may include its own files and those of lower ranks; folders of
# one rank never include each other. Each Providers/<Name> is a folder of its own.
# Platform/*.h are the platform interfaces; Platform/<Backend>/ are the Linux implementations,
# which may use anything below App and are built only by the composition root (Application, main.cpp).
# main.cpp sits above every folder.
set(MURVANE_LAYERS
  "Support"
  "Network;Settings"
  "Platform"
  "Audio;Hotkey;Injection"
  "Transcription"
  "Cleanup;Corrections;History"
  "Learning"
  "Providers"
  "Instant"
  "Auth;Update"
  "App"
  "Theme"
  "Overlay;Tray;MainWindow"
  "Views"
  "Application")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(rank 0)
foreach(layer IN LISTS MURVANE_LAYERS)
  string(REPLACE ";" "|" layer "${layer}")
  string(REPLACE "|" ";" names "${layer}")
  foreach(name IN LISTS names)
    set(RANK_${name} ${rank})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()
set(RANK_main.cpp ${rank})
set(RANK_PlatformBackend ${RANK_Application})
math(EXPR RANK_Platform_limit "${RANK_App} - 1")

# The folder a path (relative to src/) belongs to, as the layer table names it.
function(folder_of path out)
  string(REGEX MATCH "^[^/]+" top "${path}")
  if(top STREQUAL "Providers")
    string(REGEX MATCH "^Providers/[^/]+" name "${path}")
  elseif(top STREQUAL "Platform" AND path MATCHES "^Platform/[^/]+/")
    set(name "PlatformBackend")
  else()
    set(name "${top}")
  endif()
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

function(rank_of folder out)
  if(folder MATCHES "^Providers/")
    set(${out} "${RANK_Providers}" PARENT_SCOPE)
  elseif(DEFINED RANK_${folder})
    set(${out} "${RANK_${folder}}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Every include directive, however it is spaced or indented: the compiler reads them all.
set(include_pattern "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(problems "")
foreach(source IN LISTS sources)
  if(source STREQUAL "main.cpp")
    set(from "main.cpp")
  else()
    folder_of("${source}" from)
  endif()
  rank_of("${from}" from_rank)
  if(from_rank STREQUAL "")
    string(APPEND problems "  ${source}: folder ${from} has no place in the layer table\n")
    continue()
  endif()
  get_filename_component(source_folder "${source}" DIRECTORY)
  file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "${include_pattern}")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "${include_pattern}" directive "${line}")
    set(quote "${CMAKE_MATCH_1}")
    set(header "${CMAKE_MATCH_2}")
    # A path that climbs hides which folder it reaches; ours are written from src/.
    if(header MATCHES "(^|/)\\.\\.(/|$)")
      string(APPEND problems "  ${source} includes ${header}: write it from src/, without ../\n")
      continue()
    endif()
    # Quotes look beside the including file first, as the compiler does.
    if(quote STREQUAL "\"" AND NOT source_folder STREQUAL "" AND EXISTS "${SOURCE_DIR}/${source_folder}/${header}")
      set(header "${source_folder}/${header}")
    endif()
    # Ours when its first folder is one of src/ (with angle brackets too: <App/…> finds src/App).
    string(REGEX MATCH "^[^/]+/" top "${header}")
    if(top STREQUAL "" OR NOT IS_DIRECTORY "${SOURCE_DIR}/${top}")
      continue() # the file's own folder, generated or third-party
    endif()
    folder_of("${header}" to)
    if(to STREQUAL from)
      continue()
    endif()
    rank_of("${to}" to_rank)
    if(to STREQUAL "PlatformBackend")
      if(NOT from STREQUAL "Application" AND NOT from STREQUAL "main.cpp")
        string(APPEND problems "  ${source} includes ${header}: only the composition root builds platform backends\n")
      endif()
    elseif(to_rank STREQUAL "")
      string(APPEND problems "  ${source} includes ${header}: folder ${to} has no place in the layer table\n")
    elseif(from STREQUAL "PlatformBackend")
      if(to_rank GREATER RANK_Platform_limit)
        string(APPEND problems "  ${source} includes ${header}: a platform backend uses nothing from App or above\n")
      endif()
    elseif(NOT to_rank LESS from_rank)
      string(APPEND problems "  ${source} includes ${header}: ${from} may not include ${to}\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes against the layer order:\n${problems}")
endif()
list(LENGTH sources count)
message(STATUS "layering: ${count} files, every include goes down")
