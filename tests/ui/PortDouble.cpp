#include "PortDouble.h"

#include <QSettings>
#include <QString>

#include <chrono>
#include <thread>
#include <utility>

namespace vantreo::uitest {
namespace {

using namespace std::chrono_literals;

class PortDouble : public midi::MidiOutput {
public:
    explicit PortDouble(std::shared_ptr<PortLog> log) : log_(std::move(log)) {}

    void Send(const midi::MidiMessage& msg) override {
        std::unique_lock lk(log_->m);
        const int index = static_cast<int>(log_->got.size());
        if (index == log_->hangAt) {
            // A port that stopped taking messages and never says so.
            lk.unlock();
            log_->hanging = true;
            while (!log_->release) std::this_thread::sleep_for(5ms);
            return;
        }
        if (index == log_->refuseAt) {
            log_->refuseAt = -1;
            throw midi::SendError(midi::Failure::SendFailed, "refused");
        }
        log_->got.push_back(msg);
    }

    bool StillThere() override {
        std::lock_guard lk(log_->m);
        return log_->vanishAfter < 0 || static_cast<int>(log_->got.size()) < log_->vanishAfter;
    }

private:
    std::shared_ptr<PortLog> log_;
};

}  // namespace

MidiLink::Opener OpenerOf(std::shared_ptr<PortLog> log) {
    return [log = std::move(log)](const midi::PortChoice&) -> midi::OutputFactory {
        return [log]() -> std::unique_ptr<midi::MidiOutput> {
            std::lock_guard lk(log->m);
            ++log->opens;
            if (log->failOpen != midi::Failure::None) throw midi::SendError(log->failOpen, "refused");
            return std::make_unique<PortDouble>(log);
        };
    };
}

midi::PortListing OnePortListing() { return midi::PortListing{{{"JACK", "NS5R:in"}}, {"JACK"}, {}}; }

void ClearSettings() {
    QSettings s(QSettings::defaultFormat(), QSettings::UserScope, QStringLiteral("Vantreo"), QStringLiteral("Vantreo"));
    s.clear();
    s.sync();
}

}  // namespace vantreo::uitest
