/*
 * Keeps the address-book permission as a bool in the user defaults under one key, where an absent
 * key means the user was never asked. requestAccess answers from that stored value when there is
 * one. Otherwise it makes a Prompt that owns the completion, parks the Prompt in a static list so
 * it outlives the alert's weak reference, and shows an alert with deny at index 0 and allow at
 * index 1. The Prompt stores the user's choice, hands the answer to the background queue and then
 * drops itself from the list.
 */
#include "kit/ui/AddressBookAccess.h"

#include "kit/foundation/Bundle.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/ui/AlertView.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace kit {

namespace {

constexpr const char* kAuthorizationKey = "kitAddressBookAuthorization";

// Posts the completion to the background queue instead of calling it inline, so the caller gets
// the answer the same way whether it was stored or just asked; an empty completion is dropped.
void answer(std::function<void(bool)> completion, bool granted)
{
    if (completion)
        BackgroundQueue::async([completion = std::move(completion), granted] { completion(granted); });
}

// The prompt's delegate lives until the user answers; the alert holds it only weakly.
class Prompt : public AlertViewDelegate, public std::enable_shared_from_this<Prompt> {
public:
    static std::vector<std::shared_ptr<Prompt>>& open()
    {
        static std::vector<std::shared_ptr<Prompt>> prompts;
        return prompts;
    }
    explicit Prompt(std::function<void(bool)> completion)
        : m_completion(std::move(completion))
    {
    }
    // Index 1 is the allow button because the cancel title is passed first. Any other index, the
    // deny button at 0 included, counts as a refusal and is stored as Denied.
    void clickedButtonAtIndex(AlertView&, long buttonIndex) override
    {
        const bool granted = buttonIndex == 1;
        AddressBookAccess::setAuthorizationStatus(
            granted ? AddressBookAuthorization::Authorized : AddressBookAuthorization::Denied);
        answer(std::move(m_completion), granted);
        // The local shared pointer keeps this object alive until the method returns, since erasing
        // it from the list may drop its last owner.
        auto self = shared_from_this();
        auto& prompts = open();
        prompts.erase(std::remove(prompts.begin(), prompts.end(), self), prompts.end());
    }

private:
    std::function<void(bool)> m_completion;
};

}

AddressBookAuthorization AddressBookAccess::authorizationStatus()
{
    auto& defaults = UserDefaults::standard();
    if (!defaults.hasKey(kAuthorizationKey))
        return AddressBookAuthorization::NotDetermined;
    return defaults.boolForKey(kAuthorizationKey) ? AddressBookAuthorization::Authorized
                                                  : AddressBookAuthorization::Denied;
}

void AddressBookAccess::setAuthorizationStatus(AddressBookAuthorization status)
{
    auto& defaults = UserDefaults::standard();
    if (status == AddressBookAuthorization::NotDetermined)
        defaults.removeObjectForKey(kAuthorizationKey);
    else
        defaults.setBool(kAuthorizationKey, status == AddressBookAuthorization::Authorized);
}

std::string AddressBookAccess::promptTitle()
{
    auto& bundle = Bundle::main();
    auto name = bundle.infoString("CFBundleDisplayName");
    if (name.empty())
        name = bundle.infoString("CFBundleName");
    return "“" + name + "”想访问您的通讯录";
}

void AddressBookAccess::requestAccess(std::function<void(bool granted)> completion)
{
    switch (authorizationStatus()) {
    case AddressBookAuthorization::Authorized:
        answer(std::move(completion), true);
        return;
    case AddressBookAuthorization::Denied:
        answer(std::move(completion), false);
        return;
    case AddressBookAuthorization::NotDetermined:
        break;
    }
    auto prompt = std::make_shared<Prompt>(std::move(completion));
    Prompt::open().push_back(prompt);
    AlertView::create(promptTitle(), "", prompt, kDenyTitle, { kAllowTitle })->show();
}

}
