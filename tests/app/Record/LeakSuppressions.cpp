// The sound system's device thread asks the session bus for a higher priority, and the
// bus library keeps that connection for the life of the process; the leak checker is
// told to ignore that one library's allocations.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}
