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
    // The module's side goes by the same decoder as the file reader.
    auto name = NameBytes(state.name);
    for (const MidiMessage& m : messages) {
        const std::optional<DecodedPara> para = DecodePara(m);
        if (!para) continue;
        if (para->target == DecodedPara::Target::NameByte) {
            name[static_cast<std::size_t>(para->index)] = NameByteOf(para->value);
        } else {
            state.cfg[static_cast<std::size_t>(para->index)] = static_cast<std::int16_t>(para->value);
        }
    }
    state.name = NameFromBytes(name);
    return state;
}

}  // namespace vantreo::midi
