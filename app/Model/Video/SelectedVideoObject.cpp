#include "Model/Video/SelectedVideoObject.h"

#include "Model/Base/AnswerSteps.h"

#include <nlohmann/json.hpp>

namespace zun {

template class ListAnswer<SelectedVideoObject::kName, SelectedVideoItem>;

void SelectedVideoObject::completeFromDictionary(const nlohmann::json& dictionary)
{
    ListAnswer::completeFromDictionary(dictionary);
    // A class without a list of videos has nothing to show, so it does not enter the body.
    if (body)
        std::erase_if(*body, [](const auto& item) { return !item->list; });
}

}
