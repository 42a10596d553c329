/*
 * Carries the MIDI choices between a MidiSettings value and the user's settings store. Load and
 * Save each open the store through RememberedSettings and share one set of keys, so a value saved
 * under a key is found again only while that key's text stays the same. Load checks or clamps the
 * ports, the pause and the test notes' settings, while Save writes the fields as they stand.
 */
#include "ui/MidiSettings.h"

#include <QSettings>
#include <QString>

#include <algorithm>
#include <string>
#include <string_view>

namespace vantreo {
namespace {

constexpr const char* kOrganisation = "Vantreo";
constexpr const char* kApplication = "Vantreo";

constexpr const char* kKeyPortKind = "midi/portKind";  // "none", "port", "virtual"
constexpr const char* kKeyPortApi = "midi/portApi";
constexpr const char* kKeyPortName = "midi/portName";
constexpr const char* kKeySendOnEdit = "midi/sendOnEdit";
constexpr const char* kKeyPause = "midi/pauseMs";
constexpr const char* kKeyTestChannel = "midi/testChannel";
constexpr const char* kKeyTestPhrase = "midi/testPhrase";  // "single", "chord", "arpeggio"
constexpr const char* kKeyTestVelocity = "midi/testVelocity";
constexpr const char* kKeyTestInterval = "midi/testIntervalMs";
constexpr const char* kKeyInputApi = "midi/inputApi";  // empty: no input port
constexpr const char* kKeyInputName = "midi/inputName";
constexpr const char* kKeyThru = "midi/thru";
constexpr const char* kKeyFollow = "midi/follow";

QString Key(const char* key) { return QString::fromLatin1(key); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The format is passed explicitly because the QSettings constructor without one takes the native
// format and disregards setDefaultFormat. QSettings cannot be copied, so it must be built in the
// return statement itself.
QSettings RememberedSettings() {
    return QSettings(QSettings::defaultFormat(), QSettings::UserScope, QString::fromLatin1(kOrganisation),
                     QString::fromLatin1(kApplication));
}

MidiSettings MidiSettings::Load() {
    MidiSettings m;
    QSettings s = RememberedSettings();
    const QString kind = s.value(Key(kKeyPortKind)).toString();
    // A stored "virtual" in a build without virtual ports matches neither branch, so the port
    // keeps its default.
    if (kind == QStringLiteral("virtual") && midi::kHasVirtualPorts) {
        m.port = midi::PortChoice::OwnVirtual();
    } else if (kind == QStringLiteral("port")) {
        const std::string api = s.value(Key(kKeyPortApi)).toString().toStdString();
        const std::string name = s.value(Key(kKeyPortName)).toString().toStdString();
        if (!name.empty() && midi::IsPortApi(api)) m.port = midi::PortChoice::Of({api, name});
    }
    m.sendOnEdit = s.value(Key(kKeySendOnEdit), false).toBool();
    bool ok = false;
    // A missing key or text that is no number gives 0 with ok false, so that 0 is never taken for
    // a stored pause.
    const int pause = s.value(Key(kKeyPause)).toInt(&ok);
    const auto& choices = midi::kPauseChoicesMs;
    // Only one of the menu's pauses; anything else is the default.
    m.pauseMs = ok && std::find(choices.begin(), choices.end(), pause) != choices.end() ? pause : midi::kDefaultPauseMs;

    // The test notes' settings; anything out of range is brought into it.
    midi::TestNoteSettings t;
    // The fallback serves only a missing key; stored text such as "abc" reads as 0 and is left to
    // Clamped below.
    t.channel = s.value(Key(kKeyTestChannel), t.channel).toInt();
    // Kept in a variable because the string_view points into its bytes. An unknown phrase name
    // leaves the default phrase.
    const QByteArray phrase = s.value(Key(kKeyTestPhrase)).toString().toLatin1();
    if (auto p = midi::PhraseFromName(std::string_view(phrase.constData(), static_cast<std::size_t>(phrase.size()))))
        t.phrase = *p;
    t.velocity = s.value(Key(kKeyTestVelocity), t.velocity).toInt();
    t.intervalMs = s.value(Key(kKeyTestInterval), t.intervalMs).toInt();
    m.testNotes = midi::Clamped(t);

    // The input has no kind key: an empty name stands for no port, which is what Save writes for
    // one that is not Named.
    const std::string inApi = s.value(Key(kKeyInputApi)).toString().toStdString();
    const std::string inName = s.value(Key(kKeyInputName)).toString().toStdString();
    if (!inName.empty() && midi::IsPortApi(inApi)) m.inputPort = midi::PortChoice::Of({inApi, inName});
    m.thru = s.value(Key(kKeyThru), false).toBool();
    m.follow = s.value(Key(kKeyFollow), false).toBool();
    return m;
}

void MidiSettings::Save() const {
    QSettings s = RememberedSettings();
    switch (port.kind) {
    case midi::PortChoice::None: s.setValue(Key(kKeyPortKind), QStringLiteral("none")); break;
    case midi::PortChoice::Virtual: s.setValue(Key(kKeyPortKind), QStringLiteral("virtual")); break;
    case midi::PortChoice::Named: s.setValue(Key(kKeyPortKind), QStringLiteral("port")); break;
    }
    // Written for every kind, replacing the earlier pair; Load reads them only when the kind is
    // "port".
    s.setValue(Key(kKeyPortApi), Q(port.port.api));
    s.setValue(Key(kKeyPortName), Q(port.port.name));
    s.setValue(Key(kKeySendOnEdit), sendOnEdit);
    s.setValue(Key(kKeyPause), pauseMs);
    s.setValue(Key(kKeyTestChannel), testNotes.channel);
    const std::string_view phrase = midi::PhraseName(testNotes.phrase);
    // The length goes along because a string_view need not end in a null character.
    s.setValue(Key(kKeyTestPhrase), QString::fromLatin1(phrase.data(), static_cast<qsizetype>(phrase.size())));
    s.setValue(Key(kKeyTestVelocity), testNotes.velocity);
    s.setValue(Key(kKeyTestInterval), testNotes.intervalMs);
    const bool named = inputPort.kind == midi::PortChoice::Named;
    s.setValue(Key(kKeyInputApi), named ? Q(inputPort.port.api) : QString());
    s.setValue(Key(kKeyInputName), named ? Q(inputPort.port.name) : QString());
    s.setValue(Key(kKeyThru), thru);
    s.setValue(Key(kKeyFollow), follow);
}

}  // namespace vantreo
