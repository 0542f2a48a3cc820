#pragma once
// The error value every subsystem raises and catches: a number, the routine that raised it and a
// description, thrown as an exception so that handlers can trace it and raise it again with `throw;`.
#include <cstdint>
#include <exception>
#include <string>

struct ErrorValue : std::exception {
    std::int32_t Number = 0;
    std::string Source;
    std::string Description;

    ErrorValue() = default;
    ErrorValue(std::int32_t number, std::string source, std::string description)
        : Number(number), Source(std::move(source)), Description(std::move(description)) {}

    const char* what() const noexcept override { return Description.c_str(); }

    // The legacy runtime's own failures keep their classic numbers and texts, so that traces and
    // return codes read as they always did: 5, 6, 9 and 13.
    static ErrorValue Runtime(std::int32_t number, std::string source);
};

// Classic runtime texts: 5 "Invalid procedure call or argument", 6 "Overflow",
// 9 "Subscript out of range", 13 "Type mismatch"; any other number gives "Application-defined or
// object-defined error".
std::string RuntimeErrorText(std::int32_t number);

// The error being handled by the innermost active catch block, or number 0 and empty texts.
ErrorValue PendingError() noexcept;
