#pragma once
// libcurl for the whole process, shared by the HTTP client and the channel. The program
// opens libcurl on the first call into it, which each client makes on a thread of its own.

namespace kit::CurlLibrary {

// Where a client is made: libcurl sets OpenSSL up, with its configuration, on the thread
// of the first transfer, and OpenSSL then registers its clean-up at exit. That clean-up
// would run before the client's own end and leave the transfer thread's OpenSSL state
// behind; set up here first, it runs after the client has ended its threads.
void orderCleanUpAfterClients();
// Readies libcurl once for the process; later calls do nothing.
void prepare();

}
