#pragma once
// The one rule of every service's test-double setter: a replacement takes the place of the real
// service, nullptr puts the real one back, and the caller gets the double it displaced (nullptr
// when that was the real service), so that nested replacements restore in order.

namespace platform {

template <class Service>
Service* SwapService(Service*& current, Service& real, Service* replacement) {
    Service* previous = current == &real ? nullptr : current;
    current = replacement ? replacement : &real;
    return previous;
}

}  // namespace platform
