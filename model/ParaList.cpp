/*
 * Turns an effect setup into a list of parameter messages and reads single messages back. ParaRec
 * fills the list through ParaAdd, which splits head, address and value into bytes, and SysExOf
 * frames one entry as ten bytes. DecodePara checks such a frame and finds the word index through
 * the same address tables that ParaRec sends from.
 */
#include "model/ParaList.h"

#include <algorithm>

namespace vantreo {

void ParaAdd(ParaList& list, std::uint16_t head, std::uint16_t address, std::int16_t value) {
    const auto word = static_cast<std::uint16_t>(value);
    // A full list makes at() throw before count moves.
    ParaMsg& m = list.msg.at(static_cast<std::size_t>(list.count));
    m.headLo = static_cast<std::uint8_t>(head & 0xFF);
    m.headHi = static_cast<std::uint8_t>(head >> 8);
    m.addrLo = static_cast<std::uint8_t>(address & 0xFF);
    m.addrHi = static_cast<std::uint8_t>(address >> 8);
    // Not a 7-bit split: bit 7 of the value is dropped, as the module expects.
    m.dataLo = static_cast<std::uint8_t>(word & 0x7F);
    m.dataHi = static_cast<std::uint8_t>((word >> 8) & 0x7F);
    ++list.count;
}

// Gives 30 messages: eight name bytes at addresses 0 to 7, then the eleven words twice each, once
// per head. Resetting count lets a list be refilled.
void ParaRec(ParaList& list, const FxSetup& setup) {
    list.count = 0;
    const auto name = NameBytes(setup.name);
    for (std::uint16_t p = 0; p < kFxNameMax; ++p) ParaAdd(list, kHeadA, p, static_cast<std::int16_t>(name[p]));
    for (int k = 0; k < kFxWordCount; ++k) {
        ParaAdd(list, kHeadA, AddrA[k], setup.cfg[k]);
        ParaAdd(list, kHeadB, AddrB[k], setup.cfg[k]);
    }
}

ParaList ParaRec(const FxSetup& setup) {
    ParaList list;
    ParaRec(list, setup);
    return list;
}

std::array<std::uint8_t, 10> SysExOf(const ParaMsg& m) {
    return {0xF0, kKorgId, kSysExFixed, m.headLo, m.headHi, m.addrLo, m.addrHi, m.dataLo, m.dataHi, 0xF7};
}

std::array<std::uint8_t, kFxNameMax> NameBytes(const FxName& name) {
    std::array<std::uint8_t, kFxNameMax> bytes{};
    for (std::size_t p = 0; p < kFxNameMax; ++p)
        bytes[p] = p < name.size() ? static_cast<std::uint8_t>(name[p]) : kNamePad;
    return bytes;
}

// Pads at the end are taken for filling, so a name of pads alone comes back empty.
FxName NameFromBytes(const std::array<std::uint8_t, kFxNameMax>& bytes) {
    FxName name(bytes.begin(), bytes.end());
    while (!name.empty() && name.back() == static_cast<char>(kNamePad)) name.pop_back();
    return name;
}

std::optional<DecodedPara> DecodePara(std::span<const std::uint8_t> m) {
    // The low four bits of the third byte may hold anything.
    if (m.size() != 10 || m[0] != 0xF0 || m[1] != kKorgId || (m[2] & 0xF0) != kSysExFixed || m[9] != 0xF7)
        return std::nullopt;
    if (std::any_of(m.begin() + 1, m.begin() + 9, [](std::uint8_t b) { return b >= 0x80; })) return std::nullopt;
    const auto head = static_cast<std::uint16_t>(m[3] | (m[4] << 8));
    const auto addr = static_cast<std::uint16_t>(m[5] | (m[6] << 8));
    int value = m[7] | (m[8] << 7);
    // 2000h and above stand for negatives: -15 is sent as 71h 7Fh, which joins to 3FF1h (16369),
    // and less 16384 is -15 again.
    if (value >= 0x2000) value -= 0x4000;

    // Has to precede the table search: under kHeadA, addresses below eight are name positions.
    if (head == kHeadA && addr < kFxNameMax) return DecodedPara{DecodedPara::Target::NameByte, addr, value};
    if (head != kHeadA && head != kHeadB) return std::nullopt;
    const auto& table = head == kHeadA ? AddrA : AddrB;
    const auto it = std::find(table.begin(), table.end(), addr);
    if (it == table.end()) return std::nullopt;
    return DecodedPara{DecodedPara::Target::Word, static_cast<int>(it - table.begin()), value};
}

}  // namespace vantreo
