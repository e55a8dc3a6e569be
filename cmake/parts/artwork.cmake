# The artwork package and its compositor, quorva_artwork: the package parser, the scene
# uniform and layers, the GL pipeline and the linear-light shader. The four baker sources
# (tools/bake) are embedded as data for the source fingerprint, and the shader from
# assets/shaders/scene.glsl; both rebuild their object when a file changes.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
file(GLOB QUORVA_ARTWORK_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/artwork/*.cpp)
add_library(quorva_artwork STATIC ${QUORVA_ARTWORK_SOURCES})
target_link_libraries(quorva_artwork PUBLIC quorva_ui norve_gpu ZLIB::ZLIB PRIVATE OpenSSL::Crypto)

set(QUORVA_BAKE_DIR ${CMAKE_SOURCE_DIR}/tools/bake)
set(QUORVA_BAKE_SOURCES ${QUORVA_BAKE_DIR}/scene.cpp ${QUORVA_BAKE_DIR}/lighting.cpp
  ${QUORVA_BAKE_DIR}/bake.cpp ${QUORVA_BAKE_DIR}/package.cpp)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/artwork/sources.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUORVA_BAKE_DIR=\"${QUORVA_BAKE_DIR}\""
  OBJECT_DEPENDS "${QUORVA_BAKE_SOURCES}")

# Tests under tests/artwork/, the package's fuzz target and the artwork benchmark link it;
# those targets exist only once the top file has run, hence the deferred call.
function(quorva_wire_artwork)
  get_property(targets DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    if(target MATCHES "^artwork_.*_(test|fuzz|bench)$" OR target STREQUAL "artwork_bench")
      target_link_libraries(${target} PRIVATE quorva_artwork)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorva_wire_artwork)

set(QUORVA_SCENE_SHADER ${CMAKE_SOURCE_DIR}/assets/shaders/scene.glsl)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/artwork/pipeline.cpp PROPERTIES
  COMPILE_DEFINITIONS "QUORVA_SCENE_SHADER=\"${QUORVA_SCENE_SHADER}\""
  OBJECT_DEPENDS "${QUORVA_SCENE_SHADER}")
