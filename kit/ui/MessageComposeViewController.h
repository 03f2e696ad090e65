#pragma once
// The SMS composer, in place of the phone's message composer: this machine cannot send
// text messages, so canSendText() is false. A composer that is made anyway keeps its
// body and recipients and, when its send is tried, reports the failure to its delegate.

#include "kit/ui/ViewController.h"

#include <string>
#include <vector>

namespace kit {

class MessageComposeViewController;

enum class MessageComposeResult { Cancelled = 0, Sent = 1, Failed = 2 };

class MessageComposeViewControllerDelegate {
public:
    virtual ~MessageComposeViewControllerDelegate() = default;
    virtual void didFinishWithResult(MessageComposeViewController& controller, MessageComposeResult result)
    {
        (void)controller;
        (void)result;
    }
};

class MessageComposeViewController : public ViewController {
public:
    [[nodiscard]] static std::shared_ptr<MessageComposeViewController> create();
    [[nodiscard]] static bool canSendText() { return false; }

    [[nodiscard]] std::shared_ptr<MessageComposeViewControllerDelegate> messageComposeDelegate() const
    {
        return m_delegate.lock();
    }
    void setMessageComposeDelegate(std::weak_ptr<MessageComposeViewControllerDelegate> delegate)
    {
        m_delegate = std::move(delegate);
    }
    [[nodiscard]] const std::string& body() const { return m_body; }
    void setBody(std::string body) { m_body = std::move(body); }
    [[nodiscard]] const std::vector<std::string>& recipients() const { return m_recipients; }
    void setRecipients(std::vector<std::string> recipients) { m_recipients = std::move(recipients); }

    // The user's send: fails, since nothing here sends text messages.
    void send();
    void cancel();

protected:
    friend class ViewController;
    MessageComposeViewController() = default;

private:
    std::weak_ptr<MessageComposeViewControllerDelegate> m_delegate;
    std::string m_body;
    std::vector<std::string> m_recipients;
};

}
