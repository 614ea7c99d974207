// Waiting on the real network from a headless frame loop, whose frame time would otherwise race
// ahead of transfers on the loopback.
#pragma once

namespace testsupport {

// While a transfer is out, waits a little (at most `ms`) for its reply.
void awaitPendingReply(int ms = 20);

// Lets every transfer come home, running its callbacks, for at most `seconds`; so that no reply
// of one test lands in the next.
void drainReplies(int seconds = 30);

} // namespace testsupport
