/*
 * Gives the classic runtime numbers their texts and turns the exception being handled into an
 * ErrorValue, with 7 for out of memory and 51 for any other exception that is no ErrorValue.
 */
#include "platform/ErrorValue.h"

std::string RuntimeErrorText(std::int32_t number) {
    switch (number) {
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 9: return "Subscript out of range";
    case 13: return "Type mismatch";
    default: return "Application-defined or object-defined error";
    }
}

ErrorValue ErrorValue::Runtime(std::int32_t number, std::string source) {
    return ErrorValue(number, std::move(source), RuntimeErrorText(number));
}

ErrorValue PendingError() noexcept {
    std::exception_ptr pending = std::current_exception();
    if (!pending) return {};
    // Rethrowing the pending exception is how its type is learned; the catch-all below makes every
    // path return, so nothing leaves this noexcept function.
    try {
        std::rethrow_exception(pending);
    } catch (const ErrorValue& e) {
        return e;
    } catch (const std::bad_alloc&) {
        return ErrorValue(7, "", "Out of memory");
    } catch (const std::exception& e) {
        return ErrorValue(51, "", e.what());
    } catch (...) {
        return ErrorValue(51, "", "Internal error");
    }
}
