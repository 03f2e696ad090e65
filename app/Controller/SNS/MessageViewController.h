#pragma once
// The conversation list, pushed by the message button of every screen: the signed-in
// user's conversation partners, newest conversation first, each with its head picture,
// unread badge, last message and time; while system notices exist, a first row "系统消息"
// leads to them. Rows are deleted by swiping: a conversation takes its stored messages
// and their files with it, the system row every notice. When the list is released the
// red dot of the message buttons stays on only while a conversation has unread messages.

#include "Controller/BaseViewController/BaseViewController.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zun {

class MessageObject;

class MessageViewController : public BaseViewController {
public:
    [[nodiscard]] static std::shared_ptr<MessageViewController> create();
    ~MessageViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void returnAction() override;

    // Sorts, shows and recounts the state object's conversations.
    virtual void updateMessageList();
    // Sorts the state object's conversations in place, newest first.
    void sortMessageList();
    // Follows the notice list: the system row comes and goes with it.
    void updateTable();

    [[nodiscard]] int tag() const { return m_tag; }
    [[nodiscard]] std::int32_t unReadMsgNum() const { return m_unReadMsgNum; }
    // The partners in the order shown.
    [[nodiscard]] const std::vector<std::shared_ptr<MessageObject>>& partners() const { return m_partners; }

    // A received message updates the list; a fetched head picture redraws it.
    void messageInboxDidReceiveMessage(const std::shared_ptr<MessageItem>& message, bool shownHere) override;
    void didUpdateUserHead(const MessageObject& partner) override;

    int numberOfRowsInSection(kit::TableView& tableView, int section) override;
    std::optional<double> heightForRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    std::shared_ptr<kit::TableViewCell> cellForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;
    void didSelectRowAtIndexPath(kit::TableView& tableView, kit::IndexPath indexPath) override;
    [[nodiscard]] bool answersCommitEditingStyle() const override { return true; }
    void commitEditingStyle(
        kit::TableView& tableView, kit::TableViewCellEditingStyle style, kit::IndexPath indexPath) override;
    std::optional<std::string> titleForDeleteConfirmationButtonForRowAtIndexPath(
        kit::TableView& tableView, kit::IndexPath indexPath) override;

    static constexpr const char* kTitle = "消息";
    static constexpr const char* kSystemRowTitle = "系统消息";
    static constexpr const char* kDeleteTitle = "删除";
    static constexpr double kRowHeight = 75;

protected:
    friend class kit::ViewController;
    MessageViewController() = default;

private:
    // Removes the picture and voice files of a deleted conversation's messages.
    static void deleteFilesOfMessages(const MessageObject& partner);

    int m_tag = 0;
    std::int32_t m_unReadMsgNum = 0;
    std::vector<std::shared_ptr<MessageObject>> m_partners;
};

}
