#include "kit/foundation/UsableCores.h"

#include <cerrno>
#include <sched.h>
#include <thread>
#include <vector>

namespace kit {

unsigned usableCores()
{
    // A mask for machines of more than 1024 cores is allocated: the fixed cpu_set_t would
    // make sched_getaffinity fail there.
    for (std::size_t cpus = 1024; cpus <= 1024 * 64; cpus *= 4) {
        std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        std::vector<cpu_set_t> mask((bytes + sizeof(cpu_set_t) - 1) / sizeof(cpu_set_t));
        if (::sched_getaffinity(0, bytes, mask.data()) == 0) {
            int count = CPU_COUNT_S(bytes, mask.data());
            return count > 0 ? static_cast<unsigned>(count) : 1U;
        }
        if (errno != EINVAL)
            break;
    }
    unsigned machine = std::thread::hardware_concurrency();
    return machine > 0 ? machine : 1U;
}

}
