# The update notice's HTTPS client: libcurl built on OpenSSL. Its test runs a TLS server of
# its own on the loopback address and makes the certificates with OpenSSL at run time.
find_package(CURL REQUIRED)
target_link_libraries(quorva PUBLIC CURL::libcurl)
find_package(OpenSSL REQUIRED)
quorva_link_test(maintenance_https_get_test OpenSSL::SSL OpenSSL::Crypto)
