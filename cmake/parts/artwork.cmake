# The artwork package and its compositor: the package parser, the scene uniform and
# layers, the GL pipeline and the linear-light shader. The editor composes its views over
# the scenes, so these sources are part of the editor library (cmake/parts/ui.cmake lists
# src/artwork/*.cpp, not its baked/ folder); quorva_artwork names that library for the
# targets below. The four baker sources (tools/bake) are embedded as data for the source
# fingerprint, and the shader from assets/shaders/scene.glsl; both rebuild their object
# when a file changes.
add_library(quorva_artwork INTERFACE)
target_link_libraries(quorva_artwork INTERFACE quorva_ui)

set(QUORVA_BAKE_DIR ${CMAKE_SOURCE_DIR}/tools/bake)
set(QUORVA_BAKE_SOURCES ${QUORVA_BAKE_DIR}/scene.cpp ${QUORVA_BAKE_DIR}/lighting.cpp
  ${QUORVA_BAKE_DIR}/bake.cpp ${QUORVA_BAKE_DIR}/package.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/artwork/sources.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUORVA_BAKE_DIR=\"${QUORVA_BAKE_DIR}\""
  OBJECT_DEPENDS "${QUORVA_BAKE_SOURCES}")

# Tests under tests/artwork/, the package's fuzz target and the artwork benchmark link it;
# the three deliverables and the tests that draw the product's own scenes embed the baked
# package. Those targets exist only once the top file has run, hence the deferred call.
quorva_link_matching("^(artwork_.*_(test|fuzz|bench)|artwork_bench)$" quorva_artwork)
function(quorva_wire_artwork)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    if(target STREQUAL "artwork_bake_test")
      add_dependencies(${target} quorva_bake)
    endif()
    if(target MATCHES "^(quorva-amp-pro-vst3|quorva_amp_pro|quorva-amp-pro-standalone|quorva-amp-pro-standalone-host|artwork_views_test|walkthrough_editor_video_test)$")
      quorva_embed_artwork(${target})
    endif()
  endforeach()
  # The layout export must write exactly the committed manifests the bake reads. It runs on
  # one thread, so the ThreadSanitizer build, which builds the tests alone, leaves it out.
  if(QUORVA_TESTS AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=thread")
    add_test(NAME LayoutExport.WritesTheCommittedManifests
      COMMAND ${CMAKE_COMMAND} -DEXPORTER=$<TARGET_FILE:quorva_layout_export>
        -DOUT=${CMAKE_BINARY_DIR}/layout_export -DGOLDEN=${CMAKE_SOURCE_DIR}/assets/layout
        -P ${CMAKE_SOURCE_DIR}/cmake/check_layout_export.cmake)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorva_wire_artwork)

set(QUORVA_SCENE_SHADER ${CMAKE_SOURCE_DIR}/assets/shaders/scene.glsl)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/artwork/pipeline.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUORVA_SCENE_SHADER=\"${QUORVA_SCENE_SHADER}\""
  OBJECT_DEPENDS "${QUORVA_SCENE_SHADER}")

# Our own baker (tools/bake): bake.cpp includes the other three sources. It links the
# artwork library for the source fingerprint, never a package.
add_executable(quorva_bake ${QUORVA_BAKE_DIR}/bake.cpp)
target_link_libraries(quorva_bake PRIVATE quorva_artwork)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/generated/bake_path.hpp
  CONTENT "#pragma once\n#define QUORVA_BAKE_PATH \"$<TARGET_FILE:quorva_bake>\"\n")

# The layout export (tools/layout_export): measures the four product views as the editor
# does and writes their manifests; linked without a package.
add_executable(quorva_layout_export ${CMAKE_SOURCE_DIR}/tools/layout_export/layout_export.cpp)
target_link_libraries(quorva_layout_export PRIVATE quorva_ui)

# The real bake. The committed view manifests (assets/layout/*.json, which the layout
# export must reproduce) are baked by quorva_bake whenever a manifest or a baker source
# changes (not when the baker is merely relinked: the four sources decide its output), and
# the package becomes an object of its own, quorva_artwork_package, that
# quorva_embed_artwork() links into a deliverable or a test that asks for it; everything
# else keeps the weak empty package and draws plain widgets. The bake takes a few seconds.
file(GLOB QUORVA_VIEW_MANIFESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/layout/*.json)
if(QUORVA_VIEW_MANIFESTS)
  set(QUORVA_ARTWORK_PACKAGE ${CMAKE_BINARY_DIR}/artwork/package.bin)
  add_custom_command(OUTPUT ${QUORVA_ARTWORK_PACKAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/artwork
    COMMAND quorva_bake ${QUORVA_ARTWORK_PACKAGE} ${QUORVA_VIEW_MANIFESTS}
    DEPENDS ${QUORVA_VIEW_MANIFESTS} ${QUORVA_BAKE_SOURCES}
    COMMENT "Baking the artwork package" VERBATIM)
  add_library(quorva_artwork_package OBJECT ${CMAKE_SOURCE_DIR}/src/artwork/baked/embedded_package.cpp
    ${QUORVA_ARTWORK_PACKAGE})
  target_include_directories(quorva_artwork_package PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(quorva_artwork_package PRIVATE norve)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/src/artwork/baked/embedded_package.cpp PROPERTIES
    COMPILE_DEFINITIONS "QUORVA_ARTWORK_PACKAGE=\"${QUORVA_ARTWORK_PACKAGE}\""
    OBJECT_DEPENDS "${QUORVA_ARTWORK_PACKAGE}")
endif()
function(quorva_embed_artwork target)
  if(TARGET quorva_artwork_package)
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:quorva_artwork_package>)
  endif()
endfunction()
