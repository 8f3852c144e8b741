/*
 * Turns a stream fault into one English sentence and tells whether the station or this computer is
 * the cause. The fault's kind decides first; only a source fault is looked at further, by its HTTP
 * status and then by its certificate. The functions keep no state between calls, so a sentence
 * depends on the fault alone.
 */
#include "FailureDescription.h"

#include <string_view>

namespace tolvane {

namespace {

std::string_view reasonPhrase(unsigned status) {
    switch (status) {
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 429:
            return "Too Many Requests";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            // An empty phrase leaves the number on its own: 418 reads "The server answered 418."
            return {};
    }
}

}  // namespace

std::string describeFailure(const StreamFault& fault) {
    switch (fault.kind) {
        case StreamFault::Kind::unsupported:
            return "This address cannot be played.";
        case StreamFault::Kind::redirectLoop:
            return "The address redirects too many times.";
        case StreamFault::Kind::notAudio:
            return "This address is not an audio stream.";
        case StreamFault::Kind::output:
            return "No audio output is available on this computer.";
        case StreamFault::Kind::offline:
            return "This computer is not connected to a network.";
        case StreamFault::Kind::source:
            // The status goes before the certificate, since a server that answered says more about
            // the failure. 404 gives "The server answered 404 Not Found."
            if (fault.httpStatus >= 300) {
                std::string text = "The server answered " + std::to_string(fault.httpStatus);
                const std::string_view phrase = reasonPhrase(fault.httpStatus);
                if (!phrase.empty()) (text += ' ') += phrase;
                return text + ".";
            }
            // From 200 to 299 the server had accepted the request, so the fault came afterwards.
            // Lower values, among them 0 for no answer, go on to the certificate.
            if (fault.httpStatus >= 200) return "The server stopped sending audio.";
            switch (fault.certificate) {
                case StreamFault::Certificate::untrusted:
                    return "The server’s certificate is not trusted.";
                case StreamFault::Certificate::expired:
                    return "The server’s certificate has expired.";
                case StreamFault::Certificate::otherHost:
                    return "The server’s certificate belongs to another address.";
                // No certificate was refused, so the general sentence about the connection below
                // applies.
                case StreamFault::Certificate::accepted:
                    break;
            }
            return "Could not connect to the server.";
        case StreamFault::Kind::other:
            break;
    }
    // Reached by the kind other. The switch has no default, which lets a compiler warn when a new
    // kind has no case.
    return "The stream could not be played.";
}

bool gaveUpRedirecting(unsigned httpStatus, std::string_view redirectedTo) {
    // 300 and 305 are not in the set, so they count as plain bad statuses whatever address came
    // with them.
    const bool followed =
        httpStatus == 301 || httpStatus == 302 || httpStatus == 303 || httpStatus == 307 || httpStatus == 308;
    // A 302 with a further address gives true; a 302 with "(NULL)" or an empty one gives false,
    // and so does a 404 with any address.
    return followed && !redirectedTo.empty() && redirectedTo != "(NULL)";
}

FailureCause causeOf(const StreamFault& fault) {
    // Every kind but these two counts against the station, even other, where the reason is not
    // known.
    const bool here = fault.kind == StreamFault::Kind::output || fault.kind == StreamFault::Kind::offline;
    return here ? FailureCause::thisMachine : FailureCause::station;
}

}  // namespace tolvane
