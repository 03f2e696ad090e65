#pragma once
// The answer of the featured video classes request.

#include "Model/Base/Answer.h"
#include "Model/Video/SelectedVideoItem.h"

namespace zun {

class SelectedVideoObject final : public ListAnswer<"SelectedVideoObject", SelectedVideoItem> {
protected:
    void completeFromDictionary(const nlohmann::json& dictionary) override;
};

}
