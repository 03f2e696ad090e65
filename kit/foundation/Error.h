#pragma once
// Errors as the kit reports them: a domain ("http", "json", "sqlite", ...), a code and a
// message for diagnostics. Nothing is thrown across kit calls; failures travel as values.

#include <expected>
#include <string>

namespace kit {

struct Error {
    std::string domain;
    int code = 0;
    std::string message;

    [[nodiscard]] std::string description() const;
};

template<typename T> using Result = std::expected<T, Error>;

[[nodiscard]] inline std::unexpected<Error> fail(std::string domain, int code, std::string message)
{
    return std::unexpected<Error>(Error { std::move(domain), code, std::move(message) });
}

}
