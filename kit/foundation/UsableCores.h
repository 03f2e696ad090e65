#pragma once
// How many processor cores the process may run on: the cores of its affinity mask
// (sched_getaffinity), which taskset, a container's cpuset or a CI runner narrows, not the
// machine's count. Every pool of threads in the client is sized from it, so that a process
// given one core does not start a thread per core of the machine that then only take turns.

namespace kit {

// At least 1; the machine's count when the mask cannot be read.
[[nodiscard]] unsigned usableCores();

}
