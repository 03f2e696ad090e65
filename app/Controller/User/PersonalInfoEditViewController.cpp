/*
 * Edits one text field of the signed-in user's profile. The attribute number picks a key through
 * attributeName, and profileField turns that key into a pointer to the matching member of the
 * app's UserBody. viewDidLoad reads that member into m_placeHold before setTableHeadView builds
 * the text field with it as placeholder. The save button hands the text to saveAttribute, which
 * posts the single key as JSON. Only an answer with code 1 writes the value through the same
 * pointer and pops the editor.
 */
#include "Controller/User/PersonalInfoEditViewController.h"

#include "Common/CustomTools.h"
#include "Common/RequestTool/Endpoints.h"
#include "Common/Zun_Application.h"
#include "Model/User/UserBody.h"
#include "kit/foundation/Log.h"
#include "kit/ui/Button.h"
#include "kit/ui/NavigationController.h"
#include "kit/ui/Screen.h"

#include <nlohmann/json.hpp>

namespace zun {

namespace {

// The QQ number and the e-mail address are account details: the console shows which
// field was saved, never their value.
bool isPrivateKey(std::string_view key)
{
    return key == "qq" || key == "email";
}

}

std::shared_ptr<PersonalInfoEditViewController> PersonalInfoEditViewController::create()
{
    return kit::ViewController::make<PersonalInfoEditViewController>();
}

// Numbers outside the switch, such as 2, 3 or 4, give none; with none, viewDidLoad leaves the
// placeholder empty and saveAttribute sends nothing.
std::optional<std::string> PersonalInfoEditViewController::attributeName(std::int32_t attribute)
{
    switch (attribute) {
    case 1:
        return "nickname";
    case 5:
        return "signature";
    case 6:
        return "address";
    case 7:
        return "job";
    case 8:
        return "company";
    case 9:
        return "like";
    case 10:
        return "remark";
    case 11:
        return "qq";
    case 12:
        return "email";
    default:
        return std::nullopt;
    }
}

// Returns the address of the UserBody member, so callers can both read it for the placeholder and
// write an accepted value into the shared profile. The keys match those of attributeName one for
// one, and any other key gives null.
std::optional<std::string>* PersonalInfoEditViewController::profileField(UserBody& profile, std::string_view key)
{
    if (key == "nickname")
        return &profile.nickname;
    if (key == "signature")
        return &profile.signature;
    if (key == "address")
        return &profile.address;
    if (key == "job")
        return &profile.job;
    if (key == "company")
        return &profile.company;
    if (key == "like")
        return &profile.like;
    if (key == "remark")
        return &profile.remark;
    if (key == "qq")
        return &profile.qq;
    if (key == "email")
        return &profile.email;
    return nullptr;
}

void PersonalInfoEditViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setNavigationBarTitle(title());
    const auto& profile = Zun_Application::sharedApplication().userbody();
    auto key = attributeName();
    // Without a signed-in profile, a known key or a matching field, the placeholder stays empty.
    if (profile && key)
        if (auto* field = profileField(*profile, *key))
            m_placeHold = field->value_or("");
    addNavBarReturnButton();
    addNavBarMessageButton();
    addMessageKVO();
    // m_placeHold must already be set above, because setTableHeadView passes it to the new text
    // field as its placeholder.
    addSureBtn();
    setTableHeadView();
}

void PersonalInfoEditViewController::viewDidAppear(bool animated)
{
    BaseViewController::viewDidAppear(animated);
    // The text field exists only after viewDidLoad; focusing it on appear brings the keyboard up
    // as soon as the editor shows.
    if (m_textField)
        m_textField->becomeFirstResponder();
}

void PersonalInfoEditViewController::touchesBegan(const kit::TouchSet& touches, const kit::Event* event)
{
    (void)touches;
    (void)event;
    view()->endEditing(true);
}

void PersonalInfoEditViewController::addSureBtn()
{
    const double width = kit::Screen::mainScreen().bounds().width();
    // Placed from the right edge: on a 375-point-wide screen the button spans x 295 to 335, 7
    // points below origin_Y. It joins the navigation bar image when there is one, else the plain
    // view.
    m_sureBtn = CustomTools::allocButtonWithFrame({ width - 80, origin_Y() + 7.0, 40, 30 }, nullptr, nullptr,
        self<PersonalInfoEditViewController>(), &PersonalInfoEditViewController::editSureAction, "保存",
        kit::Color::whiteColor(), 14);
    if (auto bar = navBarBgImgView())
        bar->addSubview(m_sureBtn);
    else
        view()->addSubview(m_sureBtn);
}

void PersonalInfoEditViewController::setTableHeadView()
{
    const double width = kit::Screen::mainScreen().bounds().width();
    m_textField = CustomTools::allocTextFieldWithFrame({ 0, origin_Y() + 64.0, width, 32 }, m_placeHold, 14,
        std::static_pointer_cast<kit::TextFieldDelegate>(self<PersonalInfoEditViewController>()),
        kit::ReturnKeyType::Default);
    m_textField->setBackgroundColor(kit::Color::whiteColor());
    m_textField->setClearButtonMode(kit::TextFieldViewMode::WhileEditing);
    view()->addSubview(m_textField);
}

void PersonalInfoEditViewController::editSureAction()
{
    if (!m_textField || m_textField->text().empty())
        return;
    view()->endEditing(true);
    saveAttribute();
}

void PersonalInfoEditViewController::saveAttribute()
{
    auto key = attributeName();
    if (!key)
        return;
    const std::string value = m_textField->text();
    // The field goes alone as a JSON object with four-space indent. For example, attribute 7 with
    // the text x gives {"job": "x"} spread over three lines.
    const std::string fields = nlohmann::json { { *key, value } }.dump(4);
    // For qq and email only the key is logged; every other field logs the whole JSON, value
    // included.
    if (isPrivateKey(*key))
        kit::log("json data: ", *key, " changed");
    else
        kit::log("json data:", fields);
    auto& app = Zun_Application::sharedApplication();
    RequestTool::Parameters parameters { { "uid", app.userid().value_or("") }, { "fields", fields } };
    std::weak_ptr<PersonalInfoEditViewController> weak = self<PersonalInfoEditViewController>();
    request<BaseObject>(Endpoints::url(Endpoints::kUpdateUserInfo), parameters,
        [weak, key = *key, value](kit::Result<std::shared_ptr<BaseObject>> answer) {
            // A failed request or any code other than 1 leaves both the profile and the screen as
            // they are.
            if (!answer || (*answer)->code != 1)
                return;
            // The save counts even when the editor was left meanwhile.
            if (const auto& profile = Zun_Application::sharedApplication().userbody())
                if (auto* field = profileField(*profile, key))
                    *field = value;
            // The pop happens only while this editor is still the top of its navigation stack, so
            // a screen pushed meanwhile is not popped in its place.
            if (auto strong = weak.lock())
                if (auto navigation = strong->navigationController();
                    navigation && navigation->topViewController() == strong)
                    navigation->popViewControllerAnimated(true);
        });
}

}
