#include "kit/net/SocketIOPollingBodyReader.h"

#include "kit/foundation/Text.h"
#include "kit/net/SocketIOPacket.h"

namespace kit::socketio {

namespace {

constexpr std::string_view kMark = "\xEF\xBF\xBD"; // U+FFFD in UTF-8
// A length has at most this many digits besides leading zeros (2^64 has 20).
constexpr std::size_t kMaxDigits = 20;

// How many bytes at the end of `text` begin a character whose other bytes have not come
// yet; they are read once the rest comes, so that a character split between two pieces
// of the body counts as the whole body's reading counts it.
std::size_t unfinishedTail(std::string_view text)
{
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80)
            continue;
        std::size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

}

PollingBodyReader::PollingBodyReader(SocketIOClient::Protocol protocol, Handlers handlers, std::size_t maxPacketBytes)
    : m_protocol(protocol)
    , m_handlers(std::move(handlers))
    , m_maxPacketBytes(maxPacketBytes)
    , m_state(protocol == SocketIOClient::Protocol::V09 ? State::Start : State::Length)
{
}

void PollingBodyReader::expectLength(std::uint64_t bytes)
{
    m_expectedLength = bytes;
}

void PollingBodyReader::feed(std::string_view bytes)
{
    if (m_state == State::Broken)
        return;
    // Most pieces are read straight from the caller's bytes; only the few bytes that
    // cannot be read yet wait in m_input for the next piece.
    if (m_input.empty()) {
        std::size_t used = read(0, false, bytes);
        m_input.assign(bytes.substr(used));
        return;
    }
    m_input.append(bytes);
    std::size_t used = read(0, false, m_input);
    m_input.erase(0, used);
}

bool PollingBodyReader::finish()
{
    if (m_state == State::Broken)
        return false;
    std::string rest = std::move(m_input);
    m_input.clear();
    std::size_t used = read(0, true, rest);
    bool allRead = used == rest.size();
    switch (m_state) {
    case State::Whole:
        endPacket();
        return true;
    case State::Mark:
        return allRead;
    case State::Length:
        return m_protocol == SocketIOClient::Protocol::V1 && m_digits.empty() && allRead;
    default:
        return false;
    }
}

std::size_t PollingBodyReader::read(std::size_t at, bool last, std::string_view data)
{
    while (m_state != State::Broken) {
        State before = m_state;
        std::size_t next = at;
        std::string_view rest = data.substr(at);
        switch (m_state) {
        case State::Start:
            if (!last && rest.size() < kMark.size() && kMark.starts_with(rest))
                break; // too few bytes to tell
            if (rest.starts_with(kMark)) {
                m_state = State::Mark;
            } else {
                m_state = State::Whole;
                startPacket(m_expectedLength.value_or(0));
            }
            break;
        case State::Whole:
            keep(rest);
            next = data.size();
            break;
        case State::Mark:
            if (rest.starts_with(kMark)) {
                next += kMark.size();
                m_digits.clear();
                m_state = State::Length;
            } else if (!rest.empty() && (last || rest.size() >= kMark.size() || !kMark.starts_with(rest))) {
                m_state = State::Broken;
            }
            break;
        case State::Length:
            next = m_protocol == SocketIOClient::Protocol::V09 ? readLength09(at, data) : readEngine(at, last, data);
            break;
        case State::Packet:
            next = m_protocol == SocketIOClient::Protocol::V09 ? readPacket09(at, last, data)
                                                               : readEngine(at, last, data);
            break;
        case State::Broken:
            break;
        }
        if (next == at && m_state == before)
            return at;
        at = next;
    }
    return at;
}

std::size_t PollingBodyReader::readLength09(std::size_t at, std::string_view data)
{
    std::size_t i = at;
    while (i < data.size() && m_state == State::Length) {
        if (data[i] != kMark[0]) {
            addDigit(data[i]);
            ++i;
            continue;
        }
        std::string_view rest = data.substr(i);
        if (rest.size() < kMark.size() && kMark.starts_with(rest))
            break; // the mark's other bytes come with the next piece
        auto units = SocketIOPacket::parseLength(m_digits);
        if (!rest.starts_with(kMark) || !units) {
            m_state = State::Broken;
            break;
        }
        i += kMark.size();
        m_digits.clear();
        // Every UTF-16 unit takes at least one byte.
        startPacket(*units);
        m_remaining = *units;
        m_state = State::Packet;
        if (m_remaining == 0) {
            endPacket();
            m_state = State::Mark;
        }
    }
    return i;
}

std::size_t PollingBodyReader::readPacket09(std::size_t at, bool last, std::string_view data)
{
    std::string_view rest = data.substr(at);
    if (!last)
        rest.remove_suffix(unfinishedTail(rest));
    // A unit takes at least one byte, so while as many units remain as there are bytes
    // at hand, all of them belong to the packet.
    std::size_t bytes = m_remaining >= rest.size() ? rest.size() : utf8OffsetOfUtf16(rest, m_remaining);
    std::size_t units = utf16Length(rest.substr(0, bytes));
    keep(rest.substr(0, bytes));
    m_remaining -= units;
    if (m_remaining == 0) {
        endPacket();
        m_state = State::Mark;
    } else if (bytes < rest.size()) {
        // The length ends inside a character's surrogate pair: no packet boundary.
        m_state = State::Broken;
    }
    return at + bytes;
}

// The 1.x payload carries each byte of its packets as one character, so the bytes are
// read back from characters of one or two bytes; the lengths count those bytes, so a
// packet is known to pass the bound from its length.
std::size_t PollingBodyReader::readEngine(std::size_t at, bool last, std::string_view data)
{
    std::size_t i = at;
    while (i < data.size() && m_state != State::Broken) {
        auto lead = static_cast<unsigned char>(data[i]);
        char byte;
        if (lead < 0x80) {
            byte = static_cast<char>(lead);
            i += 1;
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 < data.size()
            && (static_cast<unsigned char>(data[i + 1]) & 0xC0) == 0x80) {
            byte = static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(data[i + 1]) & 0x3F));
            i += 2;
        } else if ((lead == 0xC2 || lead == 0xC3) && i + 1 == data.size() && !last) {
            break; // the character's second byte comes with the next piece
        } else {
            m_state = State::Broken;
            break;
        }
        if (m_state == State::Packet) {
            // The length came before the packet, so one kept is known to fit the bound.
            ++m_packetBytes;
            if (!m_dropping)
                m_packet += byte;
            --m_remaining;
        } else if (byte != ':') {
            addDigit(byte);
            continue;
        } else if (auto length = SocketIOPacket::parseLength(m_digits)) {
            m_digits.clear();
            startPacket(*length);
            m_remaining = *length;
            m_state = State::Packet;
        } else {
            m_state = State::Broken;
            break;
        }
        if (m_remaining == 0) {
            endPacket();
            m_state = State::Length;
        }
    }
    return i;
}

// A length may come with any number of leading zeros; only its value is kept.
void PollingBodyReader::addDigit(char digit)
{
    if (digit < '0' || digit > '9' || m_digits.size() > kMaxDigits) {
        m_state = State::Broken;
        return;
    }
    if (m_digits == "0")
        m_digits.clear();
    m_digits += digit;
}

void PollingBodyReader::startPacket(std::uint64_t leastBytes)
{
    m_packet.clear();
    m_packetBytes = 0;
    m_dropping = leastBytes > m_maxPacketBytes;
    if (!m_dropping)
        m_packet.reserve(leastBytes);
}

void PollingBodyReader::keep(std::string_view bytes)
{
    m_packetBytes += bytes.size();
    if (m_dropping)
        return;
    if (m_packet.size() + bytes.size() > m_maxPacketBytes) {
        m_dropping = true;
        std::string().swap(m_packet);
        return;
    }
    m_packet.append(bytes);
}

void PollingBodyReader::endPacket()
{
    if (m_dropping) {
        m_handlers.dropped(m_packetBytes);
    } else {
        m_handlers.packet(std::move(m_packet));
    }
    m_packet = std::string();
    m_packetBytes = 0;
    m_dropping = false;
}

}
