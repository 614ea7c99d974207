/*
 * Both waits use the shared HttpClient: one only waits and runs no callbacks itself, the other
 * also dispatches replies.
 */
#include "support/NetworkWait.h"

#include "engine/HttpClient.h"

#include <chrono>

namespace testsupport {

void awaitPendingReply(int ms)
{
    zen::HttpClient& client = zen::HttpClient::shared();
    if (client.pendingCount() > 0) {
        client.waitForReplies(ms);
    }
}

void drainReplies(int seconds)
{
    zen::HttpClient& client = zen::HttpClient::shared();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The count is read again each round, since a callback may start another transfer.
    while (client.pendingCount() > 0 && std::chrono::steady_clock::now() < end) {
        client.waitForReplies(50);
        client.dispatchReplies();
    }
}

} // namespace testsupport
