/*
 * Stands in for the system's adapter list while it lives: construction installs it and keeps the
 * source it replaced, destruction puts that back, and each enumeration is counted, then refused or
 * answered.
 */
#include "support/FixedAdapters.h"

#include "platform/ErrorValue.h"

namespace testsupport {

FixedAdapters::FixedAdapters(std::vector<platform::AdapterConfiguration> list)
    : adapters(std::move(list)), previous_(platform::SetNetworkAdapters(this)) {}

FixedAdapters::~FixedAdapters() { platform::SetNetworkAdapters(previous_); }

std::vector<platform::AdapterConfiguration> FixedAdapters::IPEnabledAdapters() {
    // Counted before the refusal, so refused enumerations count too.
    ++calls;
    if (failWith) throw ErrorValue(*failWith, "NetworkAdapters", "enumeration refused");
    return adapters;
}

}  // namespace testsupport
