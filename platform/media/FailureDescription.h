#pragma once

#include <string>

#include "app/interfaces/MediaEngine.h"

namespace tolvane {

// What went wrong with a stream, as far as the engine could tell, turned into a plain sentence.
struct StreamFault {
    enum class Kind {
        source,       // the HTTP source gave up (refused, unreachable, timed out, bad status)
        notAudio,     // the data is not a stream that can be decoded (an HTML page, say)
        unsupported,  // the address is not an http or https address
        output,       // no audio output could be opened, or the one playing went away
        offline,      // no server answered, and this machine has no network at all
        other,
    };
    Kind kind = Kind::other;
    // The status of the server's last answer; 0 when none came.
    unsigned httpStatus = 0;
    // Why the server's certificate was refused, when it was.
    enum class Certificate { accepted, untrusted, expired, otherHost };
    Certificate certificate = Certificate::accepted;
};

std::string describeFailure(const StreamFault& fault);
FailureCause causeOf(const StreamFault& fault);

}  // namespace tolvane
