#include "Common/LoginManager/OfflineMessageStore.h"

#include "Common/SQLManager/MessageManager.h"
#include "Common/SocketManager/MessageInbox.h"
#include "Common/SocketManager/ReceivedFile.h"
#include "Common/Zun_Application.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/SharedFactory.h"

#include <string>

namespace zun {

namespace {

// The thread that stores the batches, for the life of the process. It never holds more than
// one batch of each storing: the next one is sent only once the last has come back.
kit::SerialQueue& offlineStoreQueue()
{
    static kit::SerialQueue queue("offline messages");
    return queue;
}

// The messages of a partner in the answer, none for a partner without a list.
std::size_t messagesOf(const MessageObject& partner)
{
    return partner.msg ? partner.msg->size() : 0;
}

// The kinds of message this client shows: text, picture and voice.
bool isKnownKind(std::int32_t type)
{
    return type == 0 || type == 1 || type == 2;
}

}

std::shared_ptr<OfflineMessageStore> OfflineMessageStore::start(std::vector<std::shared_ptr<MessageObject>> partners,
    std::optional<std::string> account, std::function<void(Outcome)> done)
{
    auto store = kit::SharedFactory::make<OfflineMessageStore>();
    std::erase(partners, nullptr);
    std::size_t bytes = 0;
    for (auto const& partner : partners) {
        for (std::size_t i = 0; i < messagesOf(*partner); ++i) {
            if (auto const& message = (*partner->msg)[i]) {
                ++store->m_total;
                bytes += message->message ? message->message->size() : 0;
            }
        }
    }
    store->m_partners = std::move(partners);
    store->m_account = std::move(account);
    store->m_done = std::move(done);
    kit::log("login: storing ", store->m_total,
        store->m_total == 1 ? " offline chat message (" : " offline chat messages (", bytes, " bytes of text) from ",
        store->m_partners.size(), store->m_partners.size() == 1 ? " partner" : " partners");
    store->postNextBatch();
    return store;
}

void OfflineMessageStore::postNextBatch()
{
    m_onItsWay = true;
    offlineStoreQueue().async([self = shared_from_this()] {
        self->storeNextBatch();
        // What the main thread runs holds the store, not the other way round.
        kit::MainQueue::async([self] { self->takeStoredBatch(); });
    });
}

void OfflineMessageStore::storeNextBatch()
{
    Batch batch;
    if (m_stopped) {
        std::lock_guard lock(m_mutex);
        m_stored = std::move(batch);
        return;
    }
    std::size_t bytes = 0;
    std::size_t items = 0;
    while (m_partner < m_partners.size() && items < kBatchItems && (bytes < kBatchBytes || items == 0)) {
        auto& partner = *m_partners[m_partner];
        if (m_message == 0) {
            batch.partners.push_back(m_partner);
            ++items;
        }
        if (m_message >= messagesOf(partner)) {
            ++m_partner;
            m_message = 0;
            continue;
        }
        // The answer's list lets go of each message as it is taken, so that the texts stored
        // are held no longer than the caches hold them.
        auto message = std::move((*partner.msg)[m_message++]);
        if (!message)
            continue;
        ++items;
        message->isRead = 1;
        message->uid = partner.uid;
        if (message->unknownKind || !isKnownKind(message->type)) {
            // The channel drops a file of another kind than picture or voice; a message of
            // the answer of a kind this client does not know goes the same way, rather than
            // showing as an empty text.
            ++batch.unknownKinds;
            continue;
        }
        if (message->type == 1 || message->type == 2) {
            // A received file follows the rule of the channel's files (ReceivedFile): the
            // same message gives the same row whichever way it came.
            std::int32_t claimedSeconds = message->type == 2 ? message->duration : 0;
            if (!ReceivedFile::admit(*message))
                continue;
            if (message->status == 1 && message->url.value_or("").empty())
                message->status = 2;
            if (message->status == 1) {
                batch.files.push_back({ message, claimedSeconds });
                batch.pending.push_back(message);
            }
        }
        bytes += message->message ? message->message->size() : 0;
        batch.messages.push_back(std::move(message));
    }
    batch.last = m_partner >= m_partners.size();
    (void)MessageManager::sharedInstance().storeReceivedMessages(batch.messages, batch.pending, m_account);
    std::lock_guard lock(m_mutex);
    m_stored = std::move(batch);
}

void OfflineMessageStore::takeStoredBatch()
{
    std::optional<Batch> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_stored);
    }
    if (!batch || !m_done)
        return;
    m_onItsWay = false;
    apply(*batch);
    if (batch->last)
        finish(true);
    else if (!m_stopped)
        postNextBatch();
}

