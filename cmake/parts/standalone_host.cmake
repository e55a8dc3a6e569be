# The framework's standalone host (norve/standalone/): devices over RtAudio, MIDI over
# RtMidi, the JACK session client, and ALSA itself for its messages, which go to the log.
# Only the standalone program's host module, the host's own tests (tests/norve/standalone/)
# and fuzz targets named standalone_* link it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NORVE_AUDIO REQUIRED IMPORTED_TARGET rtaudio rtmidi jack alsa)

file(GLOB NORVE_STANDALONE_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/norve/standalone/*.cpp)
add_library(norve_standalone STATIC ${NORVE_STANDALONE_SOURCES})
# Window mode shows the plug-in's editor through the framework's editor host.
target_link_libraries(norve_standalone PUBLIC norve norve_editor PRIVATE PkgConfig::NORVE_AUDIO)

target_link_libraries(quorva-amp-pro-standalone-host PRIVATE norve_standalone)

function(quorva_wire_standalone_host)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    if(target MATCHES "^(norve_)?standalone_")
      target_link_libraries(${target} PRIVATE norve_standalone PkgConfig::NORVE_AUDIO)
      # The host tests run the program itself.
      if(TARGET quorva-amp-pro-standalone AND target MATCHES "_test$")
        add_dependencies(${target} quorva-amp-pro-standalone)
        target_compile_definitions(${target} PRIVATE
          QUORVA_STANDALONE_PROGRAM="$<TARGET_FILE:quorva-amp-pro-standalone>")
      endif()
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorva_wire_standalone_host)
