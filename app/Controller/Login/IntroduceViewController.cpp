/*
 * Builds the login screen: a full-screen background, a content view holding the title, the WeChat,
 * Sina and QQ buttons and the phone and password block, and a bottom bar of forgot-password and
 * register links. When a field starts editing, the content view rises by kRaiseDistance, the
 * third-party row hides and the login button appears; lower reverses this, and m_keyboardShow
 * keeps the shift from happening twice. loginAction checks an 11-unit phone number and
 * PasswordRule before handing both to LoginManager. Closing does not follow the login call
 * directly: an observer of the application's login flag does it.
 */
#include "Controller/Login/IntroduceViewController.h"

#include "Common/CustomTools.h"
#include "Common/LoginManager/LoginManager.h"
#include "Common/LoginManager/QQManager.h"
#include "Common/LoginManager/SinaManager.h"
#include "Common/LoginManager/WeiXinManager.h"
#include "Common/Zun_Application.h"
#include "Controller/Login/PasswordRule.h"
#include "Controller/Login/PhoneNumViewController.h"
#include "Controller/Login/RegisterViewController.h"
#include "kit/foundation/Text.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/Animation.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"
#include "kit/ui/TapGestureRecognizer.h"

namespace zun {

namespace {

// The grey used for placeholders, divider lines and the highlighted link titles.
kit::Color grey()
{
    return kit::Color::rgb255(180, 180, 180);
}

std::shared_ptr<kit::View> introLine(kit::Rect frame, const kit::Color& color)
{
    auto view = kit::View::create(frame);
    view->setBackgroundColor(color);
    return view;
}

// Makes a login field with white 14-point text and a grey placeholder on a clear background.
std::shared_ptr<kit::TextField> loginField(kit::Rect frame, const std::string& placeholder)
{
    auto field = kit::TextField::create(frame);
    field->setPlaceholder(placeholder);
    field->setPlaceholderColor(grey());
    field->setFont(kit::Font::systemFont(14));
    field->setTextColor(kit::Color::whiteColor());
    field->setBackgroundColor(kit::Color::clear());
    return field;
}

// Compared with the phone text's length in UTF-16 units.
constexpr std::size_t kPhoneLength = 11;

}

std::shared_ptr<IntroduceViewController> IntroduceViewController::create()
{
    return kit::ViewController::make<IntroduceViewController>();
}

void IntroduceViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    auto bounds = kit::Screen::mainScreen().bounds();
    double y = origin_Y();

    // The background goes onto the view first, so everything added afterwards is drawn over it.
    m_bg = kit::ImageView::create(CustomTools::getJPGImageWithName("login_bg"));
    m_bg->setFrame({ 0, 0, bounds.width(), bounds.height() });
    view()->addSubview(m_bg);

    // Title, third-party row and login block all go into this view, so raising it moves them
    // together.
    m_contentView = kit::View::create(view()->bounds());
    m_contentView->setBackgroundColor(kit::Color::clear());
    view()->addSubview(m_contentView);

    // The back button is added to the view rather than to the content view, so it stays in place
    // when the form rises.
    auto back = CustomTools::allocButtonWithImage(CustomTools::getLocalImageWithName("nav_return_up"),
        CustomTools::getLocalImageWithName("nav_return_down"), self<IntroduceViewController>(),
        &IntroduceViewController::returnAction, { 0, y });
    view()->addSubview(back);
    setReturnBtn(back);

    // The title runs from y+44 to y+114, and the third-party row starts exactly under it.
    m_titleLabel = CustomTools::allocLabelWithFrame(
        { 0, y + 44, bounds.width(), 70 }, 1, 26, "Hi, 祖诺!", kit::Color::whiteColor());
    m_contentView->addSubview(m_titleLabel);

    addThirdLoginView();
    addzunLoginView();
    addRegistAndForgetPasswordView();
    addTapGestureReg();

    std::weak_ptr<IntroduceViewController> weak = self<IntroduceViewController>();
    // Every set to true counts, as every successful login closed the screen, also one
    // made while the flag was already on.
    Zun_Application::sharedApplication().isLoginObservable().observe(
        std::weak_ptr<const void>(weak), [weak](bool, bool newValue) {
            // A false value, such as after logout, leaves the screen alone.
            if (!newValue)
                return;
            if (auto strong = weak.lock())
                strong->closeAfterSignIn();
        });
}

