#include "ui/NameEdit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>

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

void NameEdit::SetHistoryActions(QAction* undo, QAction* redo) {
    undo_ = undo;
    redo_ = redo;
}

bool NameEdit::IsHistoryKey(const QKeyEvent* e) const {
    const QKeyCombination combo = e->keyCombination();
    const auto matches = [&](const QAction* a) {
        if (!a) return false;
        for (const QKeySequence& k : a->shortcuts())
            if (k.count() == 1 && k[0] == combo) return true;
        return false;
    };
    // Also the platform's own undo and redo keys, which the line edit
    // would otherwise take for its own history.
    return matches(undo_) || matches(redo_) || e->matches(QKeySequence::Undo) || e->matches(QKeySequence::Redo);
}

bool NameEdit::event(QEvent* e) {
    // The line edit claims its undo and redo keys before the window's
    // shortcuts see them; here it leaves them to the window.
    if (e->type() == QEvent::ShortcutOverride && IsHistoryKey(static_cast<QKeyEvent*>(e))) {
        e->ignore();
        return true;
    }
    return QLineEdit::event(e);
}

void NameEdit::keyPressEvent(QKeyEvent* e) {
    // Reaches here only when the window's command is disabled: nothing to
    // undo or redo, and the field's own history is not used.
    if (IsHistoryKey(e)) {
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void NameEdit::contextMenuEvent(QContextMenuEvent* e) {
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The field's own undo and redo, which Qt puts first in the menu of an
    // editable field, give way to the window's.
    const QList<QAction*> own = menu->actions();
    if (!isReadOnly() && own.size() >= 2) {
        for (int i = 0; i < 2; ++i) {
            if (QAction* with = i == 0 ? undo_ : redo_) menu->insertAction(own[i], with);
            menu->removeAction(own[i]);
        }
    }
    menu->popup(e->globalPos());
}

}  // namespace vantreo
