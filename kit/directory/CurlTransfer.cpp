/*
 * Performs one HTTP request through libcurl and exports that as a single C-named function.
 * transfer() configures an easy handle, points its callbacks at one Transfer on the stack and
 * passes the handle to perform(), which drives it on the calling thread. writeBody, collectHeader
 * and checkStop run inside that drive, gathering the answer or ending it early and, for a refusal,
 * leaving a flag that says why. After a failure transfer() looks at the stop token and those flags
 * first, and leaves the remaining libcurl codes to kindOf.
 */
#include "kit/directory/CurlTransfer.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "kit/base/Text.h"

namespace tolvane {

namespace {

// Global set-up has to come before the first easy handle. If it throws, call_once does not count
// the call as done, so the next request tries again.
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw TransportError(TransportError::Kind::other, "libcurl could not be initialised");
    });
}

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// What the callbacks reach through their context pointer. A callback can stop libcurl only by its
// return value, which yields one general error code, so bodyTooLarge, sinkRefused and
// downgradeRefused keep the actual reason for transfer().
struct Transfer {
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t maxBodyBytes = 0;
    // Stays at or below maxBodyBytes, which keeps the subtraction in writeBody from wrapping. With
    // a cap of 100 and 90 received, a piece of 10 bytes is taken and one of 11 is refused whole.
    std::size_t received = 0;
    bool bodyTooLarge = false;
    const std::function<bool(std::string_view)>* sink = nullptr;
    bool sinkRefused = false;
    std::stop_token stop;
    // For RedirectRule::noDowngrade: the answer being read and whether its address is https.
    bool refuseDowngrade = false;
    long status = 0;
    bool onHTTPS = false;
    bool downgradeRefused = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    // libcurl 7.88 checks its own file-size limit only against Content-Length, so chunked and
    // unsized bodies are capped here.
    if (bytes > transfer->maxBodyBytes - transfer->received) {
        transfer->bodyTooLarge = true;
        // A return value other than the number of bytes offered makes libcurl end the transfer
        // with a write error.
        return 0;
    }
    transfer->received += bytes;
    if (transfer->sink) {
        if (!(*transfer->sink)(std::string_view(data, bytes))) {
            transfer->sinkRefused = true;
            return 0;
        }
        return bytes;
    }
    transfer->body.append(data, bytes);
    return bytes;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The status code of a status line ("HTTP/1.1 302 Found"), 0 when there is none.
long statusOf(std::string_view line) {
    const auto space = line.find(' ');
    // Three characters must follow the space. "HTTP/1.1 302" has its space at index 8 and a length
    // of 12, so it just passes.
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    long status = 0;
    for (const char c : line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

// The scheme of an address, lower-cased; empty for a relative one.
std::string schemeOf(std::string_view address) {
    const auto end = address.find_first_of(":/?#");
    if (end == std::string_view::npos || end == 0 || address[end] != ':') return {};
    std::string scheme;
    for (const char c : address.substr(0, end)) {
        const bool letter = std::isalpha(static_cast<unsigned char>(c)) != 0;
        const bool other =
            std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
        // The first character must be a letter; digits, plus, minus and dot are accepted after it.
        if (!letter && (scheme.empty() || !other)) return {};
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return scheme;
}

// Called once per header line; a status line starts the fields of the next answer of a redirect
// chain, so only the final answer's fields remain. A redirect from https down to http is refused
// here, before libcurl follows it.
size_t collectHeader(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        transfer->headers.clear();
        transfer->status = statusOf(line);
        return bytes;
    }
    const auto colon = line.find(':');
    // The blank line that ends the header section lands here. It must still be reported as fully
    // consumed, or libcurl would abort.
    if (colon == std::string_view::npos) return bytes;
    const std::string_view name = trimmed(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    // Location is checked on 3xx answers alone, since other answers may carry the field without
    // being a redirect.
    if (transfer->refuseDowngrade && transfer->status >= 300 && transfer->status < 400 &&
        text::equalIgnoringASCIICase(name, "Location")) {
        const std::string scheme = schemeOf(value);
        if (transfer->onHTTPS && scheme == "http") {
            transfer->downgradeRefused = true;
            return 0;
        }
        // Carries the state to the next hop, so http to https to http is refused at the last step.
        // A relative address has no scheme and leaves the state as it is.
        if (!scheme.empty()) transfer->onHTTPS = scheme == "https";
    }
    transfer->headers.emplace_back(std::string(name), std::string(value));
    return bytes;
}

// libcurl calls this at least once a second, also while nothing arrives.
int checkStop(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result makes libcurl give up with CURLE_ABORTED_BY_CALLBACK.
    return static_cast<Transfer*>(context)->stop.stop_requested() ? 1 : 0;
}

// curl_easy_perform on a multi handle of the transfer's own, whose wait for the network a stop
// request wakes at once: a stalled server would otherwise hold the stop until libcurl's next
// progress call, up to a second later, and whoever joins the transfer's thread with it.
CURLcode perform(CURL* easy, const std::stop_token& stop) {
    // Declared first so that it is destroyed last, after the wake callback is gone and the easy
    // handle has been detached.
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) throw TransportError(TransportError::Kind::other, "libcurl could not make a handle");
    const auto failed = [](CURLMcode code) {
        return TransportError(TransportError::Kind::other, curl_multi_strerror(code));
    };
    if (const CURLMcode code = curl_multi_add_handle(multi.get(), easy); code != CURLM_OK) throw failed(code);
    // Detaches the easy handle on every way out, including a throw. The caller still owns it and
    // reads its results afterwards.
    struct Attached {
        CURLM* multi;
        CURL* easy;
        ~Attached() { curl_multi_remove_handle(multi, easy); }
    } attached{multi.get(), easy};
    // If the stop came earlier, the callback runs right here in the constructor. Its destructor
    // waits for a call running on another thread, so the wake-up cannot reach a multi handle that
    // is already freed.
    const std::stop_callback wake(stop, [waiting = multi.get()] { curl_multi_wakeup(waiting); });
    while (!stop.stop_requested()) {
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi.get(), &running); code != CURLM_OK)
            throw failed(code);
        // With one handle attached, none running means this transfer is over and the message read
        // is its own. The result is copied out before the handle is detached; a missing message is
        // treated as an empty reply.
        if (running == 0) {
            int left = 0;
            const CURLMsg* message = curl_multi_info_read(multi.get(), &left);
            return message && message->msg == CURLMSG_DONE ? message->data.result : CURLE_GOT_NOTHING;
        }
        // Waits for network activity, a libcurl timer, a wake-up or one second. libcurl remembers
        // a wake-up sent before the wait begins, so a stop that falls between the loop's check and
        // this call is not lost.
        if (const CURLMcode code = curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr); code != CURLM_OK)
            throw failed(code);
    }
    return CURLE_ABORTED_BY_CALLBACK;
}