void IntroduceViewController::addThirdLoginView()
{
    double width = kit::Screen::mainScreen().bounds().width();
    m_thirdview = kit::View::create({ 0, origin_Y() + 114.0, width, 190 });
    m_thirdview->setBackgroundColor(kit::Color::clear());
    m_contentView->addSubview(m_thirdview);

    // The width is split into three columns, one per provider.
    double column = width / 3;
    struct Provider {
        const char* image;
        const char* title;
        void (IntroduceViewController::*action)();
    };
    const Provider providers[] = {
        { "login_wx", "微信登录", &IntroduceViewController::wxlogin },
        { "login_sina", "新浪登录", &IntroduceViewController::sinalogin },
        { "login_qq", "QQ登录", &IntroduceViewController::qqlogin },
    };
    int index = 0;
    for (const auto& provider : providers) {
        // The 50-point button is centred in its column: at width 375 the column is 125, so the
        // second button sits at x 162.5.
        auto button = kit::Button::create(kit::ButtonType::Custom, { index * column + (column - 50) / 2, 5, 50, 50 });
        button->setBackgroundImage(CustomTools::getLocalImageWithName(provider.image));
        button->setTitle(std::string(provider.title));
        button->setTitleColor(kit::Color::whiteColor());
        button->titleLabel()->setFont(kit::Font::systemFont(12));
        // The title stands under the icon.
        button->setTitleEdgeInsets({ 0, 0, -70, 0 });
        button->addTarget(self<IntroduceViewController>(), provider.action, kit::ControlEvent::TouchUpInside);
        m_thirdview->addSubview(button);
        ++index;
    }
    // Vertical dividers mark the column boundaries, and the two short lines flank the label
    // centred at y 170 to 190.
    m_thirdview->addSubview(introLine({ column, 16, 1, 50 }, grey()));
    m_thirdview->addSubview(introLine({ 2 * column, 16, 1, 50 }, grey()));
    m_thirdview->addSubview(introLine({ 20, 180, 75, 1 }, grey()));
    m_thirdview->addSubview(introLine({ width - 95, 180, 75, 1 }, grey()));
    m_thirdview->addSubview(CustomTools::allocLabelWithFrame(
        { width / 2 - 60, 170, 120, 20 }, 1, 14, "使用祖诺账号登录", kit::Color::whiteColor()));
}

void IntroduceViewController::addzunLoginView()
{
    auto bounds = kit::Screen::mainScreen().bounds();
    double width = bounds.width();
    // The login block fills the bottom 200 points of the screen inside the content view, so it
    // rises with the form.
    auto block = kit::View::create({ 0, bounds.height() - 200, width, 200 });
    block->setBackgroundColor(kit::Color::clear());
    m_contentView->addSubview(block);

    std::weak_ptr<kit::TextFieldDelegate> delegate
        = std::static_pointer_cast<kit::TextFieldDelegate>(self<IntroduceViewController>());
    m_phone = loginField({ 20, 10, width - 40, 30 }, "手机号");
    m_phone->setKeyboardType(kit::KeyboardType::NumberPad);
    m_phone->setReturnKeyType(kit::ReturnKeyType::Next);
    m_phone->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
    m_phone->setDelegate(delegate);
    block->addSubview(m_phone);
    block->addSubview(introLine({ 20, 40, width - 40, 1.5 }, kit::Color::whiteColor()));

    m_password = loginField({ 20, 65, width - 40, 30 }, "密码");
    m_password->setSecureTextEntry(true);
    m_password->setReturnKeyType(kit::ReturnKeyType::Done);
    m_password->setDelegate(delegate);
    block->addSubview(m_password);
    block->addSubview(introLine({ 20, 95, width - 40, 1.5 }, kit::Color::whiteColor()));

    m_loginBtn = kit::Button::create(kit::ButtonType::Custom, { 70, 120, width - 140, 40 });
    m_loginBtn->setTitle(std::string("立即登录"));
    m_loginBtn->setTitleColor(kit::Color::whiteColor());
    m_loginBtn->titleLabel()->setFont(kit::Font::systemFont(18));
    m_loginBtn->setBorderColor(kit::Color::whiteColor());
    m_loginBtn->setBorderWidth(2);
    m_loginBtn->setCornerRadius(20);
    // The login button stays hidden until a field starts editing.
    m_loginBtn->setHidden(true);
    m_loginBtn->addTarget(
        self<IntroduceViewController>(), &IntroduceViewController::loginAction, kit::ControlEvent::TouchUpInside);
    block->addSubview(m_loginBtn);
}

void IntroduceViewController::addRegistAndForgetPasswordView()
{
    auto bounds = kit::Screen::mainScreen().bounds();
    double width = bounds.width();
    // The bottom bar belongs to the view itself, so it stays at the bottom while the form rises.
    m_bottomBar = kit::View::create({ 0, bounds.height() - 49, width, 49 });
    m_bottomBar->setBackgroundColor(kit::Color::clear());
    view()->addSubview(m_bottomBar);
    m_bottomBar->addSubview(introLine({ 0, 0, width, 1 }, grey()));

    auto linkButton = [&](kit::Rect frame, const char* title, void (IntroduceViewController::*action)()) {
        auto button = kit::Button::create(kit::ButtonType::Custom, frame);
        button->setTitle(std::string(title));
        button->setTitleColor(kit::Color::whiteColor());
        button->setTitleColor(grey(), kit::ControlState::Highlighted);
        button->titleLabel()->setFont(kit::Font::systemFont(14));
        button->addTarget(self<IntroduceViewController>(), action, kit::ControlEvent::TouchUpInside);
        m_bottomBar->addSubview(button);
    };
    // The left half is forgot-password and the right half is register, with a 35-point divider
    // between them.
    linkButton({ 0, 0, width / 2, 49 }, "忘记密码", &IntroduceViewController::forgetPassword);
    m_bottomBar->addSubview(introLine({ width / 2, 0, 1, 35 }, grey()));
    linkButton({ width / 2, 0, width / 2, 49 }, "注册账号", &IntroduceViewController::registAction);
}

