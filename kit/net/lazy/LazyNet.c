/* Opens libcurl on the first call into it (see LazyNet.S). */

#define ZUN_LAZY_GROUP network
#include "kit/foundation/lazy/LazyGroup.inc.c"
