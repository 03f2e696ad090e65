#pragma once
// The page of one video, opened from a thumbnail with what the thumbnail knows of it: the
// title, the id, the address to play and the list entry behind it. Its own feature fills
// it; for now it shows the video's title as its title and goes back.

#include "Controller/BaseViewController/BaseViewController.h"

#include <memory>
#include <optional>
#include <string>

namespace zun {

class BaseObject;

class GameVideoPlayerViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<GameVideoPlayerViewController> create();

    void viewDidLoad() override;

    [[nodiscard]] const std::optional<std::string>& videoTitle() const { return m_videoTitle; }
    void setVideoTitle(std::optional<std::string> title) { m_videoTitle = std::move(title); }
    // The video every request of the page names.
    [[nodiscard]] const std::optional<std::string>& vid() const { return m_vid; }
    void setVid(std::optional<std::string> vid) { m_vid = std::move(vid); }
    // None: the page plays the address of its detail answer.
    [[nodiscard]] const std::optional<std::string>& videoUrl() const { return m_videoUrl; }
    void setVideoUrl(std::optional<std::string> url) { m_videoUrl = std::move(url); }
    // The list entry the page was opened from.
    [[nodiscard]] const std::shared_ptr<BaseObject>& vObj() const { return m_vObj; }
    void setVObj(std::shared_ptr<BaseObject> vObj) { m_vObj = std::move(vObj); }

protected:
    friend class kit::ViewController;
    GameVideoPlayerViewController() = default;

private:
    std::optional<std::string> m_videoTitle;
    std::optional<std::string> m_vid;
    std::optional<std::string> m_videoUrl;
    std::shared_ptr<BaseObject> m_vObj;
};

}
