// The effect setup of the NS5R's two effect processors.
//
// The module keeps each setting of FX1 and FX2 as one parameter word. We hold
// the eleven words in the order in which they are sent, so that the slot view
// below (FX1 = slot 0, FX2 = slot 1) can find a slot's words by arithmetic
// alone: the type, intensity and source of a slot are three consecutive words,
// and its two balances interleave with the other slot's.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vantreo {

enum FxWord : int {
    Fx1Type = 0,    // FX1 effect type, index into EffectTypes
    Fx1Amount = 1,  // FX1 modulation intensity, -15..15
    Fx1Source = 2,  // FX1 modulation source, index into Sources
    Fx2Type = 3,
    Fx2Amount = 4,
    Fx2Source = 5,
    Place = 6,      // placement of the two processors, index into Placements
    Fx1Efct1 = 7,   // FX1 balance 1, dry:effect, 0 = all dry .. 100 = all effect
    Fx2Efct1 = 8,
    Fx1Efct2 = 9,   // FX1 balance 2
    Fx2Efct2 = 10,
};

inline constexpr int kFxWordCount = 11;

// The eleven words, in the order above. Signed: the intensity goes negative.
using FxCfg = std::array<std::int16_t, kFxWordCount>;

// The setup's name as CP932 (Shift-JIS) bytes, at most kFxNameMax of them; a
// double-byte character takes two. The module shows it as eight characters.
using FxName = std::string;
inline constexpr std::size_t kFxNameMax = 8;

// Slot view: s = 0 for FX1, 1 for FX2. Every reader and writer of a slot's
// words goes through these.
constexpr int TypeWord(int s) { return 3 * s; }
constexpr int AmountWord(int s) { return 3 * s + 1; }
constexpr int SourceWord(int s) { return 3 * s + 2; }
constexpr int Efct1Word(int s) { return 7 + s; }
constexpr int Efct2Word(int s) { return 9 + s; }
// The slot a word belongs to, or -1 for the placement, which has none.
constexpr int SlotOfWord(int word) {
    if (word == Place) return -1;
    return word < Place ? word / 3 : (word - Fx1Efct1) % 2;
}

// Factory state: Hall on FX1, Stereo Chorus 1 on FX2, Parallel3, all dry.
inline constexpr FxCfg kDefaultFxCfg = {1, 0, 0, 19, 0, 0, 3, 0, 0, 0, 0};
inline constexpr const char* kDefaultFxName = "Rev/Cho";

// The whole setup that the editor edits and the writers export. The record
// checks no ranges; the editor's controls and the export tool's options keep
// the values inside the ranges of the value lists (see ValueLists.h).
struct FxSetup {
    FxCfg cfg{};
    FxName name;

    // Back to the factory state. Touches no window; refreshing is the caller's.
    void Reset() {
        cfg = kDefaultFxCfg;
        name = kDefaultFxName;
    }

    static FxSetup Defaults() {
        FxSetup s;
        s.Reset();
        return s;
    }

    bool operator==(const FxSetup&) const = default;
};

}  // namespace vantreo
