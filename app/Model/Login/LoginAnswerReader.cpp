#include "Model/Login/LoginAnswerReader.h"

#include "Model/Login/LoginObject.h"
#include "Model/Message/MessageItem.h"
#include "Model/Message/MessageObject.h"

#include <utility>

namespace zun {

nlohmann::json* LoginAnswerReader::Tree::place(nlohmann::json&& value)
{
    if (levels.empty()) {
        top = std::move(value);
        return &top;
    }
    Level& open = levels.back();
    if (open.value->is_array()) {
        open.value->push_back(std::move(value));
        return &open.value->back();
    }
    // A key given twice keeps its last value, as the parser's own values do.
    nlohmann::json& slot = (*open.value)[open.key];
    slot = std::move(value);
    return &slot;
}

bool LoginAnswerReader::atMessageList() const
{
    const auto& levels = m_answer.levels;
    return levels.size() == 5 && levels[0].value->is_object() && levels[0].key == "body" && levels[1].value->is_object()
        && levels[1].key == "message" && levels[2].value->is_array() && levels[3].value->is_object()
        && levels[3].key == "msg" && levels[4].value->is_array();
}

std::size_t LoginAnswerReader::partnerIndex() const
{
    return m_answer.levels[2].value->size() - 1;
}

void LoginAnswerReader::takeMessage(const nlohmann::json& message)
{
    // Each element becomes its model as the whole answer's mapping makes it (modelList),
    // whatever kind of value it is.
    m_messages[partnerIndex()]->push_back(BaseObject::withDictionary<MessageItem>(message));
    ++m_messagesRead;
}

bool LoginAnswerReader::scalar(nlohmann::json&& value)
{
    if (m_inMessage)
        m_message.place(std::move(value));
    else if (atMessageList())
        takeMessage(value);
    else
        m_answer.place(std::move(value));
    return true;
}

bool LoginAnswerReader::open(nlohmann::json&& container)
{
    if (m_inMessage) {
        m_message.levels.push_back({ m_message.place(std::move(container)), {} });
        return true;
    }
    if (atMessageList()) {
        m_inMessage = true;
        m_message.top = std::move(container);
        m_message.levels = { { &m_message.top, {} } };
        return true;
    }
    m_answer.levels.push_back({ m_answer.place(std::move(container)), {} });
    // A partner's list of messages starts empty, also where a key given twice (the
    // partner's "msg", the body's "message" or "body") replaces an earlier one.
    if (atMessageList()) {
        auto partner = partnerIndex();
        if (m_messages.size() <= partner)
            m_messages.resize(partner + 1);
        m_messages[partner].emplace();
    }
    return true;
}

bool LoginAnswerReader::close()
{
    if (!m_inMessage) {
        m_answer.levels.pop_back();
        return true;
    }
    m_message.levels.pop_back();
    if (m_message.levels.empty()) {
        m_inMessage = false;
        takeMessage(m_message.top);
        m_message.top = nullptr;
    }
    return true;
}

bool LoginAnswerReader::null()
{
    return scalar(nullptr);
}

bool LoginAnswerReader::boolean(bool value)
{
    return scalar(value);
}

bool LoginAnswerReader::number_integer(number_integer_t value)
{
    return scalar(value);
}

bool LoginAnswerReader::number_unsigned(number_unsigned_t value)
{
    return scalar(value);
}

bool LoginAnswerReader::number_float(number_float_t value, const string_t&)
{
    return scalar(value);
}

bool LoginAnswerReader::string(string_t& value)
{
    // The parser's own text is taken over rather than copied: a text may be megabytes long.
    return scalar(std::move(value));
}

bool LoginAnswerReader::start_object(std::size_t)
{
    return open(nlohmann::json::object());
}

bool LoginAnswerReader::key(string_t& value)
{
    auto& levels = m_inMessage ? m_message.levels : m_answer.levels;
    levels.back().key = value;
    return true;
}

bool LoginAnswerReader::end_object()
{
    return close();
}

bool LoginAnswerReader::start_array(std::size_t)
{
    return open(nlohmann::json::array());
}

bool LoginAnswerReader::end_array()
{
    return close();
}

std::shared_ptr<LoginObject> LoginAnswerReader::answer()
{
    auto login = BaseObject::withDictionary<LoginObject>(m_answer.top);
    m_answer = {};
    // The mapping above saw every list of messages empty; each partner that had a list
    // takes the messages mapped while it was read.
    if (login->body && login->body->message) {
        auto& partners = *login->body->message;
        for (std::size_t i = 0; i < partners.size() && i < m_messages.size(); ++i)
            if (partners[i] && partners[i]->msg && m_messages[i])
                partners[i]->msg = std::move(*m_messages[i]);
    }
    m_messages.clear();
    return login;
}

}