void IntroduceViewController::addTapGestureReg()
{
    // A second call adds no second recogniser.
    if (m_tap)
        return;
    m_tap = kit::TapGestureRecognizer::create(
        self<IntroduceViewController>(), &IntroduceViewController::tapGestureAction);
    m_contentView->addGestureRecognizer(m_tap);
}

void IntroduceViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // Each appearance prefills the phone field from the stored "account"; a missing or empty value
    // leaves the field as it is.
    auto account = kit::UserDefaults::standard().stringForKey("account");
    if (account && !account->empty())
        m_phone->setText(*account);
}

void IntroduceViewController::textFieldDidBeginEditing(kit::TextField& textField)
{
    (void)textField;
    // Moving from the phone field to the password field does not raise the form a second time.
    if (m_keyboardShow)
        return;
    m_keyboardShow = true;
    kit::Animation::animateWithDuration(kRaiseDuration, [this] {
        auto frame = m_contentView->frame();
        frame.origin.y -= kRaiseDistance;
        m_contentView->setFrame(frame);
        m_thirdview->setHidden(true);
        m_loginBtn->setHidden(false);
    });
}

bool IntroduceViewController::textFieldShouldReturn(kit::TextField& textField)
{
    // Neither field acts on its return key: the login button is the one way to log in.
    (void)textField;
    return false;
}

void IntroduceViewController::tapGestureAction()
{
    // A tap while neither field is editing is ignored.
    if (!m_phone->isEditing() && !m_password->isEditing())
        return;
    lower();
}

void IntroduceViewController::lower()
{
    m_phone->resignFirstResponder();
    m_password->resignFirstResponder();
    // Both fields always give up the keyboard, but the form moves down only if it was raised.
    if (!m_keyboardShow)
        return;
    m_keyboardShow = false;
    kit::Animation::animateWithDuration(kRaiseDuration, [this] {
        auto frame = m_contentView->frame();
        frame.origin.y += kRaiseDistance;
        m_contentView->setFrame(frame);
        m_thirdview->setHidden(false);
        m_loginBtn->setHidden(true);
    });
}

void IntroduceViewController::returnAction()
{
    auto keep = self<IntroduceViewController>();
    // The first press lowers a raised form, also when a screen pushed meanwhile took the
    // editing away; otherwise the back button could no longer close the screen.
    if (m_keyboardShow) {
        lower();
        return;
    }
    // A form already down lets the back button close the screen.
    dismissViewControllerAnimated(true);
}

void IntroduceViewController::loginAction()
{
    const auto& phone = m_phone->text();
    const auto& password = m_password->text();
    // A 10-digit number fails here with "请输入正确手机号" and nothing is sent.
    if (kit::utf16Length(phone) != kPhoneLength) {
        CustomTools::dismissError("请输入正确手机号");
        return;
    }
    // The rule the recovery and the change set passwords by, so every such password logs in.
    if (!PasswordRule::acceptsNewPassword(password)) {
        CustomTools::dismissError("密码错误");
        return;
    }
    // The screen stays open here; it closes only when the login flag turns true.
    LoginManager::sharedInstance().zunoLoginWithAccount(phone, password);
}

void IntroduceViewController::wxlogin()
{
    WeiXinManager::sharedInstance().weixinLogin();
}

void IntroduceViewController::sinalogin()
{
    SinaManager::sharedInstance().sinaLogin();
}

void IntroduceViewController::qqlogin()
{
    QQManager::sharedInstance().qqLogin();
}

void IntroduceViewController::registAction()
{
    auto screen = RegisterViewController::create();
    screen->setHidesBottomBarWhenPushed(true);
    if (auto navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void IntroduceViewController::forgetPassword()
{
    auto screen = PhoneNumViewController::create();
    screen->setHidesBottomBarWhenPushed(true);
    if (auto navigation = navigationController())
        navigation->pushViewController(screen, true);
}

void IntroduceViewController::closeAfterSignIn()
{
    auto keep = self<IntroduceViewController>();
    auto navigation = navigationController();
    // The screen closes only when it is the top screen of a navigation controller that was
    // presented; after pushing register, for example, nothing closes.
    if (!navigation || navigation->topViewController() != keep || !navigation->presentingViewController())
        return;
    // The whole presented navigation controller is dismissed, not just this screen.
    navigation->dismissViewControllerAnimated(true);
}

}
