/*
 * Sets up OpenSSL early, with its configuration, and runs libcurl's global initialisation at most
 * once per process.
 */
#include "kit/net/CurlLibrary.h"

#include <curl/curl.h>
#include <mutex>
#include <openssl/crypto.h>

namespace kit::CurlLibrary {

void orderCleanUpAfterClients()
{
    OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
}

void prepare()
{
    static std::once_flag ready;
    std::call_once(ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}
