# The platform stays behind the webshell interface: outside the GTK backend
# (webshell/gtk/) and the program entries that pick it, no file includes a
# header of GTK, GDK, WebKit, JavaScriptCore, GLib (GIO, GObject) or the
# (Ayatana) AppIndicator library. Checked each time the project is
# configured, so a violation fails the build on a clean machine and in CI.

set(VELLMOOR_LAYERING_FOLDERS config webshell window_rail shell host_api)
# Paths relative to the source root.
set(VELLMOOR_PLATFORM_FOLDER webshell/gtk/)
set(VELLMOOR_PROGRAM_ENTRIES shell/main.cpp shell/tests/e2e/e2e_shell_main.cpp)
set(VELLMOOR_PLATFORM_HEADER_REGEX
    "^[ \t]*#[ \t]*include[ \t]*[<\"](gtk/|gdk/|gdkx\\.h|gdk-pixbuf/|webkit2?/|jsc/|JavaScriptCore/|glib\\.h|glib/|glib-object\\.h|glib-unix\\.h|gio/|gobject/|gmodule\\.h|libayatana-appindicator|libappindicator|libayatana-|app-indicator)")

function(vellmoor_check_layering)
  set(patterns)
  foreach(folder ${VELLMOOR_LAYERING_FOLDERS})
    foreach(extension c cc cpp cxx h hh hpp)
      list(APPEND patterns ${CMAKE_SOURCE_DIR}/${folder}/*.${extension})
    endforeach()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${patterns})

  set(violations)
  foreach(source ${sources})
    string(FIND "${source}" "${VELLMOOR_PLATFORM_FOLDER}" in_platform)
    if(in_platform EQUAL 0 OR source IN_LIST VELLMOOR_PROGRAM_ENTRIES)
      continue()
    endif()
    file(STRINGS ${CMAKE_SOURCE_DIR}/${source} includes REGEX "${VELLMOOR_PLATFORM_HEADER_REGEX}")
    foreach(line ${includes})
      string(STRIP "${line}" line)
      list(APPEND violations "  ${source}: ${line}")
    endforeach()
  endforeach()

  if(violations)
    list(JOIN violations "\n" listing)
    message(FATAL_ERROR "Platform headers outside ${VELLMOOR_PLATFORM_FOLDER} and the program entries:\n${listing}\n"
      "Reach the platform through the webshell interface instead.")
  endif()
endfunction()
