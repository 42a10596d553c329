#include "ui/NameEdit.h"

#include <algorithm>

#include "model/Cp932.h"
#include "model/FxCfg.h"

namespace vantreo {

QValidator::State NameValidator::validate(QString& input, int& pos) const {
    (void)pos;
    if (std::any_of(input.cbegin(), input.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }))
        return Invalid;
    const QByteArray utf8 = input.toUtf8();
    const auto bytes = Utf8ToCp932(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (!bytes || bytes->size() > kFxNameMax) return Invalid;
    return Acceptable;
}

NameEdit::NameEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new NameValidator(this));
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setInputMethodHints(Qt::ImhLatinOnly | Qt::ImhNoPredictiveText);
}

QVariant NameEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
    if (query == Qt::ImEnabled) return false;
    return QLineEdit::inputMethodQuery(query);
}

}  // namespace vantreo
