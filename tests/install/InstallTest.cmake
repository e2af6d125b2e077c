cmake_minimum_required(VERSION 3.16)
# `cmake --install` into a fresh prefix: the executable, the desktop file that registers the
# sign-in schemes, the icon that file names, where icon themes look for it, and the README the
# app points to. The installed entry then opens a murvane: link through the generic xdg-open of
# desktops without an opener of their own (openbox, i3).
# Usage: cmake -DBUILD_DIR=<build> -DWORK_DIR=<scratch> -P InstallTest.cmake
set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(executable "${prefix}/bin/murvane")
if(NOT EXISTS "${executable}" OR IS_DIRECTORY "${executable}")
  message(FATAL_ERROR "no executable at ${executable}")
endif()
file(READ "${executable}" magic LIMIT 4 HEX)
if(NOT magic STREQUAL "7f454c46")
  message(FATAL_ERROR "${executable} is not a program")
endif()

set(desktop "${prefix}/share/applications/murvane.desktop")
if(NOT EXISTS "${desktop}")
  message(FATAL_ERROR "no desktop file at ${desktop}")
endif()
file(STRINGS "${desktop}" lines)
foreach(expected "Exec=murvane %u" "Icon=murvane")
  if(NOT expected IN_LIST lines)
    message(FATAL_ERROR "the desktop file lacks \"${expected}\"")
  endif()
endforeach()
list(FILTER lines INCLUDE REGEX "^MimeType=")
if(NOT lines MATCHES "x-scheme-handler/murvane;")
  message(FATAL_ERROR "the desktop file registers no murvane: scheme (${lines})")
endif()

set(icon "${prefix}/share/icons/hicolor/scalable/apps/murvane.svg")
if(NOT EXISTS "${icon}")
  message(FATAL_ERROR "the icon the desktop file names is not installed at ${icon}")
endif()
if(NOT EXISTS "${prefix}/share/doc/murvane/README.md")
  message(FATAL_ERROR "the README is not installed at ${prefix}/share/doc/murvane/README.md")
endif()

# The scheme handlers' database, which GIO and the generic xdg-open read.
find_program(update_desktop_database update-desktop-database)
if(NOT update_desktop_database)
  message(FATAL_ERROR "update-desktop-database is not installed (desktop-file-utils, scripts/install-deps)")
endif()
if(NOT EXISTS "${prefix}/share/applications/mimeinfo.cache")
  message(FATAL_ERROR "the install left no mimeinfo.cache in share/applications")
endif()
file(STRINGS "${prefix}/share/applications/mimeinfo.cache" handlers REGEX "^x-scheme-handler/murvane=")
if(NOT handlers MATCHES "murvane.desktop")
  message(FATAL_ERROR "the install's mimeinfo.cache names no handler of murvane: links")
endif()

# The executable replaced by one that writes down its arguments, the user's own folders empty,
# and no desktop named: xdg-open takes its generic path.
set(opened "${WORK_DIR}/opened")
file(REMOVE "${opened}")
file(WRITE "${executable}" "#!/bin/sh\nprintf '%s\\n' \"$@\" > '${opened}'\n")
file(CHMOD "${executable}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
file(MAKE_DIRECTORY "${WORK_DIR}/home/config" "${WORK_DIR}/home/data")
set(display "$ENV{DISPLAY}")
if(display STREQUAL "")
  set(display ":0")
endif()
execute_process(COMMAND env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u GNOME_DESKTOP_SESSION_ID
    -u KDE_FULL_SESSION -u MATE_DESKTOP_SESSION_ID -u BROWSER
    "HOME=${WORK_DIR}/home" "XDG_CONFIG_HOME=${WORK_DIR}/home/config" "XDG_DATA_HOME=${WORK_DIR}/home/data"
    "XDG_CONFIG_DIRS=${WORK_DIR}/home/none" "XDG_DATA_DIRS=${prefix}/share" "DISPLAY=${display}"
    "PATH=${prefix}/bin:/usr/bin:/bin"
    xdg-open "murvane://auth-callback?code=abc"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 30)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "xdg-open could not open a murvane: link with the installed entry (${result}):\n${output}")
endif()
file(READ "${opened}" arguments)
if(NOT arguments STREQUAL "murvane://auth-callback?code=abc\n")
  message(FATAL_ERROR "xdg-open started the installed executable with \"${arguments}\"")
endif()
file(REMOVE_RECURSE "${prefix}" "${WORK_DIR}/home")
