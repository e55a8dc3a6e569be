# Unicode services for the product: full lower-case mapping, the white-space property and
# extended grapheme clusters (preset names and folders).
find_package(ICU REQUIRED COMPONENTS uc i18n)
target_link_libraries(quorva PUBLIC ICU::uc ICU::i18n)
