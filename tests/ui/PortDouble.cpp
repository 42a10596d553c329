/*
 * Stands in for the MIDI ports and the stored settings, so that window tests start from a known
 * state.
 */
#include "PortDouble.h"

#include <QSettings>
#include <QString>

#include <utility>

namespace vantreo::uitest {

MidiLink::Opener OpenerOf(std::shared_ptr<test::RecordingPort> log) {
    // The closure keeps its share of log and passes the same one at each opening.
    return [log = std::move(log)](const midi::PortChoice&) { return test::OpenRecordingPort(log); };
}

midi::PortListing OnePortListing() { return midi::PortListing{{{"JACK", "NS5R:in"}}, {"JACK"}, {}}; }

void ClearSettings() {
    QSettings s(QSettings::defaultFormat(), QSettings::UserScope, QStringLiteral("Vantreo"), QStringLiteral("Vantreo"));
    s.clear();
    s.sync();
}

}  // namespace vantreo::uitest
