// What the leak checker of the sanitizer builds is told to ignore: allocations that live
// as long as the process on purpose, in libraries whose bookkeeping it cannot follow.
// Fontconfig links its patterns by offsets; the sound system's device thread asks the
// session bus for a higher priority and the bus library keeps that connection until exit.
// The run loop refers to this file so that the linker always keeps it.

namespace kit {

const char* leakSuppressions()
{
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}

}

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return kit::leakSuppressions();
}
#endif
