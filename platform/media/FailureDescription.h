#pragma once

#include <string>
#include <string_view>

#include "app/interfaces/MediaEngine.h"

namespace tolvane {

// What went wrong with a stream, as far as the engine could tell, turned into a plain sentence.
struct StreamFault {
    enum class Kind {
        source,        // the HTTP source gave up (refused, unreachable, timed out, bad status)
        redirectLoop,  // the address sends the source on and on (to itself, or round a loop)
        notAudio,      // the data is not a stream that can be decoded (an HTML page, say)
        unsupported,   // the address is not an http or https address
        output,        // no audio output could be opened, or the one playing went away
        offline,       // no server answered, and this machine has no network at all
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
// Whether an HTTP source error with `httpStatus` and the details' "http-redirect-uri" tells of
// redirects given up on. libsoup follows a redirect (301, 302, 303, 307, 308) twenty times at most;
// then souphttpsrc fails with the last redirect as its status, and the address it was last sent on
// to as the redirect ("(NULL)" when it followed none, as for a redirect without a Location).
bool gaveUpRedirecting(unsigned httpStatus, std::string_view redirectedTo);
FailureCause causeOf(const StreamFault& fault);

}  // namespace tolvane
