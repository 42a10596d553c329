// The effect section's parameter messages, built for tests through the
// message list's own encoding (ParaAdd, SysExOf), so that a test says which
// word or name byte it sets and not the ten bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/FxCfg.h"
#include "model/ParaList.h"

namespace vantreo::test {

// The ten bytes of one parameter message, on MIDI channel `channel` + 1.
inline std::vector<std::uint8_t> Msg(std::uint16_t head, std::uint16_t addr, std::int16_t value,
                                     std::uint8_t channel = 0) {
    ParaList l;
    ParaAdd(l, head, addr, value);
    const auto m = SysExOf(l.msg[0]);
    std::vector<std::uint8_t> b(m.begin(), m.end());
    b[2] = static_cast<std::uint8_t>(0x30 | channel);
    return b;
}

// Word k of FxCfg set to v, in family A or family B.
inline std::vector<std::uint8_t> WordA(int k, std::int16_t v) {
    return Msg(kHeadA, AddrA[static_cast<std::size_t>(k)], v);
}
inline std::vector<std::uint8_t> WordB(int k, std::int16_t v) {
    return Msg(kHeadB, AddrB[static_cast<std::size_t>(k)], v);
}

// Byte p of the name set to v.
inline std::vector<std::uint8_t> NameByte(int p, std::int16_t v) {
    return Msg(kHeadA, static_cast<std::uint16_t>(p), v);
}

}  // namespace vantreo::test
