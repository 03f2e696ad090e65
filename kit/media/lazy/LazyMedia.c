/* Opens the media libraries on the first call into them (see LazyMedia.S). */

#define ZUN_LAZY_GROUP media
#include "kit/foundation/lazy/LazyGroup.inc.c"