void OfflineMessageStore::apply(Batch& batch)
{
    m_outcome.stored += batch.messages.size();
    m_unknownKinds += batch.unknownKinds;
    for (auto& file : batch.files)
        m_outcome.files.push_back(std::move(file));
    std::vector<std::shared_ptr<MessageObject>> reached;
    for (auto index : batch.partners)
        reached.push_back(m_partners[index]);
    auto& app = Zun_Application::sharedApplication();
    if (app.userid() != m_account) {
        // The account signed out meanwhile: its messages are kept all the same (they carry
        // its id), and so are its new partners, which its next sign-in reads back.
        MessageManager::sharedInstance().insertMessageSenderInfosIfNew(reached, m_account);
        return;
    }
    // The messages first, then the partners they reached: a new partner is counted with
    // its messages already stored, as when it is handed over after them.
    app.cacheStoredMessageItems(batch.messages);
    app.insertMessageObjects(reached);
    // The screen in front hears of the batch once, as of a message received, so that a list
    // of conversations shows the partners and their counts as they grow. A chat shows what
    // was stored when it was opened: it is not told of its own partner's messages one by
    // one, which would lay its rows out again for each of them.
    auto front = MessageInbox::sharedInbox().frontListener();
    if (!front)
        return;
    for (auto it = batch.messages.rbegin(); it != batch.messages.rend(); ++it) {
        if (!front->showsConversationWith((*it)->uid)) {
            front->messageInboxDidReceiveMessage(*it, false);
            return;
        }
    }
}

void OfflineMessageStore::stop()
{
    if (!m_done)
        return;
    m_stopped = true;
    if (m_onItsWay) {
        // The batch on its way is stored by now or soon; it is taken here, since the main
        // loop may not turn again before the program ends.
        offlineStoreQueue().waitUntilIdle();
        takeStoredBatch();
    }
    if (m_done) {
        logWhatIsLost();
        finish(false);
    }
}

void OfflineMessageStore::logWhatIsLost() const
{
    std::size_t messages = 0;
    std::size_t bytes = 0;
    std::string partners;
    std::size_t named = 0;
    for (std::size_t p = m_partner; p < m_partners.size(); ++p) {
        auto const& partner = *m_partners[p];
        std::size_t left = 0;
        for (std::size_t i = p == m_partner ? m_message : 0; i < messagesOf(partner); ++i) {
            if (auto const& message = (*partner.msg)[i]) {
                ++left;
                bytes += message->message ? message->message->size() : 0;
            }
        }
        messages += left;
        if (left > 0 && named++ < 5)
            partners += (partners.empty() ? "" : ", ") + partner.uid.value_or("?");
    }
    if (named > 5)
        partners += " and " + std::to_string(named - 5) + " more";
    kit::log("login: the quit did not wait longer for the sign-in's offline chat messages: ", m_outcome.stored, " of ",
        m_total, " are stored; ", messages, " (", bytes, " bytes of text, from ",
        partners.empty() ? "no partner" : partners, ") are not kept, and the server keeps no copy of them");
}

void OfflineMessageStore::finish(bool whole)
{
    if (m_unknownKinds > 0)
        kit::log("login: ", m_unknownKinds, " offline chat messages of a kind this client does not know are dropped");
    // The answer's lists are spent: the partners live on in the caches without them.
    if (whole)
        for (auto const& partner : m_partners)
            partner->msg.reset();
    m_outcome.whole = whole;
    auto done = std::move(m_done);
    m_done = nullptr;
    done(std::move(m_outcome));
}

}
