#pragma once
// Test seam of the reply budget: tests flood a client with a few thousand answers against a small
// budget instead of megabytes against the real one.
#include "discovery/ReplyCollection.h"

namespace replytesting {
// The budget of every ReplyCollection made from now on (a client's, when the client is made);
// returns the one it replaces, which the test puts back.
ReplyCollection::Budget SetProcessBudget(ReplyCollection::Budget budget);
}  // namespace replytesting
