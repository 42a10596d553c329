/*
 * Makes the display texts for a setup: a balance value becomes a dry:effect ratio, and a word
 * index becomes a name translated anew on each call.
 */
#include "model/ValueLists.h"

#include <string>

#include "model/Text.h"

namespace vantreo {

std::string BalanceText(int v) {
    if (v == kBalanceMin) return "DRY";
    if (v == kBalanceMax) return "EFF";
    // The dry share is what v leaves of 100, so 30 reads 70:30.
    return std::to_string(kBalanceMax - v) + ":" + std::to_string(v);
}

std::string SettingName(int word) {
    switch (word) {
    case Fx1Type: return Tr("Settings", "FX1 のエフェクトタイプ");
    case Fx1Amount: return Tr("Settings", "FX1 のモジュレーションの強さ (INT)");
    case Fx1Source: return Tr("Settings", "FX1 のモジュレーションソース (Source)");
    case Fx2Type: return Tr("Settings", "FX2 のエフェクトタイプ");
    case Fx2Amount: return Tr("Settings", "FX2 のモジュレーションの強さ (INT)");
    case Fx2Source: return Tr("Settings", "FX2 のモジュレーションソース (Source)");
    case Place: return Tr("Settings", "エフェクトの接続 (Place)");
    case Fx1Efct1: return Tr("Settings", "FX1 のバランス1");
    case Fx2Efct1: return Tr("Settings", "FX2 のバランス1");
    case Fx1Efct2: return Tr("Settings", "FX1 のバランス2");
    case Fx2Efct2: return Tr("Settings", "FX2 のバランス2");
    // An index outside 0..10 ends here, so unlike WordRange this takes any int.
    default: return "?";
    }
}

}  // namespace vantreo
