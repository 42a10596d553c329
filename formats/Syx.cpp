/*
 * Gathers the lead-in messages, one message per list entry and the lead-out in a single buffer, so
 * that the sink gets the whole file in one write.
 */
#include "formats/Syx.h"


namespace vantreo {

void WriteSyx(ByteSink& out, const ParaList& list) {
    Bytes b;
    // Ten bytes per entry: 30 entries take 300, the four fixed parts the other 28.
    b.reserve(LeadIn1.size() + LeadIn2.size() + LeadIn3.size() + 10 * static_cast<std::size_t>(list.count) +
              LeadOut.size());
    b.insert(b.end(), LeadIn1.begin(), LeadIn1.end());
    b.insert(b.end(), LeadIn2.begin(), LeadIn2.end());
    b.insert(b.end(), LeadIn3.begin(), LeadIn3.end());
    for (std::int32_t i = 0; i < list.count; ++i) {
        const auto m = SysExOf(list.msg[static_cast<std::size_t>(i)]);
        b.insert(b.end(), m.begin(), m.end());
    }
    b.insert(b.end(), LeadOut.begin(), LeadOut.end());
    out.Write(b);
}

Bytes SyxBytes(const ParaList& list) { return BytesOf(WriteSyx, list); }

}  // namespace vantreo
