#include "Model/Base/ModelRegistry.h"

#include "Model/Base/BaseObject.h"
#include "Model/Dynamic/DynamicCommentItem.h"
#include "Model/Dynamic/DynamicItem.h"
#include "Model/Dynamic/DynamicObject.h"
#include "Model/Game/GameDetailBody.h"
#include "Model/Game/GameDetailObject.h"
#include "Model/Game/GameItem.h"
#include "Model/Game/HotGameObject.h"
#include "Model/Game/HotUserItem.h"
#include "Model/Game/HotUserObject.h"
#include "Model/Login/LoginBody.h"
#include "Model/Login/LoginObject.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "Model/Record/HistoryObject.h"
#include "Model/Record/RecordObject.h"
#include "Model/User/AddressFriendsItem.h"
#include "Model/User/AddressFriendsObject.h"
#include "Model/User/FriendsItem.h"
#include "Model/User/FriendsObject.h"
#include "Model/User/NearbyUserItem.h"
#include "Model/User/NearbyUserObject.h"
#include "Model/User/Photo.h"
#include "Model/User/UserBody.h"
#include "Model/User/UserInfoObject.h"
#include "Model/Video/AdvItem.h"
#include "Model/Video/AdvObject.h"
#include "Model/Video/CollectionItem.h"
#include "Model/Video/CollectionObject.h"
#include "Model/Video/SelectedVideoItem.h"
#include "Model/Video/SelectedVideoObject.h"
#include "Model/Video/VideoAuthor.h"
#include "Model/Video/VideoCommentItem.h"
#include "Model/Video/VideoCommentObject.h"
#include "Model/Video/VideoDetailBody.h"
#include "Model/Video/VideoDetailObject.h"
#include "Model/Video/VideoItem.h"
#include "Model/Video/VideoObject.h"

#include <algorithm>
#include <array>

namespace zun {

namespace {

    using Factory = std::shared_ptr<BaseObject> (*)();

    template<typename T> std::shared_ptr<BaseObject> make()
    {
        return std::make_shared<T>();
    }

    struct Entry {
        std::string_view name;
        Factory factory;
    };

    // Kept in alphabetical order for the binary search below.
    constexpr std::array kEntries = {
        Entry { "AddressFriendsItem", &make<AddressFriendsItem> },
        Entry { "AddressFriendsObject", &make<AddressFriendsObject> },
        Entry { "AdvItem", &make<AdvItem> },
        Entry { "AdvObject", &make<AdvObject> },
        Entry { "BaseObject", &make<BaseObject> },
        Entry { "CollectionItem", &make<CollectionItem> },
        Entry { "CollectionObject", &make<CollectionObject> },
        Entry { "DynamicCommentItem", &make<DynamicCommentItem> },
        Entry { "DynamicItem", &make<DynamicItem> },
        Entry { "DynamicObject", &make<DynamicObject> },
        Entry { "FriendsItem", &make<FriendsItem> },
        Entry { "FriendsObject", &make<FriendsObject> },
        Entry { "GameDetailBody", &make<GameDetailBody> },
        Entry { "GameDetailObject", &make<GameDetailObject> },
        Entry { "GameItem", &make<GameItem> },
        Entry { "HistoryObject", &make<HistoryObject> },
        Entry { "HotGameObject", &make<HotGameObject> },
        Entry { "HotUserItem", &make<HotUserItem> },
        Entry { "HotUserObject", &make<HotUserObject> },
        Entry { "LoginBody", &make<LoginBody> },
        Entry { "LoginObject", &make<LoginObject> },
        Entry { "MessageItem", &make<MessageItem> },
        Entry { "MessageObject", &make<MessageObject> },
        Entry { "NearbyUserItem", &make<NearbyUserItem> },
        Entry { "NearbyUserObject", &make<NearbyUserObject> },
        Entry { "Photo", &make<Photo> },
        Entry { "RecordObject", &make<RecordObject> },
        Entry { "SelectedVideoItem", &make<SelectedVideoItem> },
        Entry { "SelectedVideoObject", &make<SelectedVideoObject> },
        Entry { "UserBody", &make<UserBody> },
        Entry { "UserInfoObject", &make<UserInfoObject> },
        Entry { "VideoAuthor", &make<VideoAuthor> },
        Entry { "VideoCommentItem", &make<VideoCommentItem> },
        Entry { "VideoCommentObject", &make<VideoCommentObject> },
        Entry { "VideoDetailBody", &make<VideoDetailBody> },
        Entry { "VideoDetailObject", &make<VideoDetailObject> },
        Entry { "VideoItem", &make<VideoItem> },
        Entry { "VideoObject", &make<VideoObject> },
    };

    static_assert(std::ranges::is_sorted(kEntries, {}, &Entry::name));

}

std::shared_ptr<BaseObject> ModelRegistry::makeObject(std::string_view className)
{
    auto it = std::ranges::lower_bound(kEntries, className, {}, &Entry::name);
    if (it == kEntries.end() || it->name != className)
        return nullptr;
    return it->factory();
}

std::vector<std::string_view> ModelRegistry::classNames()
{
    std::vector<std::string_view> names;
    for (const auto& entry : kEntries)
        names.push_back(entry.name);
    return names;
}

}
