/*
 * Builds the display texts for balance values and for the words of FxCfg.
 */
#include "model/ValueLists.h"

#include <string>

namespace vantreo {

std::string BalanceText(int v) {
    if (v == kBalanceMin) return "DRY";
    if (v == kBalanceMax) return "EFF";
    // The dry share comes first: 30 gives "70:30". Nothing is clamped, so v must already lie
    // within 0..100.
    return std::to_string(kBalanceMax - v) + ":" + std::to_string(v);
}

std::string SettingName(int word) {
    switch (word) {
    case Fx1Type: return "FX1 のエフェクトタイプ";
    case Fx1Amount: return "FX1 のモジュレーションの強さ (INT)";
    case Fx1Source: return "FX1 のモジュレーションソース (Source)";
    case Fx2Type: return "FX2 のエフェクトタイプ";
    case Fx2Amount: return "FX2 のモジュレーションの強さ (INT)";
    case Fx2Source: return "FX2 のモジュレーションソース (Source)";
    case Place: return "エフェクトの接続 (Place)";
    case Fx1Efct1: return "FX1 のバランス1";
    case Fx2Efct1: return "FX2 のバランス1";
    case Fx1Efct2: return "FX1 のバランス2";
    case Fx2Efct2: return "FX2 のバランス2";
    // A number that is no word still gets a text here, whereas WordRange needs a valid index.
    default: return "?";
    }
}

}  // namespace vantreo
