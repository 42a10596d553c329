#include "formats/Smf.h"

#include <array>


namespace vantreo {
namespace {

// A system-exclusive event: delta, F0, the length of what follows F0, and the
// message after its F0 (ending in F7).
void AddSysEx(Bytes& ev, std::uint8_t delta, std::span<const std::uint8_t> message) {
    ev.push_back(delta);
    ev.push_back(0xF0);
    ev.push_back(static_cast<std::uint8_t>(message.size() - 1));
    ev.insert(ev.end(), message.begin() + 1, message.end());
}

}  // namespace

void WriteSmf(ByteSink& out, const ParaList& list) {
    // Header chunk: "MThd", length 6, format 0, one track, division 48.
    static constexpr std::array<std::uint8_t, 18> kHead = {
        'M', 'T', 'h', 'd', 0x00, 0x00, 0x00, 0x06,
        0x00, 0x00,                                 // format 0
        0x00, 0x01,                                 // one track
        kSmfDivision >> 8, kSmfDivision & 0xFF,     // division
        'M', 'T', 'r', 'k',                         // the track chunk follows
    };
    // After the last event: end of track, 48 ticks later.
    static constexpr std::array<std::uint8_t, 4> kEndOfTrack = {kSmfDeltaEndOfTrack, 0xFF, 0x2F, 0x00};

    Bytes ev;
    ev.reserve(36 + 12 * static_cast<std::size_t>(list.count));
    AddSysEx(ev, kSmfDeltaLeadIn1, LeadIn1);
    AddSysEx(ev, kSmfDeltaLeadIn2, LeadIn2);
    AddSysEx(ev, kSmfDeltaLeadIn3, LeadIn3);
    for (std::int32_t i = 0; i < list.count; ++i) AddSysEx(ev, kSmfDeltaEntry, SysExOf(list.msg[static_cast<std::size_t>(i)]));
    AddSysEx(ev, kSmfDeltaLeadOut, LeadOut);

    // Track length: the events plus the end of track, big-endian.
    const auto len = static_cast<std::uint32_t>(ev.size() + kEndOfTrack.size());
    const std::array<std::uint8_t, 4> trackLen = {
        static_cast<std::uint8_t>(len >> 24), static_cast<std::uint8_t>(len >> 16),
        static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)};

    out.Write(kHead);
    out.Write(trackLen);
    out.Write(ev);
    out.Write(kEndOfTrack);
}

Bytes SmfBytes(const ParaList& list) { return BytesOf(WriteSmf, list); }

}  // namespace vantreo
