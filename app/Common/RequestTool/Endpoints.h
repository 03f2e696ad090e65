#pragma once
// The addresses of the community's API in one place: the path of every action the app
// calls and the one builder that joins the base address (the setting apiBaseURL), the
// path and the query values. The server reads its query from "&name=value" pairs right
// after the action's path (there is no "?"), and every value is escaped, so no caller
// joins an address by hand.

#include "Common/RequestTool/RequestTool.h"
#include "kit/foundation/Settings.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace zun {

class Endpoints {
public:
    // Signing in and the device record.
    static constexpr std::string_view kLogin = "/Login/loginAPI";
    static constexpr std::string_view kLoginBySdk = "/Login/loginBySdk";
    static constexpr std::string_view kSaveObject = "/Other/saveObject";

    // Users.
    static constexpr std::string_view kUserInfo = "/User/getUserInfoByParamAPI";
    static constexpr std::string_view kUserFaces = "/Other/getUserFaceByUidList";
    static constexpr std::string_view kFollow = "/User/followAndUnfollowAPI";
    static constexpr std::string_view kUserPlayGames = "/User/getUserPlayGamesAPI";

    // Videos.
    static constexpr std::string_view kHotVideos = "/Video/getHotVideoAPI";

    // Uploading a recording.
    static constexpr std::string_view kUploadVideoTask = "/Video/uploadVideoTaskAPI";
    static constexpr std::string_view kUploadVideo = "/Video/uploadVideoAPI";
    static constexpr std::string_view kIsUploadOver = "/Video/isUploadOverAPI";
    static constexpr std::string_view kUploadImage = "/Video/uploadImageAPI";
    static constexpr std::string_view kMovToComp = "/Other/movToComp";
    static constexpr std::string_view kCancelUpload = "/Video/cancelUploadAPI";

    // Games: the chooser, the played games, the rankings, the search and a game's page.
    static constexpr std::string_view kDyncHotGames = "/Category/getDyncHotGamesAPI";
    static constexpr std::string_view kAddOrDelGame = "/User/addOrDelGameAPI";
    static constexpr std::string_view kSearchGames = "/Category/searchGamesAPI";
    static constexpr std::string_view kHotRankingGames = "/Category/getHotRankingGamesAPI";
    static constexpr std::string_view kGameInfo = "/Category/getGameInfoAPI";
    static constexpr std::string_view kListByClass = "/Other/getListByClass";

    // The signed-in user's collected videos.
    static constexpr std::string_view kMyLike = "/Other/getMyLike";

    // Dynamics and their comments, and another user's lists.
    static constexpr std::string_view kMyDync = "/Other/getMyDync";
    static constexpr std::string_view kOwnerDync = "/Owner/getOwnerDync";
    static constexpr std::string_view kOneDync = "/Other/getOneDync";
    static constexpr std::string_view kCommentDync = "/Other/commentDync";
    static constexpr std::string_view kDeleteComment = "/Other/deleteComment";
    // A user's uploaded videos (another user's page, and the signed-in user's uploads).
    static constexpr std::string_view kMyVideo = "/Video/getMyVideoAPI";
    static constexpr std::string_view kDeleteMyVideo = "/Video/delMyVideoAPI";

    // Registration, the interests step and the passwords.
    static constexpr std::string_view kRegister = "/Login/registerAPI";
    static constexpr std::string_view kCheckPhoneCode = "/Login/checkPhoneCode";
    static constexpr std::string_view kUpdateUserInfo = "/User/updateUserInfoAPI";
    static constexpr std::string_view kEditUserFace = "/User/editUserFaceAPI";
    static constexpr std::string_view kUpdateUserStu = "/Login/updateUserStu";
    static constexpr std::string_view kRegisterHotGames = "/Category/getHotGamesAPI";
    static constexpr std::string_view kRegisterHotUsers = "/User/getHomeRankingAPI";
    static constexpr std::string_view kSendPhoneCode = "/Login/sendPhoneCode";
    static constexpr std::string_view kFindPassword = "/Login/findPassword";
    static constexpr std::string_view kEditPassword = "/User/editPasswordAPI";

