// Writing the setup into a song away from the window's thread.
//
// A large song takes a moment to read, check and write; the window goes on
// answering meanwhile (its menus open, its controls move), and once the
// write has lasted long enough to be noticed, a line at the right end of the
// menu bar says how far it is. The window never waits for the write: the
// job runs on Qt's global thread pool and hands its result back through the
// window's event loop.
//
// One write at a time: while one runs, Start refuses another. When the
// window closes during a write, the write still finishes (the program waits
// for the pool's threads as it ends); the safe save means the song is either
// the old one or the new one, never half of either.
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "formats/Song.h"
#include "model/ParaList.h"

class QLabel;
class QMenuBar;
class QTimer;

namespace vantreo {

class SongWriteJob : public QObject {
    Q_OBJECT
public:
    // What the job runs on its thread: WriteSongFile, or a stand-in from a
    // test. It may throw, as WriteSongFile throws IoError.
    using Work = std::function<SongResult(const std::string& song, const ParaList& list, const SongProgress& progress)>;

    // What came of a write: the result, or the text of what was thrown.
    struct Outcome {
        std::string fileName;
        SongResult result;
        std::optional<std::string> thrown;
    };
    using Done = std::function<void(const Outcome&)>;

    // The progress line goes at the right end of bar.
    SongWriteJob(QMenuBar* bar, Done done, QObject* parent);
    ~SongWriteJob() override;

    // Starts writing list into the song; false, with nothing started, while
    // another write runs.
    bool Start(const std::string& fileName, const ParaList& list);
    bool Busy() const { return busy_; }
    // Whether a write runs into this file: by its name, or by any other path
    // or link to the same file.
    bool Writes(const std::string& fileName) const;
    // The progress line as shown, empty while hidden.
    QString StatusText() const;

    void SetWork(Work work) { work_ = std::move(work); }

    // How long a write runs before the line shows: a short write shows
    // nothing.
    static constexpr int kQuietMs = 300;

private:
    struct Shared {
        std::atomic<std::uint64_t> written{0};
        std::atomic<std::uint64_t> total{0};
    };
    void Tick();
    void Finish(const Outcome& outcome);
    void Place();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QMenuBar* bar_;
    QLabel* status_;
    QTimer* timer_;
    Done done_;
    Work work_;
    bool busy_ = false;
    std::string fileName_;  // the song being written into, while busy
    qint64 startedMs_ = 0;
    std::shared_ptr<Shared> shared_;
};

}  // namespace vantreo
