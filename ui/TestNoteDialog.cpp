/*
 * Builds a small form on the stack, fills it from the caller's settings, hands it to the Dialogs
 * object to be asked, and reads the controls back into a fresh settings value when the answer is
 * yes. The caller's settings are only read, so applying the result is left to the caller.
 */
#include "ui/TestNoteDialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QSpinBox>

#include <cmath>

#include "ui/Dialogs.h"

namespace vantreo {

std::optional<midi::TestNoteSettings> AskTestNoteSettings(QWidget* parent, const midi::TestNoteSettings& now,
                                                          Dialogs& dialogs) {
    QDialog dlg(parent);
    dlg.setObjectName(QStringLiteral("TestNoteDialog"));
    dlg.setWindowTitle(QCoreApplication::translate("vantreo::TestNoteDialog", "テスト音の設定"));
    auto* form = new QFormLayout(&dlg);
    auto* channel = new QSpinBox(&dlg);
    channel->setObjectName(QStringLiteral("TestChannel"));
    channel->setRange(midi::kTestChannelMin, midi::kTestChannelMax);
    channel->setValue(now.channel);
    channel->setAccessibleName(QCoreApplication::translate("vantreo::TestNoteDialog", "チャンネル"));
    channel->setAccessibleDescription(QCoreApplication::translate("vantreo::TestNoteDialog", "テスト音を送る MIDI チャンネル (1～16)"));
    // The row's text becomes a label with the control as its buddy, so Alt+C moves the focus to
    // the channel.
    form->addRow(QCoreApplication::translate("vantreo::TestNoteDialog", "チャンネル(&C):"), channel);
    auto* phrase = new QComboBox(&dlg);
    phrase->setObjectName(QStringLiteral("TestPhrase"));
    // Each item carries its enum value as data, so the order and the translated texts can change
    // without changing what is returned.
    phrase->addItem(QCoreApplication::translate("vantreo::TestNoteDialog", "単音 (C)"), static_cast<int>(midi::TestPhrase::Single));
    phrase->addItem(QCoreApplication::translate("vantreo::TestNoteDialog", "和音 (C・E・G)"), static_cast<int>(midi::TestPhrase::Chord));
    phrase->addItem(QCoreApplication::translate("vantreo::TestNoteDialog", "アルペジオ (C・E・G・C)"), static_cast<int>(midi::TestPhrase::Arpeggio));
    // findData gives -1 for a phrase without an item, which leaves nothing selected; a new phrase
    // needs its item above.
    phrase->setCurrentIndex(phrase->findData(static_cast<int>(now.phrase)));
    phrase->setAccessibleName(QCoreApplication::translate("vantreo::TestNoteDialog", "フレーズ"));
    phrase->setAccessibleDescription(QCoreApplication::translate("vantreo::TestNoteDialog", "テスト音が鳴らす音"));
    form->addRow(QCoreApplication::translate("vantreo::TestNoteDialog", "フレーズ(&P):"), phrase);
    auto* velocity = new QSpinBox(&dlg);
    velocity->setObjectName(QStringLiteral("TestVelocity"));
    // The range comes before the value: a new QSpinBox stops at 99, so a velocity of 110 set first
    // would be cut to 99.
    velocity->setRange(midi::kTestVelocityMin, midi::kTestVelocityMax);
    velocity->setValue(now.velocity);
    velocity->setAccessibleName(QCoreApplication::translate("vantreo::TestNoteDialog", "ベロシティ"));
    velocity->setAccessibleDescription(QCoreApplication::translate("vantreo::TestNoteDialog", "テスト音の強さ (1～127)"));
    form->addRow(QCoreApplication::translate("vantreo::TestNoteDialog", "ベロシティ(&V):"), velocity);
    // Set in seconds, kept in milliseconds.
    auto* interval = new QDoubleSpinBox(&dlg);
    interval->setObjectName(QStringLiteral("TestInterval"));
    // One decimal means steps of 100 ms: 1230 ms shows as 1.2 and comes back as 1200, even if the
    // user leaves it alone.
    interval->setDecimals(1);
    interval->setSingleStep(0.5);
    interval->setRange(midi::kTestIntervalMinMs / 1000.0, midi::kTestIntervalMaxMs / 1000.0);
    interval->setSuffix(QCoreApplication::translate("vantreo::TestNoteDialog", " 秒"));
    interval->setValue(now.intervalMs / 1000.0);
    interval->setAccessibleName(QCoreApplication::translate("vantreo::TestNoteDialog", "繰り返し間隔"));
    interval->setAccessibleDescription(QCoreApplication::translate("vantreo::TestNoteDialog", "フレーズを繰り返す間隔 (秒)"));
    form->addRow(QCoreApplication::translate("vantreo::TestNoteDialog", "繰り返し間隔(&I):"), interval);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    // The button box only emits signals; without these two connections its buttons would not close
    // the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);

    if (!dialogs.Ask(dlg)) return std::nullopt;
    // Starts from defaults, not from now, so a field added to the settings must be filled here
    // too.
    midi::TestNoteSettings s;
    s.channel = channel->value();
    s.phrase = static_cast<midi::TestPhrase>(phrase->currentData().toInt());
    s.velocity = velocity->value();
    // Rounded, since a cast alone drops the fraction: a product just under 2300 would become 2299.
    s.intervalMs = static_cast<int>(std::lround(interval->value() * 1000.0));
    return s;
}

}  // namespace vantreo
