// The texts of the module's effect types, placements and modulation sources.
// A stored value is the position of its text in the list; the texts are what
// the editor shows. All of them are ASCII, so they read the same in CP932.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "model/FxCfg.h"

namespace vantreo {

inline constexpr std::array<std::string_view, 48> EffectTypes = {
    "00:No Effect",        "01:Hall",               "02:Ensemble Hall",
    "03:Concert Hall",     "04:Room",               "05:Large Room",
    "06:Live Stage",       "07:Wet Plate",          "08:Dry Plate",
    "09:Spring Reverb",    "10:Early Reflection 1", "11:Early Reflection 2",
    "12:Early Reflection 3", "13:Stereo Delay",     "14:Cross Delay",
    "15:Dual Mono Delay",  "16:Multi Tap Delay 1",  "17:Multi Tap Delay 2",
    "18:Multi Tap Delay 3", "19:Stereo Chorus 1",   "20:Stereo Chorus 2",
    "21:Quadrature Chorus", "22:Cross Over Chorus", "23:Harmonic Chorus",
    "24:Symphonic Ensemble", "25:Flanger 1",        "26:Flanger 2",
    "27:Cross Over Flanger", "28:Exciter",          "29:Enhancer",
    "30:Distortion",       "31:Over Drive",         "32:Stereo Phaser 1",
    "33:Stereo Phaser 2",  "34:Rotary Speaker",     "35:Auto Pan",
    "36:Tremoro",          "37:Parametric EQ",      "38:Chorus-Delay",
    "39:Flanger-Delay",    "40:Delay/Hall",         "41:Delay/Room",
    "42:Delay/Chorus",     "43:Delay/Flanger",      "44:Delay/Distortion",
    "45:Delay/Over Drive", "46:Delay/Phaser",       "47:Delay/Rotary Speaker",
};

inline constexpr std::array<std::string_view, 4> Placements = {
    "Serial", "Parallel", "Parallel2", "Parallel3",
};

inline constexpr std::array<std::string_view, 7> Sources = {
    "NONE",         "JS(+Y) CC#01", "JS(-Y) CC#02", "After Touch",
    "Pedal1 CC#12", "Pedal2 CC#13", "VDA EG",
};

// The ranges that the editor's controls allow.
inline constexpr int kAmountMin = -15;
inline constexpr int kAmountMax = 15;
inline constexpr int kBalanceMin = 0;
inline constexpr int kBalanceMax = 100;

// The values one word of the setup can take.
struct ValueRange {
    int lo;
    int hi;
    constexpr bool Contains(int v) const { return v >= lo && v <= hi; }
};

// The range of every word of FxCfg, in word order. This one table is what
// the window's controls allow, what the reader accepts from a file, what
// the export tool's options accept, and what the tests and the fuzz target
// check against.
inline constexpr std::array<ValueRange, kFxWordCount> kWordRanges = [] {
    constexpr ValueRange type{0, static_cast<int>(EffectTypes.size()) - 1};
    constexpr ValueRange amount{kAmountMin, kAmountMax};
    constexpr ValueRange source{0, static_cast<int>(Sources.size()) - 1};
    constexpr ValueRange place{0, static_cast<int>(Placements.size()) - 1};
    constexpr ValueRange balance{kBalanceMin, kBalanceMax};
    std::array<ValueRange, kFxWordCount> r{};
    for (int s = 0; s < 2; ++s) {
        r[TypeWord(s)] = type;
        r[AmountWord(s)] = amount;
        r[SourceWord(s)] = source;
        r[Efct1Word(s)] = balance;
        r[Efct2Word(s)] = balance;
    }
    r[Place] = place;
    return r;
}();

constexpr ValueRange WordRange(int word) { return kWordRanges[static_cast<std::size_t>(word)]; }

// Text under a balance bar: "DRY" at 0, "EFF" at 100, otherwise dry:effect.
std::string BalanceText(int v);

// The name of a word of FxCfg as messages give it, in the language chosen
// (model/Text.h; in Japanese "FX1 のエフェクトタイプ").
// In model/, beside the ranges it names: the reader, the window and the tool all say it so.
std::string SettingName(int word);

}  // namespace vantreo
