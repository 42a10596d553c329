/*
 * Accepts a name only if it converts to CP932 within kFxNameMax encoded bytes; answering Invalid,
 * not Intermediate, makes a line edit refuse the change.
 */
#include "ui/NameValidator.h"

#include "model/Cp932.h"
#include "model/FxCfg.h"

namespace vantreo {

QValidator::State NameValidator::validate(QString& input, int& pos) const {
    (void)pos;
    const QByteArray utf8 = input.toUtf8();
    const auto bytes = Utf8ToCp932(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!bytes || bytes->size() > kFxNameMax) return Invalid;
    return Acceptable;
}

}  // namespace vantreo
