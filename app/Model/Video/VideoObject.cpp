/*
 * Compiles ListAnswer once, in this unit, for VideoObject's VideoItem lists.
 */
#include "Model/Video/VideoObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

template class ListAnswer<VideoObject::kName, VideoItem>;

}
