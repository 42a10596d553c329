/*
 * Runs a song write on a pool thread, so the window's thread never waits for the file, and shows
 * its progress in a label over the menu bar. Start gives the worker its own copies of the name,
 * the list and the writing function; the two sides meet only in the shared counters, which the
 * worker fills and the timer's Tick reads. The outcome returns as a queued call that ends in
 * Finish, and until then a further Start is refused.
 */
#include "ui/SongWriteJob.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "fileio/SongFile.h"
#include "platform/Platform.h"

namespace vantreo {

SongWriteJob::SongWriteJob(QMenuBar* bar, Done done, QObject* parent)
    : QObject(parent), bar_(bar), done_(std::move(done)) {
    setObjectName(QStringLiteral("SongWriteJob"));
    work_ = [](const std::string& song, const ParaList& list, const SongProgress& progress) {
        return WriteSongFile(song, std::string(), list, progress);
    };
    // Over the menu bar's free right end, outside its layout: the menus and
    // the MIDI progress keep their places.
    status_ = new QLabel(bar);
    status_->setObjectName(QStringLiteral("SongStatus"));
    status_->setContentsMargins(6, 0, 6, 0);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status_->hide();
    bar->installEventFilter(this);
    timer_ = new QTimer(this);
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, [this] { Tick(); });
}

SongWriteJob::~SongWriteJob() = default;

bool SongWriteJob::Start(const std::string& fileName, const ParaList& list) {
    if (busy_) return false;
    busy_ = true;
    fileName_ = fileName;
    startedMs_ = QDateTime::currentMSecsSinceEpoch();
    // New counters for each run; the worker holds them too, so they outlive a job destroyed during
    // the write.
    shared_ = std::make_shared<Shared>();
    timer_->start();

    QPointer<SongWriteJob> self(this);
    QThreadPool::globalInstance()->start([self, fileName, list, work = work_, shared = shared_] {
        Outcome outcome;
        outcome.fileName = fileName;
        // A size that cannot be read does not stop the write; the total is just left unset.
        std::error_code ec;
        const auto size = std::filesystem::file_size(platform::PathFromUtf8(fileName), ec);
        if (!ec) shared->total = size;
        try {
            outcome.result = work(fileName, list, [shared](std::uint64_t n) { shared->written = n; });
        } catch (const std::exception& e) {
            // The exception ends here on the pool thread; its text travels in the outcome instead.
            outcome.thrown = e.what();
        }
        // To the application object, which outlives the window: the job
        // may be gone by now (read on this thread only through the pointer).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, outcome = std::move(outcome)] {
                if (self) self->Finish(outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}

bool SongWriteJob::Writes(const std::string& fileName) const {
    return busy_ && (fileName == fileName_ || IsSameFile(fileName_, fileName));
}

QString SongWriteJob::StatusText() const { return status_->isVisible() ? status_->text() : QString(); }

void SongWriteJob::Tick() {
    if (!busy_ || QDateTime::currentMSecsSinceEpoch() - startedMs_ < kQuietMs) return;
    // With a total of 2000, 500 written gives 25, and 2100 gives 105, cut to 99. A total of 0
    // shows 0 and avoids the division.
    const std::uint64_t total = shared_->total;
    const std::uint64_t written = shared_->written;
    // The new song is about as large as the old one; it never shows 100 %
    // before it is done.
    const int percent = total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(99, written * 100 / total));
    status_->setText(tr("曲に書き込み中 %1%").arg(percent));
    if (!status_->isVisible()) {
        status_->show();
        status_->raise();
    }
    // Only after the text is set and the label shown: Place skips a hidden label and takes its
    // width from the text.
    Place();
}

void SongWriteJob::Place() {
    if (!status_->isVisible()) return;
    // Right-aligned, left of whatever sits in the bar's right corner.
    int right = bar_->width();
    if (const QWidget* corner = bar_->cornerWidget(Qt::TopRightCorner); corner && corner->isVisible())
        right = corner->geometry().left();
    // In a bar 800 wide with a corner widget from 700, a label 120 wide starts at 580.
    const int width = status_->sizeHint().width();
    status_->setGeometry(std::max(0, right - width), 0, width, bar_->height());
}

bool SongWriteJob::eventFilter(QObject* watched, QEvent* event) {
    // No layout moves the label, so it follows the bar here.
    if (watched == bar_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) Place();
    return QObject::eventFilter(watched, event);
}

void SongWriteJob::Finish(const Outcome& outcome) {
    // Cleared before the callback runs, so that the callback may call Start again.
    busy_ = false;
    timer_->stop();
    status_->hide();
    status_->clear();
    if (done_) done_(outcome);
}

}  // namespace vantreo
