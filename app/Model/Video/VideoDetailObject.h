#pragma once
// The answer of the video detail request.

#include "Model/Base/Answer.h"
#include "Model/Video/VideoDetailBody.h"

namespace zun {

class VideoDetailObject final : public BodyAnswer<"VideoDetailObject", VideoDetailBody> { };

}
