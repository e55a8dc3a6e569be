# The update notice's HTTPS client: libcurl built on OpenSSL. Its test runs a TLS server of
# its own on the loopback address and makes the certificates with OpenSSL at run time.
find_package(CURL REQUIRED)
target_link_libraries(quorva PUBLIC CURL::libcurl)
find_package(OpenSSL REQUIRED)

function(quorva_wire_https_tests)
  foreach(test maintenance_https_get_test)
    if(TARGET ${test})
      target_link_libraries(${test} PRIVATE OpenSSL::SSL OpenSSL::Crypto)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorva_wire_https_tests)
