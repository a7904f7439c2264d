#include "filter/QueueIdentity.h"

#include "filter/ValueChecks.h"

#include <cstdlib>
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
    constexpr std::string_view kPrefix = "urn:uuid:";
    if (text.substr(0, kPrefix.size()) == kPrefix) {
        text.remove_prefix(kPrefix.size());
    }
    std::string digits;
    for (const char c : text) {
        if (c == '-') {
            continue;
        }
        digits += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (digits.size() != 32 || !ValueChecks::isHexText(digits)) {
        return std::nullopt;
    }
    return digits;
}

} // namespace

OptionalText QueueIdentity::of(const std::string& queue, std::string& why) {
    why.clear();
    if (const char* fixed = std::getenv("QUOR_FILTER_QUEUE_UUID"); fixed != nullptr) {
        OptionalText digits = uuidDigits(fixed);
        if (!digits) {
            why = "QUOR_FILTER_QUEUE_UUID is no uuid";
        }
        return digits;
    }
    std::unique_ptr<http_t, HttpCloser> http(httpConnect2(
        cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kTimeoutMs, nullptr));
    if (!http) {
        why = "the print system cannot be reached to name the queue";
        return std::nullopt;
    }
    // Without a callback a reply slower than this ends the request as failed.
    httpSetTimeout(http.get(), kTimeoutMs / 1000.0, nullptr, nullptr);
    char uri[HTTP_MAX_URI];
    if (httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                         ippPort(), "/printers/%s", queue.c_str()) != HTTP_URI_STATUS_OK) {
        why = "the queue's name makes no address";
        return std::nullopt;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-uuid");
    const std::unique_ptr<ipp_t, IppDeleter> response(cupsDoRequest(http.get(), request, "/"));
    ipp_attribute_t* uuid =
        response ? ippFindAttribute(response.get(), "printer-uuid", IPP_TAG_URI) : nullptr;
    const char* text = uuid != nullptr ? ippGetString(uuid, 0, nullptr) : nullptr;
    OptionalText digits = text != nullptr ? uuidDigits(text) : std::nullopt;
    if (!digits) {
        why = "the print system did not name the queue (" +
              Utility::printable(cupsLastErrorString() != nullptr ? cupsLastErrorString() : "") +
              ")";
    }
    return digits;
}
