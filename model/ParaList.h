// The parameter messages that carry an effect setup to the module.
//
// Every setting goes out as one KORG system-exclusive message of ten bytes:
//
//   F0 42 30  head-lo head-hi  addr-lo addr-hi  data-lo data-hi  F7
//
// 42h is KORG's manufacturer ID, 30h a fixed byte. The module understands two
// families of these messages, told apart by their head word; we send every
// word of the setup in both, so that either way of addressing sets it.
//
// The encoding (ParaAdd, SysExOf, NameBytes) and its inverse (DecodePara,
// NameFromBytes) live here together, and every reader of these messages (the
// file reader, the check of what a MIDI port received) goes through the
// inverse: one rule for what counts as the module's message.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/FxCfg.h"

namespace vantreo {

// One entry, its six bytes in the order in which they are sent.
struct ParaMsg {
    std::uint8_t headLo = 0;
    std::uint8_t headHi = 0;
    std::uint8_t addrLo = 0;
    std::uint8_t addrHi = 0;
    std::uint8_t dataLo = 0;  // low byte of the 16-bit value, bit 7 cleared
    std::uint8_t dataHi = 0;  // high byte of the 16-bit value, bit 7 cleared

    std::array<std::uint8_t, 6> Bytes() const {
        return {headLo, headHi, addrLo, addrHi, dataLo, dataHi};
    }
    bool operator==(const ParaMsg&) const = default;
};

inline constexpr int kParaListCapacity = 128;

// The messages of one export, in order. ParaRec fills 30 of them.
struct ParaList {
    std::array<ParaMsg, kParaListCapacity> msg{};
    std::int32_t count = 0;
};

// Head words of the two families (sent low byte first: 42 08 and 36 41).
inline constexpr std::uint16_t kHeadA = 0x0842;
inline constexpr std::uint16_t kHeadB = 0x4136;

// Where each word of FxCfg lives, in family A and in family B.
//                                           word:  Fx1Type Fx1Amount Fx1Source Fx2Type Fx2Amount Fx2Source Place   Fx1Efct1 Fx2Efct1 Fx1Efct2 Fx2Efct2
inline constexpr std::array<std::uint16_t, kFxWordCount> AddrA = {0x0008, 0x0101, 0x0100, 0x0009, 0x0201, 0x0200, 0x0011, 0x0102, 0x0202, 0x0103, 0x0203};
inline constexpr std::array<std::uint16_t, kFxWordCount> AddrB = {0x0110, 0x0124, 0x0125, 0x0111, 0x012F, 0x0130, 0x011A, 0x011B, 0x0126, 0x011C, 0x0127};

// The name goes out in family A only, one byte per message, to addresses
// 0000h..0007h; a short name is padded with spaces.
inline constexpr std::uint8_t kNamePad = 0x20;

// Fixed messages around the parameters.
// GM System On: puts the module into a known state before anything else.
inline constexpr std::array<std::uint8_t, 6> LeadIn1 = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
inline constexpr std::array<std::uint8_t, 7> LeadIn2 = {0xF0, 0x42, 0x30, 0x42, 0x00, 0x05, 0xF7};
inline constexpr std::array<std::uint8_t, 8> LeadIn3 = {0xF0, 0x42, 0x30, 0x36, 0x4E, 0x04, 0x00, 0xF7};
inline constexpr std::array<std::uint8_t, 7> LeadOut = {0xF0, 0x42, 0x30, 0x42, 0x00, 0x01, 0xF7};

inline constexpr std::uint8_t kKorgId = 0x42;
inline constexpr std::uint8_t kSysExFixed = 0x30;

// Appends one entry. The value is taken as a 16-bit two's-complement word and
// sent as its low and high byte with bit 7 of each cleared; for -15..100 this
// equals a 14-bit two's-complement split (-1 -> 7F 7F, -15 -> 71 7F).
void ParaAdd(ParaList& list, std::uint16_t head, std::uint16_t address, std::int16_t value);

// Rebuilds the list from the setup: the eight name messages, then for each
// word its family A message followed by its family B message. 30 entries.
void ParaRec(ParaList& list, const FxSetup& setup);
ParaList ParaRec(const FxSetup& setup);

// The ten bytes of an entry as sent: F0 42 30, the six bytes, F7.
std::array<std::uint8_t, 10> SysExOf(const ParaMsg& m);

// The eight bytes the name messages carry, in address order: the name's
// bytes, padded with spaces.
std::array<std::uint8_t, kFxNameMax> NameBytes(const FxName& name);

// The name eight name bytes give: the trailing spaces are the padding of a
// short name and are dropped.
FxName NameFromBytes(const std::array<std::uint8_t, kFxNameMax>& bytes);

// What one parameter message sets, read back.
struct DecodedPara {
    enum class Target { Word, NameByte };
    Target target = Target::Word;
    int index = 0;  // the word of FxCfg, or the name byte's position 0..7
    // The data bytes as a 14-bit two's-complement number (-8192..8191), the
    // inverse of ParaAdd for every value the editor sends: 71 7F is -15,
    // 64 00 is 100, and a name byte b (data high 00) is b.
    int value = 0;

    bool operator==(const DecodedPara&) const = default;
};

// Reads one complete system-exclusive message (F0 .. F7) as the module does.
// It is a parameter message when it is ten bytes long, F0 42 3n (n = 0..F:
// the module listens on the MIDI channel it is set to, and the 3 alone marks
// the message; we send 30h, channel 1, its factory setting), no byte between
// F0 and F7 has bit 7 set, its head word is family A or B, and its address is
// one of that family's (for family A also a name position 0000h..0007h).
// Anything else (the fixed messages, other makers' messages, other KORG
// addresses) gives nothing.
std::optional<DecodedPara> DecodePara(std::span<const std::uint8_t> message);

// The byte a name message with this value sets. A value that is no 7-bit
// character (data high not 00, which our writers never send) becomes
// kNameUnknownByte.
inline constexpr std::uint8_t kNameUnknownByte = '?';
constexpr std::uint8_t NameByteOf(int value) {
    return value >= 0 && value <= 0x7F ? static_cast<std::uint8_t>(value) : kNameUnknownByte;
}

}  // namespace vantreo
