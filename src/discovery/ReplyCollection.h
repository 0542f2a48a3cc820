#pragma once
// The keyed collection of server entries: texts in order of arrival, each keyed by its own text
// without regard to letter case, so that a station heard twice (or two stations sending the same
// text) count once. Refusing a duplicate is a hash look-up, so a flood of equal answers stays cheap;
// the index holds positions in the list, not a second copy of each text.
//
// What one discovery keeps is bounded: whatever the network sends, the answers stored stay within a
// budget of bytes and entries. Past it, answers are refused (and counted), never stored. So that a
// sender already heard cannot crowd out a station heard later, the first answer of a sender with
// nothing stored yet may still go in past the budget, into a reserve with a hard limit of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// Where an entry came from: the address that sent it and the address the request had gone to.
// Both empty for an entry made up on this station.
struct ReplyOrigin {
    std::string From;
    std::string Broadcast = {};
};

class ReplyCollection {
public:
    struct Limit {
        std::size_t Bytes = 0;    // of answer text
        std::size_t Entries = 0;
    };
    struct Budget {
        Limit Shared;        // every answer
        Limit FirstAnswers;  // past the shared limit: first answers of senders with nothing stored
    };

    // The largest UDP payload over IPv4: no answer is longer.
    static constexpr std::size_t MAX_ANSWER_BYTES = 65507;
    // An ordinary answer (brand, kind, name and port twice, brand code, product list) is under 100
    // bytes; this allows more than twice that.
    static constexpr std::size_t ORDINARY_ANSWER_BYTES = 256;
    // The largest network we serve: 20,000 stations answering at once.
    static constexpr std::size_t LARGEST_NETWORK = 20000;
    // Every real network fits whole in the shared limit: 20,000 ordinary answers (4.9 MiB) plus 32
    // answers of the largest size (2 MiB), rounded up to 8 MiB; entries for those 20,032 and more.
    // The reserve holds the first answers of a whole such network again (5 MiB), for when a sender
    // heard earlier has used the shared limit up. Together at most 13 MiB of text however the
    // network floods.
    static constexpr Budget DEFAULT_BUDGET{
        {8u * 1024 * 1024, 32768},
        {LARGEST_NETWORK * ORDINARY_ANSWER_BYTES + 4 * MAX_ANSWER_BYTES, LARGEST_NETWORK + 480},
    };

    // A new collection takes the process's budget: DEFAULT_BUDGET unless a test has set a smaller
    // one (discovery/ReplyBudgetTesting.h).
    ReplyCollection() : ReplyCollection(ProcessBudget()) {}
    explicit ReplyCollection(Budget budget) : m_udtBudget(budget) {}
    static Budget ProcessBudget();

    // Adds the text under its own text as key; false (and nothing added) when an equal key is
    // there, or when the budget has no room for it (then it is counted in DroppedCount). The sender
    // (origin.From, its address) decides whether the answer may use the reserve of first answers.
    bool Add(std::string strText, ReplyOrigin origin = {});
    // Adds the text without a key: it never blocks a later add, and the budget does not apply.
    void AddWithoutKey(std::string strText, ReplyOrigin origin = {});
    // Empties the collection and its counts; the budget stays.
    void Clear();

    std::size_t Count() const { return m_colItems.size(); }
    const std::vector<std::string>& Items() const { return m_colItems; }
    // Answers refused for want of room since the last Clear.
    std::size_t DroppedCount() const { return m_sizDropped; }
    // Distinct senders (by address) among those answers, counted up to DROPPED_SENDERS_COUNTED:
    // spoofed senders must not buy memory by the count either. At the bound, "at least" that many.
    static constexpr std::size_t DROPPED_SENDERS_COUNTED = 65536;
    std::size_t DroppedSenders() const { return m_colDroppedSenders.size(); }
    const Budget& Limits() const { return m_udtBudget; }
    // The origin of each item, index for index.
    const std::vector<ReplyOrigin>& Origins() const { return m_colOrigins; }

private:
    struct Usage {
        std::size_t Bytes = 0;
        std::size_t Entries = 0;
        bool Fits(const Limit& limit, std::size_t bytes) const {
            return Entries < limit.Entries && bytes <= limit.Bytes && Bytes <= limit.Bytes - bytes;
        }
    };

    static std::uint64_t HashOf(std::string_view strText);
    bool Contains(std::string_view strText, std::uint64_t hash) const;
    void IndexKey(std::uint32_t position);

    Budget m_udtBudget;
    std::vector<std::string> m_colItems;
    // The index of the keyed texts, open addressing: position in m_colItems + 1, 0 for a free slot;
    // a power of two in size, never more than half full. Their case-blind hashes beside the items.
    std::vector<std::uint32_t> m_colKeys;
    std::vector<std::uint64_t> m_colHashes;  // one per item (0 for an item without key)
    std::size_t m_sizKeyed = 0;  // texts in the index (siz: a std::size_t)
    std::unordered_set<std::string> m_colSenders;  // senders with an answer stored
    Usage m_udtShared;
    Usage m_udtFirstAnswers;
    std::size_t m_sizDropped = 0;
    std::unordered_set<std::uint64_t> m_colDroppedSenders;  // hashes of their addresses
    std::vector<ReplyOrigin> m_colOrigins;  // index for index with m_colItems
};
