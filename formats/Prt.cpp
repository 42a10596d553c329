#include "formats/Prt.h"

#include <array>


namespace vantreo {
namespace {

// Every event is four bytes. A block opens with this start event ...
constexpr std::array<std::uint8_t, 4> kBlockStart = {0x98, 0x00, 0x60, 0x00};
// ... and goes on with continuation events F7 00 d1 d2, two message bytes each.
constexpr std::uint8_t kContinue = 0xF7;

void AddPair(Bytes& ev, std::uint8_t d1, std::uint8_t d2) {
    ev.insert(ev.end(), {kContinue, 0x00, d1, d2});
}

// A fixed message of odd length after its F0 (42 30 42 00 xx F7): its pairs
// come out even, and its closing F7 shares the last event with the last byte.
template <std::size_t N>
void AddFixedBlock(Bytes& ev, const std::array<std::uint8_t, N>& message) {
    static_assert(N % 2 == 1, "the bytes after F0 must pair up");
    ev.insert(ev.end(), kBlockStart.begin(), kBlockStart.end());
    for (std::size_t i = 1; i < N; i += 2) AddPair(ev, message[i], message[i + 1]);
}

// An entry: 42 30, head, address, data, and then F7 00 F7 F7, since the
// message's closing F7 is left over after its eight data bytes.
void AddEntryBlock(Bytes& ev, const ParaMsg& m) {
    ev.insert(ev.end(), kBlockStart.begin(), kBlockStart.end());
    AddPair(ev, kKorgId, kSysExFixed);
    AddPair(ev, m.headLo, m.headHi);
    AddPair(ev, m.addrLo, m.addrHi);
    AddPair(ev, m.dataLo, m.dataHi);
    AddPair(ev, 0xF7, 0xF7);
}

}  // namespace

void WritePrt(ByteSink& out, const ParaList& list) {
    Bytes ev;
    ev.reserve(32 + 24 * static_cast<std::size_t>(list.count));
    AddFixedBlock(ev, LeadIn2);
    for (std::int32_t i = 0; i < list.count; ++i) AddEntryBlock(ev, list.msg[static_cast<std::size_t>(i)]);
    AddFixedBlock(ev, LeadOut);

    // "RCPPR" 01, then the event length word, little-endian. The sequencer
    // expects it one more than the number of event bytes.
    const auto w = static_cast<std::uint16_t>(ev.size() + 1);
    const std::array<std::uint8_t, 8> head = {'R', 'C', 'P', 'P', 'R', 0x01,
                                              static_cast<std::uint8_t>(w & 0xFF),
                                              static_cast<std::uint8_t>(w >> 8)};
    out.Write(head);
    out.Write(ev);
}

Bytes PrtBytes(const ParaList& list) { return BytesOf(WritePrt, list); }

}  // namespace vantreo
