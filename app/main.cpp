// The client's entry point.

#include "kit/foundation/Directories.h"
#include "kit/foundation/Log.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("zun 1.0");
            return 0;
        }
    }
    std::printf("Zun client (headless): home %s\n", kit::Directories::home().c_str());
    return 0;
}
