#include "View/CustomView/UserHeadView.h"

#include "Common/CustomTools.h"
#include "Common/RemoteImage.h"
#include "Common/Zun_Application.h"
#include "kit/foundation/Settings.h"
#include "kit/foundation/Text.h"
#include "kit/graphics/Image.h"
#include "kit/ui/Button.h"

namespace zun {

namespace {

constexpr kit::Rect kDefaultFrame { 0, 0, 55, 55 };
constexpr kit::Rect kBadgeFrame { 35, 0, 20, 20 };
constexpr double kLargeHeadSide = 80;

UserHeadView::Opener& sharedOpener()
{
    static UserHeadView::Opener opener;
    return opener;
}

// The address to load for a head address of an answer model. The models put the media
// base in front of every head address, also in front of a full address that the server
// sent; such an address is loaded without that one prefix. Only the prefix is taken off,
// so a full address on the media host itself keeps its own host.
std::string loadableAddress(const std::string& url)
{
    const std::string base = kit::Settings::string("mediaBaseURL");
    std::string_view rest = url;
    if (!base.empty() && rest.starts_with(base))
        rest.remove_prefix(base.size());
    return rest.starts_with("http") ? std::string(rest) : url;
}

}

void UserHeadView::setOpener(Opener opener)
{
    sharedOpener() = std::move(opener);
}

const UserHeadView::Opener& UserHeadView::opener()
{
    return sharedOpener();
}

std::shared_ptr<UserHeadView> UserHeadView::create()
{
    return create(kDefaultFrame, Normal);
}

std::shared_ptr<UserHeadView> UserHeadView::create(kit::Rect frame, int headSize)
{
    return kit::View::make<UserHeadView>(frame, headSize);
}

UserHeadView::UserHeadView(kit::Rect frame, int headSize)
    : kit::ImageView(frame)
    , m_headSize(headSize)
{
}

void UserHeadView::didCreate()
{
    kit::ImageView::didCreate();
    switch (m_headSize) {
    case Normal:
        initNormalContentView();
        break;
    case Small:
        initSmallContentView();
        break;
    case Large:
        initLargeContentView();
        break;
    default:
        return;
    }
    setUserInteractionEnabled(true);
}

void UserHeadView::initNormalContentView()
{
    setImage(CustomTools::getLocalImageWithName("head_bg_normal"));
    auto picture = CustomTools::getLocalImageWithName("head_normal_default");
    addCentredHead(picture ? picture->size().width : 0, picture);
}

void UserHeadView::initSmallContentView()
{
    setImage(CustomTools::getLocalImageWithName("head_bg_small"));
    auto picture = CustomTools::getLocalImageWithName("head_small_default");
    addCentredHead(picture ? picture->size().width : 0, picture);
}

void UserHeadView::initLargeContentView()
{
    setImage(CustomTools::getLocalImageWithName("register_head_bg"));
    addCentredHead(kLargeHeadSide, CustomTools::getLocalImageWithName(kPlaceholderImage));
}

void UserHeadView::addCentredHead(double side, const std::shared_ptr<kit::Image>& picture)
{
    const kit::Rect bounds = this->bounds();
    m_head = kit::ImageView::create(
        kit::Rect { (bounds.size.width - side) / 2, (bounds.size.height - side) / 2, side, side });
    m_head->setImage(picture);
    m_head->setCornerRadius(side / 2);
    m_head->setClipsToBounds(true);
    addSubview(m_head);
}

void UserHeadView::setHeadImageWithUrl(const std::optional<std::string>& url)
{
    if (!m_head)
        return;
    auto placeholder = CustomTools::getLocalImageWithName(kPlaceholderImage);
    if (!url || url->empty()) {
        // A reused row may still load its previous user's picture; that load must not
        // replace the placeholder of a user without one.
        RemoteImage::cancelImageRequestOperation(*m_head);
        m_headImageUrl.clear();
        m_head->setImage(std::move(placeholder));
        return;
    }
    m_headImageUrl = kit::percentEscapeURL(loadableAddress(*url));
    RemoteImage::setImageWithURL(m_head, m_headImageUrl, std::move(placeholder));
}

void UserHeadView::setHeadImage(std::shared_ptr<kit::Image> image)
{
    if (!m_head)
        return;
    RemoteImage::cancelImageRequestOperation(*m_head);
    m_headImageUrl.clear();
    m_head->setImage(std::move(image));
}

std::shared_ptr<kit::Image> UserHeadView::headImage() const
{
    return m_head ? m_head->image() : nullptr;
}

void UserHeadView::addNewMessageTag(const std::string& text)
{
    if (!m_newMsgTag) {
        m_newMsgTag = kit::Button::create(kit::ButtonType::Custom, kBadgeFrame);
        m_newMsgTag->setBackgroundColor(kit::Color::rgb255(243, 60, 44));
        m_newMsgTag->setCornerRadius(kBadgeFrame.size.width / 2);
        m_newMsgTag->titleLabel()->setFont(kit::Font::systemFont(10));
        addSubview(m_newMsgTag);
    }
    m_newMsgTag->setTitle(text);
    m_newMsgTag->setHidden(false);
}

void UserHeadView::removeNewMessageTag()
{
    if (m_newMsgTag)
        m_newMsgTag->setHidden(true);
}

void UserHeadView::touchesBegan(const kit::TouchSet& touches, const kit::Event* event)
{
    (void)touches;
    (void)event;
}

void UserHeadView::touchesEnded(const kit::TouchSet& touches, const kit::Event* event)
{
    (void)touches;
    (void)event;
    const auto& gate = opener().checkWhetherLogin;
    if (!gate)
        return;
    // The gate may keep the block until later; it must not keep the head alive.
    std::weak_ptr<UserHeadView> weak = self<UserHeadView>();
    gate([weak] {
        if (auto head = weak.lock())
            head->openUser();
    });
}

void UserHeadView::openUser()
{
    if (!m_nickname || m_nickname->empty() || !m_uid) {
        CustomTools::showTipViewWithText(kNoSuchUser);
        return;
    }
    const auto& userid = Zun_Application::sharedApplication().userid();
    // Ids are compared as numbers, so that "007" and "7" are the same user.
    const bool own = userid && kit::leadingInteger(*m_uid) == kit::leadingInteger(*userid);
    if (const auto& open = opener().openUser)
        open(*m_uid, *m_nickname, own);
}

}
