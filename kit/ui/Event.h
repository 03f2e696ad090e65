#pragma once
// The event that carries the touches of one moment, in place of the phone's event.

#include "kit/ui/Touch.h"

namespace kit {

struct Event {
    TouchSet touches;
    double timestamp = 0;
};

}
