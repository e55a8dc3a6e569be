# The toolkit's three fonts, embedded with .incbin straight from the files Debian installs
# (fonts-paratype, fonts-jetbrains-mono), so no font is ever looked up on the user's system.
set(NORVE_FONT_PT_SANS_REGULAR /usr/share/fonts/truetype/paratype/PTS55F.ttf)
set(NORVE_FONT_PT_SANS_BOLD /usr/share/fonts/truetype/paratype/PTS75F.ttf)
set(NORVE_FONT_JETBRAINS_MONO /usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf)
foreach(font NORVE_FONT_PT_SANS_REGULAR NORVE_FONT_PT_SANS_BOLD NORVE_FONT_JETBRAINS_MONO)
  if(NOT EXISTS ${${font}})
    message(FATAL_ERROR "The font file ${${font}} is missing. Install the Debian packages "
      "fonts-paratype and fonts-jetbrains-mono (scripts/install-deps.sh does).")
  endif()
endforeach()
set_source_files_properties(${CMAKE_SOURCE_DIR}/norve/gui/embedded_fonts.cpp PROPERTIES
  COMPILE_DEFINITIONS "NORVE_FONT_PT_SANS_REGULAR=\"${NORVE_FONT_PT_SANS_REGULAR}\";NORVE_FONT_PT_SANS_BOLD=\"${NORVE_FONT_PT_SANS_BOLD}\";NORVE_FONT_JETBRAINS_MONO=\"${NORVE_FONT_JETBRAINS_MONO}\""
  OBJECT_DEPENDS "${NORVE_FONT_PT_SANS_REGULAR};${NORVE_FONT_PT_SANS_BOLD};${NORVE_FONT_JETBRAINS_MONO}")
