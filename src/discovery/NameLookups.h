#pragma once
// The look-ups of the stations asked by name, made on threads of their own so that a slow name
// holds back neither the broadcasts nor the other names: they start with the discovery, a few at a
// time, and the discovery takes each result when it comes to that station.
//
// The threads only turn a name into an address through the platform's host look-up and hand the
// result back under a lock: they touch no socket, no message queue and no trace, which stay with
// the thread that owns the discovery.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class NameLookups {
public:
    struct Result {
        std::string Address;    // dotted; empty when the name does not resolve
        std::int32_t Error = 0;  // the Winsock error of the look-up then (11001, ...)
    };

    // At most this many look-ups at once: enough for a list of names to take about as long as its
    // slowest one, few enough that a long list does not start a thread per name.
    static constexpr std::size_t PARALLEL = 8;

    // Starts looking up every name of the list that is not an address; an address is its own result.
    explicit NameLookups(std::vector<std::string> names);
    // Waits for the look-ups under way: a look-up cannot be called off. The ones not yet started
    // are not made.
    ~NameLookups();
    NameLookups(const NameLookups&) = delete;
    NameLookups& operator=(const NameLookups&) = delete;

    bool Done(std::size_t index) const;
    // The result of names[index], waiting for it when it is not in yet.
    Result Get(std::size_t index) const;

    // The address a dotted text stands for where the system reads it as another one than written
    // (a part with a leading 0 is octal, a short form fills in zeros: "10.203.0.010" is 10.203.0.8);
    // empty when the text is no address or reads as written.
    static std::string AddressAsRead(const std::string& text);
    // Said of such a text: "is read as 10.203.0.8 (a part that starts with 0 is octal)"; empty
    // when AddressAsRead is.
    static std::string ReadingNote(const std::string& text);

private:
    void Work();

    std::vector<std::string> m_colNames;
    std::vector<Result> m_colResults;
    std::vector<bool> m_colDone;
    std::size_t m_sizNext = 0;  // the next name to look up
    bool m_blnStopping = false;
    mutable std::mutex m_Lock;
    mutable std::condition_variable m_Changed;
    std::vector<std::thread> m_colThreads;
};
