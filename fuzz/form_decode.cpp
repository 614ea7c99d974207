// Any request body the ranking service may be sent, through its form decoder and the text checks
// it applies to the decoded values.
#include "server/FormCodec.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto fields = zsrv::parseForm(body);
    if (!fields) {
        return 0;
    }
    for (const auto& [key, value] : *fields) {
        // What decoded must encode back to a body that decodes to the same field.
        auto again = zsrv::parseForm(zsrv::formEncode(key) + "=" + zsrv::formEncode(value));
        if (!again || again->size() != 1 || again->begin()->first != key || again->begin()->second != value) {
            std::abort();
        }
        (void)zsrv::utf8Length(value);
        (void)zsrv::parseInteger(value);
        (void)zsrv::xmlEscape(value);
    }
    return 0;
}