// Sorts libcurl's codes into the kinds callers act on. Codes not listed, among them the write
// error left by a refusing callback, become other, which is why transfer() looks at its flags
// first.
TransportError::Kind kindOf(CURLcode code, long redirects) {
    using Kind = TransportError::Kind;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            return Kind::timedOut;
        case CURLE_FILESIZE_EXCEEDED:
            return Kind::bodyTooLarge;
        case CURLE_TOO_MANY_REDIRECTS:
            return Kind::redirectRefused;
        // The same code covers a bad scheme in the request's own address and one reached by a
        // redirect. An ftp address given directly has a redirect count of 0 and becomes other.
        case CURLE_UNSUPPORTED_PROTOCOL:
            return redirects > 0 ? Kind::redirectRefused : Kind::other;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
            return Kind::connection;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return Kind::tls;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
        case CURLE_BAD_CONTENT_ENCODING:
            return Kind::badResponse;
        default:
            return Kind::other;
    }
}

HTTPResponse transfer(const CurlTransport::Options& options, const HTTPRequest& request,
                      std::stop_token stop) {
    initialiseCurlOnce();
    // A request that was cancelled before it started ends here without making a handle.
    if (stop.stop_requested()) throw OperationCancelled();

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) throw TransportError(TransportError::Kind::other, "libcurl could not make a handle");
    CURL* h = easy.get();

    Transfer transfer;
    transfer.maxBodyBytes = request.maxBodyBytes;
    // Points into the caller's request, which outlives this call. While it is null, writeBody
    // gathers the body in memory.
    if (request.bodySink) transfer.sink = &request.bodySink;
    transfer.stop = stop;
    const bool mayUseHTTP = request.redirects == RedirectRule::noDowngrade;
    transfer.refuseDowngrade = mayUseHTTP;
    transfer.onHTTPS = schemeOf(request.url) == "https";

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (!appended) throw TransportError(TransportError::Kind::other, "out of memory for headers");
        // curl_slist_append returns the existing head when the list is not empty. Letting go of
        // the pointer first keeps reset() from freeing the very list it is about to hold. When
        // appending fails, the old list is still owned and gets freed.
        headers.release();
        headers.reset(appended);
    }

    char errorText[CURL_ERROR_SIZE] = {};
    const bool head = request.method == "HEAD";

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its time-outs, which do not suit a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (head) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
        // Changes just the method word, as HTTPRequest has no field for a body to send.
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    // libcurl keeps this pointer and does not copy the list, so the list must live until the
    // transfer has ended.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

