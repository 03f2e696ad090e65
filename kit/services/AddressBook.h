#pragma once
// The phone's address book, in place of the phone's contacts framework: the people of the
// vCard files (RFC 6350 and the older 2.1 and 3.0 forms) in ZUN_HOME/Contacts, files in
// name order and people in file order, each with a first name, a last name and the phone
// numbers in the order written. Reading is file work: callers run it off the main thread.
// Access is asked once through AddressBookAccess (kit/ui), which shows the prompt.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kit {

struct AddressBookPerson {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::vector<std::string> phoneNumbers;
};

class AddressBook {
public:
    // The folder of the vCard files.
    [[nodiscard]] static std::filesystem::path folder();
    // Whether there is an address book to open (the folder exists).
    [[nodiscard]] static bool isAvailable();
    // Every person of every file. A file that cannot be read is left out; one that is not a
    // regular file within the bound of a vCard file is set aside (HomeFile.h).
    [[nodiscard]] static std::vector<AddressBookPerson> people();
    // The people of one vCard text.
    [[nodiscard]] static std::vector<AddressBookPerson> parseVCards(std::string_view text);
};

}
