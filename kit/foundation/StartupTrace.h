#pragma once
// Time stamps of the program's start-up, for finding where the time to the first frame
// goes. With ZUN_STARTUP_TRACE=1 in the environment each mark writes one line to the log
// with the milliseconds since the process was started; otherwise a mark costs one check.

namespace kit {

void startupMark(const char* what);

}