    // The follows and fans lists, the own profile and its photo wall.
    static constexpr std::string_view kFollowsOrFans = "/User/getFollowsOrFansListAPI";
    static constexpr std::string_view kUploadPhoto = "/Owner/uploadImg";
    static constexpr std::string_view kSetHeadPhoto = "/Owner/selectImg";
    static constexpr std::string_view kDeletePhoto = "/Owner/deleteImg";

    // The games home: its strips, its banner, its featured classes and the searches.
    static constexpr std::string_view kHotGames = "/Category/getHotGamesAPI";
    static constexpr std::string_view kFriendGames = "/Owner/getFriendGame";
    static constexpr std::string_view kHomeRanking = "/User/getHomeRankingAPI";
    static constexpr std::string_view kAdvertisements = "/Other/getAdvc";
    static constexpr std::string_view kClassByOrder = "/Other/getClassByOrder";
    static constexpr std::string_view kSearchVideos = "/Video/serachAPI";
    static constexpr std::string_view kSearchUser = "/Other/searchUser";

    // The discover tab: hot users, nearby players and friend finding.
    static constexpr std::string_view kUserRanking = "/User/getUserRankingAPI";
    static constexpr std::string_view kNearPerson = "/User/getNearPersonAPI";
    // The query names of a position (latitude, longitude), whose values never reach the log.
    static constexpr std::string_view kLatitude = "xpoint";
    static constexpr std::string_view kLongitude = "ypoint";
    static constexpr std::string_view kFriendBySystem = "/Owner/getFriendBySystem";
    static constexpr std::string_view kFriendByPhone = "/Owner/getFriendByPhone";

    // The video page: the detail, its lists, comments and the viewer's actions.
    static constexpr std::string_view kVideoDetail = "/Video/getVideoDetailAPI";
    static constexpr std::string_view kYouWillLikeVideo = "/Video/getYouWillLikeVideoAPI";
    static constexpr std::string_view kNearPersonPlaySameGame = "/User/getNearPersonPlaySameGameAPI";
    static constexpr std::string_view kVideoComment = "/VideoComment/getVideoCommentAPI";
    static constexpr std::string_view kCommentVideo = "/VideoComment/commentAPI";
    static constexpr std::string_view kSendFlower = "/Video/sendFollowerVideoAPI";
    static constexpr std::string_view kCollectVideo = "/Video/collectOrCancelCollectVideoAPI";

    // One query value: its name (one of ours, sent as written) and its value (from
    // anywhere, always escaped).
    using QueryValue = std::pair<std::string_view, std::string_view>;

    // The full address of an action: apiBaseURL, the path, then "&name=value" for each
    // query value in the order given.
    [[nodiscard]] static std::string url(std::string_view path, std::initializer_list<QueryValue> query = {})
    {
        std::string address = kit::Settings::string("apiBaseURL");
        address += path;
        for (const auto& [name, value] : query) {
            address += '&';
            address += name;
            address += '=';
            address += RequestTool::escapeQueryValue(value);
        }
        return address;
    }

    // The address as the log may show it: the values of a position are left out, the
    // names stay, so the line still tells which request it was.
    [[nodiscard]] static std::string loggable(std::string_view address)
    {
        std::string shown(address);
        for (std::string_view name : { kLatitude, kLongitude }) {
            const std::string key = "&" + std::string(name) + "=";
            for (auto at = shown.find(key); at != std::string::npos; at = shown.find(key, at + key.size())) {
                auto valueStart = at + key.size();
                auto valueEnd = shown.find('&', valueStart);
                shown.erase(valueStart, valueEnd == std::string::npos ? std::string::npos : valueEnd - valueStart);
            }
        }
        return shown;
    }
};

}
