#include "ui/NameEdit.h"

#include "model/NameRule.h"

namespace vantreo {

QValidator::State NameValidator::validate(QString& input, int& pos) const {
    (void)pos;
    // The same rule as --name and the file reader (model/NameRule.h).
    const QByteArray utf8 = input.toUtf8();
    const NameCheck c = CheckName(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    return c.fault == NameFault::None ? Acceptable : Invalid;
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
