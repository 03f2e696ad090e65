/*
 * Compiles the video detail body answer once here, over VideoDetailBody with BodyRule::ObjectOnly.
 */
#include "Model/Video/VideoDetailObject.h"

#include "Model/Base/AnswerSteps.h"

namespace zun {

template class BodyAnswer<VideoDetailObject::kName, VideoDetailBody, BodyRule::ObjectOnly>;

}
