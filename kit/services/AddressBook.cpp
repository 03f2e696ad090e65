#include "kit/services/AddressBook.h"

#include "kit/foundation/Directories.h"
#include "kit/foundation/HomeFile.h"
#include "kit/foundation/Text.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace kit {

namespace {

std::string upper(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

// The largest vCard file read: an address book of thousands of people with their photos.
constexpr std::uint64_t kMaxCardFileBytes = 64 << 20;

constexpr std::string_view kQuotedPrintable = "QUOTED-PRINTABLE";

// Whether "QUOTED-PRINTABLE", in any case, starts at or after `from` in `text`.
bool mentionsQuotedPrintable(std::string_view text, std::size_t from)
{
    auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())), text.end(),
        kQuotedPrintable.begin(), kQuotedPrintable.end(),
        [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
    return found != text.end();
}

// Joins folded lines: a line break followed by a space or a tab continues the line
// (RFC 6350 section 3.2); a quoted-printable value ending in "=" continues on the next line.

std::vector<std::string> unfold(std::string_view text)
{
    std::vector<std::string> lines;
    std::string current;
    bool have = false;
    // Whether the line joined so far names the encoding; only the newly joined part (and the
    // few characters before it that a mention may straddle) is searched at each join, so a
    // line continued a hundred thousand times is read in linear time.
    bool quotedPrintable = false;
    auto join = [&](std::string_view part) {
        const std::size_t from
            = current.size() >= kQuotedPrintable.size() ? current.size() - (kQuotedPrintable.size() - 1) : 0;
        current.append(part);
        quotedPrintable = quotedPrintable || mentionsQuotedPrintable(current, from);
    };
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const bool folded = !line.empty() && (line.front() == ' ' || line.front() == '\t');
        const bool softBreak = have && !current.empty() && current.back() == '=' && quotedPrintable;
        if (have && folded) {
            join(line.substr(1));
        } else if (softBreak) {
            current.pop_back();
            join(line);
        } else {
            if (have)
                lines.push_back(current);
            current.clear();
            quotedPrintable = false;
            join(line);
            have = true;
        }
        start = end + 1;
    }
    if (have && !current.empty())
        lines.push_back(current);
    return lines;
}

std::string decodeQuotedPrintable(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '=') {
            const int high = i + 1 < value.size() ? hexDigitValue(value[i + 1]) : -1;
            const int low = i + 2 < value.size() ? hexDigitValue(value[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(value[i]);
    }
    return out;
}

// Splits on the separator, honouring backslash escapes ("\;" "\," "\n" "\\").
std::vector<std::string> splitEscaped(std::string_view value, char separator)
{
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            parts.back().push_back(next == 'n' || next == 'N' ? '\n' : next);
        } else if (c == separator) {
            parts.emplace_back();
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

std::optional<std::string> nonEmpty(std::string text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}

}

std::filesystem::path AddressBook::folder()
{
    return Directories::home() / "Contacts";
}

bool AddressBook::isAvailable()
{
    std::error_code error;
    return std::filesystem::is_directory(folder(), error);
}

std::vector<AddressBookPerson> AddressBook::parseVCards(std::string_view text)
{
    std::vector<AddressBookPerson> people;
    std::optional<AddressBookPerson> person;
    std::optional<std::string> formattedName;
    for (const auto& line : unfold(text)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string_view head = std::string_view(line).substr(0, colon);
        std::string value = line.substr(colon + 1);
        // Parameters follow the name after ";" (TYPE=CELL, ENCODING=QUOTED-PRINTABLE, ...);
        // a group name may come before it with a ".".
        const auto semicolon = head.find(';');
        std::string name = upper(head.substr(0, semicolon));
        const std::string parameters = semicolon == std::string_view::npos ? "" : upper(head.substr(semicolon));
        if (const auto dot = name.rfind('.'); dot != std::string::npos)
            name = name.substr(dot + 1);
        if (parameters.find("QUOTED-PRINTABLE") != std::string::npos)
            value = decodeQuotedPrintable(value);

        if (name == "BEGIN" && upper(value) == "VCARD") {
            person.emplace();
            formattedName.reset();
        } else if (name == "END" && upper(value) == "VCARD") {
            if (person) {
                // A card with only a formatted name keeps it as its first name.
                if (!person->firstName && !person->lastName && formattedName)
                    person->firstName = formattedName;
                people.push_back(std::move(*person));
            }
            person.reset();
        } else if (!person) {
            continue;
        } else if (name == "N") {
            auto parts = splitEscaped(value, ';');
            person->lastName = nonEmpty(parts.size() > 0 ? parts[0] : "");
            person->firstName = nonEmpty(parts.size() > 1 ? parts[1] : "");
        } else if (name == "FN") {
            formattedName = nonEmpty(splitEscaped(value, '\0').front());
        } else if (name == "TEL") {
            // vCard 4 may write the number as a tel: URI.
            std::string number = value;
            if (upper(number.substr(0, 4)) == "TEL:")
                number = number.substr(4);
            if (!number.empty())
                person->phoneNumbers.push_back(number);
        }
    }
    return people;
}

std::vector<AddressBookPerson> AddressBook::people()
{
    std::vector<AddressBookPerson> everyone;
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (std::filesystem::directory_iterator it(folder(), error), end; !error && it != end; it.increment(error)) {
        const auto extension = upper(it->path().extension().string());
        if (extension == ".VCF" || extension == ".VCARD")
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // Through the home's door: a FIFO, a device or a file past the bound in a card's
        // place is set aside rather than waited on or read without end.
        auto text = readHomeFile(file, kMaxCardFileBytes);
        if (!text.isRead())
            continue;
        auto people = parseVCards(text.bytes);
        everyone.insert(everyone.end(), std::make_move_iterator(people.begin()), std::make_move_iterator(people.end()));
    }
    return everyone;
}

}
