#include "model/ValueLists.h"

#include <string>

namespace vantreo {

std::string BalanceText(int v) {
    if (v == kBalanceMin) return "DRY";
    if (v == kBalanceMax) return "EFF";
    return std::to_string(kBalanceMax - v) + ":" + std::to_string(v);
}

}  // namespace vantreo
