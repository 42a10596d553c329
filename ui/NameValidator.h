// Keeps the setup's name within what the module can hold: at most eight
// CP932 bytes, a double-byte character counting two. A change that would go
// beyond, or that brings a character CP932 has no code for, is refused as a
// whole, whether typed or pasted; the edit keeps its previous text.
//
// The edit's own maximum length counts characters, not bytes, so it cannot
// do this job.
#pragma once

#include <QValidator>

namespace vantreo {

class NameValidator : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

}  // namespace vantreo
