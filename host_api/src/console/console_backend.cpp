/*
 * Helpers for a web serial console: sorting terminal text frames into input, resize or dropped
 * resize, the greeting text, and a stateful UTF-8 repair of serial output. Utf8Assembler keeps an
 * incomplete trailing sequence between push calls.
 */
#include "console/console_backend.h"

#include <nlohmann/json.hpp>

namespace vellmoor::host_api {

ConsoleFrame classify_console_frame(std::string_view frame)
{
    // Anything too long, empty or not starting with '{' is typed input without parsing; so is
    // valid JSON whose type is not "resize".
    if (frame.size() > 256 || frame.empty() || frame.front() != '{')
        return {};
    auto j = nlohmann::json::parse(frame, nullptr, false);
    if (!j.is_object() || j.value("type", "") != "resize")
        return {};
    ConsoleFrame dropped { ConsoleFrame::Kind::Dropped };
    auto cols = j.find("cols");
    auto rows = j.find("rows");
    if (cols == j.end() || rows == j.end() || !cols->is_number_integer() || !rows->is_number_integer())
        return dropped;
    long long c = cols->get<long long>();
    long long r = rows->get<long long>();
    // {"type":"resize","cols":80,"rows":24} gives Resize 80 by 24; cols 0 or 1001 gives Dropped.
    if (c < 1 || r < 1 || c > 1000 || r > 1000)
        return dropped;
    return { ConsoleFrame::Kind::Resize, static_cast<int>(c), static_cast<int>(r) };
}

std::string console_banner(std::string_view vm)
{
    return "Connected to domain '" + std::string(vm) + "'\r\nEscape character is ^] (Ctrl + ])\r\n";
}

namespace {

// Expected length of a sequence from its lead byte; 0 for a byte that can
// never start one.
std::size_t sequence_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms; leads from
    // 0xF5 up would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

bool valid_sequence(std::string_view s)
{
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    for (std::size_t i = 1; i < s.size(); ++i)
        if ((b(i) & 0xC0) != 0x80)
            return false;
    // Rejects overlong three-byte forms after E0, surrogates after ED, overlong four-byte forms
    // after F0 and values past U+10FFFF after F4.
    if (s.size() == 3 && ((b(0) == 0xE0 && b(1) < 0xA0) || (b(0) == 0xED && b(1) >= 0xA0)))
        return false;
    if (s.size() == 4 && ((b(0) == 0xF0 && b(1) < 0x90) || (b(0) == 0xF4 && b(1) >= 0x90)))
        return false;
    return true;
}

}

std::string Utf8Assembler::push(std::string_view bytes)
{
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    // Bytes held back by the previous push come first, so a sequence split across reads is checked
    // whole.
    std::string input = m_pending + std::string(bytes);
    m_pending.clear();
    std::string out;
    out.reserve(input.size());
    std::size_t i = 0;
    while (i < input.size()) {
        auto lead = static_cast<unsigned char>(input[i]);
        std::size_t n = sequence_length(lead);
        // Only the bad byte is replaced and skipped; the byte after it is examined afresh.
        if (n == 0) {
            out += kReplacement;
            ++i;
            continue;
        }
        if (i + n > input.size()) {
            // Possibly the start of a sequence cut by the read; keep it if
            // what is there so far could still be valid.
            std::string_view tail(input.data() + i, input.size() - i);
            bool could_continue = true;
            for (std::size_t k = 1; k < tail.size(); ++k)
                could_continue = could_continue && (static_cast<unsigned char>(tail[k]) & 0xC0) == 0x80;
            // Pushing E2 82 returns nothing and holds both bytes; a later push starting with AC
            // completes the sequence. This check ignores valid_sequence's second-byte limits, so a
            // held sequence can still be replaced once it is complete.
            if (could_continue) {
                m_pending = std::string(tail);
                break;
            }
            out += kReplacement;
            ++i;
            continue;
        }
        std::string_view seq(input.data() + i, n);
        if (valid_sequence(seq)) {
            out.append(seq);
            i += n;
        } else {
            out += kReplacement;
            ++i;
        }
    }
    return out;
}

}
