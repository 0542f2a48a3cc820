#pragma once
// What lumora-station keeps for others at most. A request costs its sender one datagram, and a
// sender's address costs nothing to forge: without these bounds a flood would grow the station's
// memory for as long as it lasts.
#include <cstddef>

// Answers waiting to go (held back by --delay-ms, or behind a long burst of --answers). Past this
// many, requests are dropped and counted until some have gone. Far more than the clients of one
// network that ask at the same moment; --max-pending sets another.
inline constexpr int MAX_PENDING_ANSWERS = 10000;
inline constexpr int MAX_PENDING_ANSWERS_OPTION = 1000000;

// Senders whose facing local address is remembered, to spare a routing look-up per answer. A flood
// from forged sources brings a new sender with every datagram: past this many the oldest is
// forgotten (and counted), and looked up again should it ask again.
inline constexpr std::size_t MAX_REMEMBERED_SENDERS = 4096;

// Datagrams read, and sent, per turn of the serving loop: a long backlog goes out in batches, with
// a look at the signals and at new requests between them.
inline constexpr int DATAGRAMS_PER_TURN = 256;
