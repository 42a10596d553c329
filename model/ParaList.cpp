#include "model/ParaList.h"

namespace vantreo {

void ParaAdd(ParaList& list, std::uint16_t head, std::uint16_t address, std::int16_t value) {
    const auto word = static_cast<std::uint16_t>(value);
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

void ParaRec(ParaList& list, const FxSetup& setup) {
    list.count = 0;
    for (std::uint16_t p = 0; p < kFxNameMax; ++p) {
        const std::uint8_t byte =
            p < setup.name.size() ? static_cast<std::uint8_t>(setup.name[p]) : kNamePad;
        ParaAdd(list, kHeadA, p, static_cast<std::int16_t>(byte));
    }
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

}  // namespace vantreo
