/* Entry points of libcurl for the program, which opens it on the first call into it instead
 * of at start: with what it pulls in (TLS, Kerberos, LDAP, SSH, IDN and the rest) it is 24
 * of the program's shared libraries, and the first frame of the shell needs none of them.
 * The HTTP client makes its first call on its own transfer thread.
 *
 * How the entries work is in kit/foundation/lazy/LazyEntries.inc.S. A new call into
 * libcurl must be added to the list below, or the program links it again and the check
 * after linking says so. Only x86-64 is written here; elsewhere the program links libcurl
 * as the tests do. */

#define ZUN_LAZY_GROUP network
#define ZUN_LAZY_SYMBOLS(X) \
    X(curl_easy_cleanup) \
    X(curl_easy_getinfo) \
    X(curl_easy_init) \
    X(curl_easy_reset) \
    X(curl_easy_setopt) \
    X(curl_easy_strerror) \
    X(curl_global_init) \
    X(curl_mime_addpart) \
    X(curl_mime_data) \
    X(curl_mime_data_cb) \
    X(curl_mime_filename) \
    X(curl_mime_free) \
    X(curl_mime_init) \
    X(curl_mime_name) \
    X(curl_mime_type) \
    X(curl_multi_add_handle) \
    X(curl_multi_cleanup) \
    X(curl_multi_info_read) \
    X(curl_multi_init) \
    X(curl_multi_perform) \
    X(curl_multi_poll) \
    X(curl_multi_remove_handle) \
    X(curl_multi_wakeup) \
    X(curl_slist_append) \
    X(curl_slist_free_all)

#include "kit/foundation/lazy/LazyEntries.inc.S"
