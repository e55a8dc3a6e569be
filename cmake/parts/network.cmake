# The update notice's HTTPS client: libcurl built on OpenSSL. Its tests, and those of the
# deliverables ending while a check runs, run a TLS server of their own on the loopback
# address (tests/support/https_server.hpp) and make the certificates with OpenSSL at run time.
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
# The client sets OpenSSL up itself, before libcurl does, to keep it from tearing itself down
# at exit under a running check (src/maintenance/https_get.hpp).
target_link_libraries(quorva PUBLIC CURL::libcurl OpenSSL::Crypto)
foreach(test maintenance_https_get_test plugin_exit_test)
  quorva_link_test(${test} OpenSSL::SSL OpenSSL::Crypto)
endforeach()
