/*
 * Asks the print system for the queue's printer-uuid with an IPP Get-Printer-Attributes request
 * and reduces the answer to 32 lowercase hex digits. of() either takes a fixed uuid from the
 * environment or calls askOnce() in a loop, pausing with doubling delays, checking for
 * cancellation before each question and logging each failure. askOnce() reports through why and
 * retry. Besides success and cancellation, only an unusable queue address or a not-found answer
 * end the loop early. The connection and the response are held by unique_ptr deleters, so every
 * early return closes them.
 */
#include "filter/QueueIdentity.h"

#include "filter/JobCancel.h"
#include "filter/ValueChecks.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cups/cups.h>
#include <memory>
#include <string_view>

namespace {

struct HttpCloser {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDeleter {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// "urn:uuid:xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (any case) as 32 lowercase hex digits.
OptionalText uuidDigits(std::string_view text) {
    // The prefix is matched in lowercase only, so in "URN:UUID:..." the prefix letters stay in the
    // text, leave more than 32 characters and the value is refused.
    constexpr std::string_view kPrefix = "urn:uuid:";
    if (text.substr(0, kPrefix.size()) == kPrefix) {
        text.remove_prefix(kPrefix.size());
    }
    std::string digits;
    for (const char c : text) {
        // Dashes are dropped wherever they stand and their positions are not checked, so 32 hex
        // digits with no dashes pass too.
        if (c == '-') {
            continue;
        }
        // Only A to F are lowered, so "urn:uuid:4F2A..." gives "4f2a..."; any other character
        // stays and then fails the hex check.
        digits += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (digits.size() != 32 || !ValueChecks::isHexText(digits)) {
        return std::nullopt;
    }
    return digits;
}

} // namespace

OptionalText QueueIdentity::of(const std::string& queue, std::string& why) {
    // Cleared first, so a success leaves no reason from an earlier call.
    why.clear();
    // A set variable replaces the question entirely: a value that is no uuid gives nothing at
    // once, and the print system is not asked.
    if (const char* fixed = std::getenv("QUOR_FILTER_QUEUE_UUID"); fixed != nullptr) {
        OptionalText digits = uuidDigits(fixed);
        if (!digits) {
            why = "QUOR_FILTER_QUEUE_UUID is no uuid";
        }
        return digits;
    }
    // With the constants as they stand, pauses of 1000, 2000 and 4000 ms come before attempts 2, 3
    // and 4, about 7 s in all on top of the time each attempt takes.
    int pauseMs = kFirstPauseMs;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (attempt > 1) {
            // SIGTERM ends the pause early (no SA_RESTART); the job is then over.
            const timespec pause{pauseMs / 1000, (pauseMs % 1000) * 1000000L};
            ::nanosleep(&pause, nullptr);
            pauseMs *= 2;
        }
        // Checked after the pause and before each question, so a cancellation during a pause stops
        // the loop before another connection is made.
        if (JobCancel::requested()) {
            why = "the job was cancelled while the filter asked the print system for the queue";
            return std::nullopt;
        }
        bool retry = false;
        OptionalText digits = askOnce(queue, why, retry);
        if (digits) {
            if (attempt > 1) {
                std::fprintf(stderr,
                             "INFO: the print system named the queue when asked again "
                             "(attempt %d of %d)\n",
                             attempt, kAttempts);
            }
            return digits;
        }
        std::fprintf(stderr,
                     "INFO: the print system did not name the queue (attempt %d of %d) - %s\n",
                     attempt, kAttempts, why.c_str());
        // askOnce clears retry only when asking again would get the same answer; the last
        // failure's reason stays in why.
        if (!retry) {
            break;
        }
    }
    return std::nullopt;
}

OptionalText QueueIdentity::askOnce(const std::string& queue, std::string& why, bool& retry) {
    // Every failure is retried unless a step below clears this.
    retry = true;
    // The server first: it may name the port too, which ippPort() then gives.
    const std::string server = cupsServer();
    const int port = ippPort();
    // Reset so that the message below names only an error set while connecting, or none.
    errno = 0;
    std::unique_ptr<http_t, HttpCloser> http(httpConnect2(
        server.c_str(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, kTimeoutMs, nullptr));
    if (!http) {
        why = "it cannot be reached at \"" + Utility::printable(server) + "\" (" +
              std::string(errno != 0 ? std::strerror(errno) : "no connection") + ")";
        return std::nullopt;
    }
    // Without a callback a reply slower than this ends the request as failed.
    httpSetTimeout(http.get(), kTimeoutMs / 1000.0, nullptr, nullptr);
    char uri[HTTP_MAX_URI];
    // The question goes to localhost on the same port, naming the queue by its resource path. A
    // name that cannot be made into a URI fails the same way every time, so it is not retried.
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", port,
                         "/printers/%s", queue.c_str()) != HTTP_URI_STATUS_OK) {
        why = "the queue's name makes no address";
        retry = false;
        return std::nullopt;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-uuid");
    // cupsDoRequest takes over and frees the request, so only the connection and the response are
    // owned here; a null response means no answer was read.
    const std::unique_ptr<ipp_t, IppDeleter> response(cupsDoRequest(http.get(), request, "/"));
    if (!response) {
        // The print library's account of a request that got no answer names the system's last
        // error, which may be none ("Success"): only a real fault is named.
        const int fault = httpError(http.get());
        const char* last = cupsLastErrorString();
        std::string reason = fault != 0 ? std::strerror(fault) : std::string();
        if (reason.empty() && cupsLastError() > IPP_STATUS_OK_CONFLICTING && last != nullptr &&
            *last != '\0' && std::strcmp(last, std::strerror(0)) != 0) {
            reason = Utility::printable(last);
        }
        why = "it gave no answer (" +
              (reason.empty() ? std::string("the connection ended without one") : reason) + ")";
        return std::nullopt;
    }
    const ipp_status_t status = ippGetStatusCode(response.get());
    // Statuses above the successful ones are refusals; a busy server may answer differently later,
    // so they are retried.
    if (status > IPP_STATUS_OK_CONFLICTING) {
        why = std::string("it answered \"") + ippErrorString(status) + "\"";
        // It knows no such queue: asking again changes nothing.
        retry = status != IPP_STATUS_ERROR_NOT_FOUND;
        return std::nullopt;
    }
    // Only a printer-uuid with the URI value tag is read. One with another tag counts as missing,
    // as does a value that is no uuid.
    ipp_attribute_t* uuid = ippFindAttribute(response.get(), "printer-uuid", IPP_TAG_URI);
    const char* text = uuid != nullptr ? ippGetString(uuid, 0, nullptr) : nullptr;
    OptionalText digits = text != nullptr ? uuidDigits(text) : std::nullopt;
    if (!digits) {
        why = "its answer gives no uuid for the queue";
    }
    return digits;
}
