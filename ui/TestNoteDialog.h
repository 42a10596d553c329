// "テスト音の設定": the dialog that sets what the test notes play: the
// channel, the phrase, the velocity and how often the phrase repeats.
#pragma once

#include <optional>

#include "midi/TestNotes.h"

class QWidget;

namespace vantreo {

class Dialogs;

// Asks for new settings, starting from now; nothing when the user cancels.
std::optional<midi::TestNoteSettings> AskTestNoteSettings(QWidget* parent, const midi::TestNoteSettings& now,
                                                          Dialogs& dialogs);

}  // namespace vantreo
