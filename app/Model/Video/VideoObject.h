#pragma once
// The answer of the video list requests (hot, liked, search, own and class lists).

#include "Model/Base/Answer.h"
#include "Model/Video/VideoItem.h"

namespace zun {

class VideoObject final : public ListAnswer<"VideoObject", VideoItem> { };

}
