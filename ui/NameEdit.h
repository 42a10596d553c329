// The name field. The module shows the setup's name as eight bytes of CP932,
// so the field holds at most eight CP932 bytes, a double-byte character
// counting two. A change that would go beyond, that brings a character CP932
// has no code for, or a control character (a line break in pasted text), is
// refused as a whole, whether typed or pasted; the field keeps its text.
//
// QLineEdit's own maximum length counts characters, not bytes, so it cannot
// do this job.
#pragma once

#include <QLineEdit>
#include <QValidator>

class QAction;

namespace vantreo {

class NameValidator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// The field takes no input method: names are typed directly. Qt asks the
// widget itself whether it takes one (the widget attribute alone does not
// answer that), so the answer is given here.
//
// The field keeps no undo history of its own: the window has one for every
// edit, the name included. Its undo and redo keys and the undo and redo
// items of its context menu are the window's.
class NameEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit NameEdit(QWidget* parent = nullptr);
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

    // The window's Undo and Redo commands.
    void SetHistoryActions(QAction* undo, QAction* redo);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool IsHistoryKey(const QKeyEvent* e) const;

    QAction* undo_ = nullptr;
    QAction* redo_ = nullptr;
};

}  // namespace vantreo