#if LIBCURL_VERSION_NUM >= 0x075500
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Limits redirect targets, not the first address, which may be http under either rule. Where
    // http is allowed here, collectHeader is what refuses the step down from https.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, mayUseHTTP ? "http,https" : "https");
#else
    curl_easy_setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS,
                     static_cast<long>(mayUseHTTP ? CURLPROTO_HTTP | CURLPROTO_HTTPS : CURLPROTO_HTTPS));
#endif
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // An eleventh redirect ends the transfer, and kindOf reports it as redirectRefused.
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);

    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.caFile.c_str());

    // An empty list offers every encoding this libcurl can decode, and decodes the answer.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");

    // "This long without data" is below one byte per second for the whole idle span.
    const auto idleSeconds = std::chrono::ceil<std::chrono::seconds>(request.idleTimeout).count();
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Rounded up to whole seconds, so 1,500 ms becomes 2. At least 1 is passed because 0 would
    // switch the check off.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(idleSeconds < 1 ? 1 : idleSeconds));
    const auto connectMs = request.connectTimeout.count();
    // Zero would select libcurl's own default instead of a very short limit, hence the minimum of
    // 1 ms.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectMs < 1 ? 1 : connectMs));
    if (request.totalTimeout) {
        const auto totalMs = request.totalTimeout->count();
        // Zero would mean no limit at all, so a total of 0 ms is passed as 1.
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(totalMs < 1 ? 1 : totalMs));
    }

    // The announced size is refused before the body starts; HEAD answers announce the size of
    // a body they do not carry, so the limit would wrongly fail them.
    if (!head) curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBodyBytes));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);

    // Progress reporting is off by default, and checkStop would not be called without this. It
    // covers a stop that arrives while libcurl is busy inside curl_multi_perform.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkStop);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode code = perform(h, stop);
    if (code != CURLE_OK) {
        // Tested first because a cancelled transfer also ends with an error code and must not
        // count as a server's failure. A transfer that completed is returned even if the stop came
        // at its very end.
        if (stop.stop_requested()) throw OperationCancelled();
        if (transfer.bodyTooLarge)
            throw TransportError(TransportError::Kind::bodyTooLarge, "the answer is larger than allowed");
        if (transfer.downgradeRefused)
            throw TransportError(TransportError::Kind::redirectRefused, "a redirect from https to http");
        if (transfer.sinkRefused)
            throw TransportError(TransportError::Kind::other, "the answer could not be kept");
        long redirects = 0;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_COUNT, &redirects);
        // The buffer holds the more detailed text but may be left empty, in which case the general
        // text for the code is used.
        const std::string message = errorText[0] ? errorText : curl_easy_strerror(code);
        throw TransportError(kindOf(code, redirects), message);
    }

    HTTPResponse response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    // Any other status counts as an answer, so 404 and 500 are returned and not thrown.
    if (response.status == 0) throw TransportError(TransportError::Kind::badResponse, "no HTTP status");
    response.body = std::move(transfer.body);
    response.headers = std::move(transfer.headers);
    const char* effective = nullptr;
    // The string belongs to the easy handle and is gone once that is cleaned up, so it is copied
    // into the response here.
    if (curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.effectiveURL = effective;
    return response;
}

}  // namespace

}  // namespace tolvane

// C linkage keeps the name as dlsym looks it up. The loader casts the address to curlmodule::Entry
// without any check by the compiler, so name and parameters must stay in step with CurlTransfer.h.
// When transfer() throws, the response is left untouched and the exception passes to the caller.
extern "C" __attribute__((visibility("default"))) void tolvane_curl_transfer(
    const tolvane::CurlTransport::Options* options, const tolvane::HTTPRequest* request,
    std::stop_token* stop, tolvane::HTTPResponse* response) {
    *response = tolvane::transfer(*options, *request, std::move(*stop));
}
