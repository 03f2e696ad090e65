#pragma once
// What the game screen tests share: answers of game and video lists made from a count, a
// stand-in for the upload form that receives the chosen game, and a record of the video
// pages that thumbnails open.

#include "Controller/BaseViewController/BaseViewController.h"
#include "Controller/Game/GameChoiceReceiver.h"
#include "Model/Record/RecordObject.h"
#include "View/Cell/GameVideoView.h"
#include "support/ScreenFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace zun::test {

// Games "1" to "count" (from "first" on) titled "游戏<n>", with 5 players each; the games
// whose numbers are listed in "played" have is_play 1.
std::string gamesAnswer(int count, int code = 1, int first = 1, const std::vector<int>& played = {});
// Videos "1" to "count" titled "视频<n>".
std::string videosAnswer(int count, int code = 1);

// The upload form as the chooser sees it: a screen holding the record being described.
class UploadFormStandIn : public BaseViewController, public GameChoiceReceiver {
public:
    [[nodiscard]] static std::shared_ptr<UploadFormStandIn> create()
    {
        return kit::ViewController::make<UploadFormStandIn>();
    }
    [[nodiscard]] std::shared_ptr<RecordObject> recordVideoObj() const override { return record; }

    std::shared_ptr<RecordObject> record = std::make_shared<RecordObject>();

protected:
    friend class kit::ViewController;
    UploadFormStandIn() = default;
};

// A screen fixture that records the video pages opened through thumbnails.
class GameScreenFixture : public ScreenFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Lays the shown window out, so that tables ask for the rows they show.
    void layout();

    std::vector<GameVideoView::VideoPage> openedVideos;
};

}
