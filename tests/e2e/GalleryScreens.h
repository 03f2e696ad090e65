/*
 * Lists the screens the gallery renders, each as a name and a factory that builds a fresh view
 * controller. Setters fill in the ids or the record a screen needs before it is shown.
 * galleryScreens returns a new list on each call, and PrintTo makes parameterised tests print a
 * screen by its name. Most screens are made by create() alone; the video player, the two video
 * editors, another user's page, the chat and the nearby list get their data here, and the ids they
 * use are ones the sample community serves.
 */
#pragma once
// The screens of the gallery (scripts/gallery renders each into build/gallery/<name>.png),
// one line each: the picture's name and how the screen is made and given what it shows.
// A new screen adds its line here. The ids that screens are given come from the sample
// community (tests/peers/community/sample.js): user 10003 is the answering helper, video 1
// and game 1 exist, and the signed-in user is 10001.

#include "Controller/Discover/DiscoverViewController.h"
#include "Controller/Discover/HotUserViewController.h"
#include "Controller/Discover/NearbyUserViewController.h"
#include "Controller/Dynamic/DynamicViewController.h"
#include "Controller/Game/AddGamesViewController.h"
#include "Controller/Game/GameStoreViewController.h"
#include "Controller/Game/GameViewController.h"
#include "Controller/Game/MyGamesViewController.h"
#include "Controller/Login/IntroduceViewController.h"
#include "Controller/Record/RecordMyScreenViewController.h"
#include "Controller/SNS/ChatViewController.h"
#include "Controller/SNS/MessageViewController.h"
#include "Controller/Settings/SettingsViewController.h"
#include "Controller/User/OthersInfoViewController.h"
#include "Controller/User/PersonalInfoEditViewController.h"
#include "Controller/User/PersonalInfoViewController.h"
#include "Controller/User/UserCenterViewController.h"
#include "Controller/Video/GameVideoPlayerViewController.h"
#include "Controller/Video/HistoryViewController.h"
#include "Controller/Video/MyCollectsViewController.h"
#include "Controller/Video/MyRecordsViewController.h"
#include "Controller/Video/MyUploadsViewController.h"
#include "Controller/Video/SetVideoUploadInfoViewController.h"
#include "Controller/Video/VideoEditViewController.h"
#include "Model/Record/RecordObject.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zun::test {

// make builds a new controller on each call, so a screen can be rendered again without sharing
// state with an earlier render.
struct GalleryScreen {
    // Also the name of the rendered picture's file and of the test.
    std::string name;
    std::function<std::shared_ptr<kit::ViewController>()> make;
};

// Test names and messages name the screen.
inline void PrintTo(const GalleryScreen& screen, std::ostream* out)
{
    *out << screen.name;
}

// Each name is the class name of the controller its factory creates.
inline std::vector<GalleryScreen> galleryScreens()
{
    return {
        { "GameViewController", [] { return GameViewController::create(); } },
        { "DynamicViewController", [] { return DynamicViewController::create(); } },
        { "DiscoverViewController", [] { return DiscoverViewController::create(); } },
        { "UserCenterViewController", [] { return UserCenterViewController::create(); } },
        { "IntroduceViewController", [] { return IntroduceViewController::create(); } },
        { "RecordMyScreenViewController", [] { return RecordMyScreenViewController::create(); } },
        { "GameStoreViewController", [] { return GameStoreViewController::create(); } },
        { "AddGamesViewController", [] { return AddGamesViewController::create(); } },
        { "MyGamesViewController", [] { return MyGamesViewController::create(); } },
        { "GameVideoPlayerViewController",
            [] {
                // Video 1 is one the sample community has.
                auto screen = GameVideoPlayerViewController::create();
                screen->setVid("1");
                screen->setVideoTitle("天天跑酷 第一次通关");
                return screen;
            } },
        { "HistoryViewController", [] { return HistoryViewController::create(); } },
        { "MyCollectsViewController", [] { return MyCollectsViewController::create(); } },
        { "MyRecordsViewController", [] { return MyRecordsViewController::create(); } },
        { "MyUploadsViewController", [] { return MyUploadsViewController::create(); } },
        { "VideoEditViewController",
            [] {
                auto screen = VideoEditViewController::create();
                // 20 << 20 is 20,971,520; the movie and picture file names share the 1418000000
                // stem with the last argument.
                screen->setRecordVideoObj(std::make_shared<RecordObject>(
                    "天天跑酷 第一次通关", "1418000000.mov", "1418000000.png", 45, 20 << 20, "1418000000"));
                return screen;
            } },
        { "SetVideoUploadInfoViewController",
            [] {
                auto screen = SetVideoUploadInfoViewController::create();
                // The same record as the editor screen, so both pictures show one recording.
                screen->setRecordVideoObj(std::make_shared<RecordObject>(
                    "天天跑酷 第一次通关", "1418000000.mov", "1418000000.png", 45, 20 << 20, "1418000000"));
                return screen;
            } },
        { "OthersInfoViewController",
            [] {
                auto screen = OthersInfoViewController::create();
                // User 10003 is the sample community's answering helper.
                screen->setUid("10003");
                screen->setNickname("小祖助手");
                return screen;
            } },
        { "PersonalInfoViewController", [] { return PersonalInfoViewController::create(); } },
        { "PersonalInfoEditViewController", [] { return PersonalInfoEditViewController::create(); } },
        { "MessageViewController", [] { return MessageViewController::create(); } },
        { "ChatViewController",
            [] {
                auto screen = ChatViewController::create();
                // The chat is with the helper, user 10003, who answers every message.
                screen->setUid("10003");
                return screen;
            } },
        { "SettingsViewController", [] { return SettingsViewController::create(); } },
        { "HotUserViewController", [] { return HotUserViewController::create(); } },
        { "NearbyUserViewController",
            [] {
                auto screen = NearbyUserViewController::create();
                // A fixed position is given before the screen is shown, so each render is given
                // the same latitude and longitude.
                screen->setLatitude(31.25f);
                screen->setLongitude(121.5f);
                return screen;
            } },
    };
}

}
