// SPDX-License-Identifier: Apache-2.0
// The identifier's facts gathered from whichever backend is built.
#include "platform/platform.h"

namespace pellucid::platform {

bool GatherIdentifierFacts(IdentifierFacts* facts) {
    facts->user = UserName();
    facts->host = HostName();
    facts->time = SystemTimeUtc();
    facts->ticks = TickCount();
    facts->processor = Processor();
    facts->disk = CurrentDisk();
    return RandomBytes(facts->random, sizeof facts->random);
}

}  // namespace pellucid::platform
