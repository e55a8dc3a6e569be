# The embedded factory presets. A small generator built from the tree writes the 16 preset
# files with the project's own state and preset-file writers (so they carry this build's
# plug-in hash) as C++ data; the data library joins everything that links the product.
#
# The generator itself links the product library but not the data it produces: it marks
# itself with QUORVA_WITHOUT_FACTORY_PRESETS, which the link condition below reads.
add_executable(quorva_factory_presets_gen ${CMAKE_SOURCE_DIR}/tools/factory_presets.cpp)
target_link_libraries(quorva_factory_presets_gen PRIVATE quorva)
target_include_directories(quorva_factory_presets_gen PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(quorva_factory_presets_gen PROPERTIES QUORVA_WITHOUT_FACTORY_PRESETS ON)

set(QUORVA_FACTORY_PRESETS_CPP ${CMAKE_BINARY_DIR}/generated/factory_presets_data.cpp)
add_custom_command(
  OUTPUT ${QUORVA_FACTORY_PRESETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND quorva_factory_presets_gen ${QUORVA_FACTORY_PRESETS_CPP}
  DEPENDS quorva_factory_presets_gen ${CMAKE_SOURCE_DIR}/tools/factory_presets.hpp
  COMMENT "Writing the embedded factory presets"
  VERBATIM)

add_library(quorva_factory_presets STATIC ${QUORVA_FACTORY_PRESETS_CPP})
target_include_directories(quorva_factory_presets PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(quorva INTERFACE
  "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:QUORVA_WITHOUT_FACTORY_PRESETS>>>:quorva_factory_presets>")
