#include "midi/Sequence.h"

#include "model/ParaList.h"

namespace vantreo::midi {
namespace {

template <std::size_t N>
MidiMessage Fixed(const std::array<std::uint8_t, N>& bytes) {
    return MidiMessage(bytes.begin(), bytes.end());
}

MidiMessage Entry(const ParaMsg& m) {
    const auto bytes = SysExOf(m);
    return MidiMessage(bytes.begin(), bytes.end());
}

// The list's entries [first, first + n) between LeadIn2 and LeadOut. The
// entries come from ParaRec itself, so a live send can never differ from
// what the files carry.
std::vector<MidiMessage> Framed(const ParaList& list, int first, int n) {
    std::vector<MidiMessage> out;
    out.reserve(static_cast<std::size_t>(n) + 2);
    out.push_back(Fixed(LeadIn2));
    for (int i = first; i < first + n; ++i) out.push_back(Entry(list.msg[static_cast<std::size_t>(i)]));
    out.push_back(Fixed(LeadOut));
    return out;
}

// ParaRec's layout: 8 name entries, then two entries per word.
constexpr int kNameEntries = static_cast<int>(kFxNameMax);

}  // namespace

std::vector<MidiMessage> WholeSetupMessages(const FxSetup& setup) {
    const ParaList list = ParaRec(setup);
    return Framed(list, 0, list.count);
}

std::vector<MidiMessage> WordEditMessages(const FxSetup& setup, int word) {
    const ParaList list = ParaRec(setup);
    return Framed(list, kNameEntries + 2 * word, 2);
}

std::vector<MidiMessage> NameEditMessages(const FxSetup& setup) {
    const ParaList list = ParaRec(setup);
    return Framed(list, 0, kNameEntries);
}

FxSetup ApplyMessages(FxSetup state, const std::vector<MidiMessage>& messages) {
    std::string name(kFxNameMax, ' ');
    if (state.name.size() <= kFxNameMax) std::copy(state.name.begin(), state.name.end(), name.begin());
    for (const MidiMessage& m : messages) {
        if (m.size() != 10 || m[0] != 0xF0 || m[1] != kKorgId || m[2] != kSysExFixed || m[9] != 0xF7) continue;
        const auto head = static_cast<std::uint16_t>(m[3] | (m[4] << 8));
        const auto addr = static_cast<std::uint16_t>(m[5] | (m[6] << 8));
        // For the editor's values (-15..100) the two bytes are a 14-bit
        // two's-complement split: -1 is 7F 7F, -15 is 71 7F.
        int value14 = m[7] | (m[8] << 7);
        if (value14 & 0x2000) value14 -= 0x4000;
        const auto value = static_cast<std::int16_t>(value14);
        const auto& table = head == kHeadA ? AddrA : AddrB;
        if (head != kHeadA && head != kHeadB) continue;
        if (head == kHeadA && addr < kFxNameMax) {
            name[addr] = static_cast<char>(m[7]);
            continue;
        }
        for (std::size_t k = 0; k < table.size(); ++k) {
            if (table[k] == addr) state.cfg[k] = value;
        }
    }
    // The module shows the name padded with spaces; the editor's name has
    // none at its end.
    while (!name.empty() && name.back() == ' ') name.pop_back();
    state.name = name;
    return state;
}

}  // namespace vantreo::midi
