// How the library window answers while it works on many setups.
//
//   import   10,000 setup files (100 subfolders of 100 .syx files, every setup
//            a different one) imported into an empty library, as 取り込む
//            does, then listed. Meanwhile a 1 ms timer on the window's
//            thread measures how long the event loop goes without turning:
//            the longest gap is the longest the window would not have
//            answered a click or a key. Held to: no gap over 50 ms.
//   scroll   the 10,000 setups in the list, scrolled from top to bottom a
//            page at a time and back a line at a time, each step painted at
//            once: the longest step is a frame the user waits for. Held to:
//            no frame over 16 ms (one frame at 60 Hz).
//   sort     a click on each column's header with the 10,000 rows.
//   filter   a text typed into the filter box, and cleared again.
//
// Prints one line per figure and "goals met" or what missed; the exit status
// is 0 when every goal was met, 2 when one was missed, 1 when the
// benchmark could not run. `--files N` uses another number of files.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM names another (an X
// display shows the real painting). The folders are made under
// $VANTREO_BENCH_DIR, or else under the build folder.
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/ScratchDir.h"
#include "formats/FileFormats.h"
#include "model/ParaList.h"
#include "ui/Application.h"
#include "ui/LibraryWindow.h"

namespace {

constexpr double kStallGoalMs = 50.0;
constexpr double kFrameGoalMs = 16.0;

[[noreturn]] void Die(const char* what) {
    std::fprintf(stderr, "vantreo-library-bench: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "vantreo-library-bench: %s\n", what);
    std::exit(1);
}

// `files` different setups as .syx files in subfolders of 100.
void MakeSongs(const std::string& root, int files) {
    for (int i = 0; i < files; ++i) {
        const std::string dir = root + "/set" + std::to_string(i / 100);
        if (i % 100 == 0) std::filesystem::create_directories(dir);
        vantreo::FxSetup s = vantreo::FxSetup::Defaults();
        s.cfg[vantreo::Fx1Type] = static_cast<std::int16_t>(i % 48);
        s.cfg[vantreo::Fx2Type] = static_cast<std::int16_t>((i / 48) % 48);
        s.cfg[vantreo::Fx1Efct1] = static_cast<std::int16_t>((i / 2304) % 100);
        s.name = "S";  // (piece by piece: GCC 12 takes "S" + a string for an overlap)
        s.name += std::to_string(i);
        const vantreo::Bytes bytes = vantreo::SyxBytes(vantreo::ParaRec(s));
        std::ofstream f(dir + "/" + std::to_string(i) + ".syx", std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!f) Die("writing the songs");
    }
}

// The processor time the calling thread has used, in ms (0 where the
// system cannot tell).
double ThreadCpuMs() {
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
#endif
    return 0;
}

// The longest time the event loop went without turning while it ran.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const double now = clock_.nsecsElapsed() / 1e6;
            const double cpu = ThreadCpuMs();
            const double gap = now - last_;
            if (gap > longest_) {
                longest_ = gap;
                longestCpu_ = cpu - lastCpu_;
            }
            last_ = now;
            lastCpu_ = cpu;
            if (gap > kStallGoalMs) ++over_;
        });
    }
    void Start() {
        longest_ = 0;
        over_ = 0;
        clock_.start();
        last_ = 0;
        lastCpu_ = ThreadCpuMs();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    double Longest() const { return longest_; }
    // Of the longest gap, the time the window's thread itself ran: far
    // less than the gap means the machine was busy with other work.
    double LongestCpu() const { return longestCpu_; }
    int Over() const { return over_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double last_ = 0;
    double longest_ = 0;
    double lastCpu_ = 0;
    double longestCpu_ = 0;
    int over_ = 0;
};

// Turns the event loop until `done` holds; false after `ms`.
bool TurnUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double Timed(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    return t.nsecsElapsed() / 1e6;
}

bool g_missed = false;

void Report(const char* what, double ms, double goal) {
    const bool met = goal <= 0 || ms <= goal;
    if (!met) g_missed = true;
    if (goal > 0) {
        std::printf("%-44s %9.1f ms  (goal <= %.0f ms%s)\n", what, ms, goal, met ? "" : ": MISSED");
    } else {
        std::printf("%-44s %9.1f ms\n", what, ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int files = 10000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc) {
            files = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: vantreo-library-bench [--files N]\n");
            return 1;
        }
    }
    if (files < 100) Fail("--files: at least 100");

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const vantreo::bench::ScratchDir dir("vantreo-library-bench", Die);
    // The window remembers its folder: in the scratch folder, never the
    // user's own settings.
    const QString settings = QString::fromStdString(dir.path() + "/settings");
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings);
    // (Without a login session there is none: Qt would warn and make one in
    // /tmp that nothing removes.)
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const std::string runtime = dir.path() + "/runtime";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    }
    // The offscreen platform says for every window shown that it cannot
    // hint sizes; nothing here depends on it.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (text.contains(QStringLiteral("propagateSizeHints"))) return;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        if (type == QtFatalMsg) std::abort();
    });
    QApplication app(argc, argv);
    vantreo::InitApplication(app);

    const std::string songs = dir.path() + "/songs";
    MakeSongs(songs, files);
    std::printf("%d setup files in %s\n", files, songs.c_str());

    vantreo::LibraryWindow::Editor editor;
    editor.current = [] { return vantreo::FxSetup::Defaults(); };
    editor.load = [](const vantreo::LibraryEntry&) {};
    editor.compare = [](const vantreo::FxSetup&) { return true; };
    editor.endCompare = [] {};
    vantreo::LibraryWindow window(nullptr, editor);
    window.SetFolder(QString::fromStdString(dir.path() + "/library"));
    window.show();
    if (!TurnUntil([&] { return !window.Listing(); }, 10000)) Fail("the first listing never ended");
    auto* list = window.findChild<QTableView*>(QStringLiteral("LibraryList"));
    auto* filterEdit = window.findChild<QLineEdit*>(QStringLiteral("LibraryFilter"));
    if (!list || !filterEdit) Fail("the window has no list or no filter box");

    // --- The import, with the stall meter on.
    window.Boxes().SetFileRunner([&](QFileDialog&) { return std::optional<QString>(QString::fromStdString(songs)); });
    QString said;
    window.Boxes().SetBoxRunner([&](QMessageBox& box) { said = box.text(); });
    StallMeter meter;
    meter.Start();
    QElapsedTimer importClock;
    importClock.start();
    window.Import();
    if (!window.Importing()) Fail("the import did not start");
    if (!TurnUntil([&] { return !window.Importing(); }, 30 * 60 * 1000)) Fail("the import never ended");
    const double importMs = importClock.nsecsElapsed() / 1e6;
    // Then the listing of what was imported, until the list shows it all
    // (the folder's watcher may list it once more).
    if (!TurnUntil([&] { return !window.Listing() && list->model()->rowCount() == files; }, 60000))
        Fail("the list never showed every imported setup");
    const double listedMs = importClock.nsecsElapsed() / 1e6;
    TurnUntil([] { return false; }, 500);
    meter.Stop();
    std::printf("import: %s\n", said.simplified().toUtf8().constData());
    Report("import, until the import ended", importMs, 0);
    Report("import, until the list showed every setup", listedMs, 0);
    Report("longest event-loop stall meanwhile", meter.Longest(), kStallGoalMs);
    std::printf("%-44s %9.1f ms\n", "  of it, the window's thread running", meter.LongestCpu());
    std::printf("%-44s %9d\n", "stalls over 50 ms", meter.Over());

    // --- Scrolling the whole list.
    window.resize(760, 420);
    TurnUntil([] { return false; }, 100);
    QScrollBar* bar = list->verticalScrollBar();
    std::vector<double> frames;
    auto frame = [&](int value) {
        frames.push_back(Timed([&] {
            bar->setValue(value);
            list->viewport()->repaint();
        }));
    };
    frame(0);
    for (int v = 0; v < bar->maximum(); v += bar->pageStep()) frame(v);
    frame(bar->maximum());
    for (int v = bar->maximum(); v >= std::max(0, bar->maximum() - 2000); v -= bar->singleStep()) frame(v);
    std::sort(frames.begin(), frames.end());
    std::printf("%-44s %9zu\n", "scroll frames painted", frames.size());
    Report("scroll, median frame", frames[frames.size() / 2], 0);
    Report("scroll, longest frame", frames.back(), kFrameGoalMs);

    // --- Sorting by each column, and filtering.
    double longestSort = 0;
    for (int c = 0; c < list->model()->columnCount(); ++c) {
        for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
            longestSort = std::max(longestSort, Timed([&] {
                                       list->sortByColumn(c, order);
                                       list->viewport()->repaint();
                                   }));
        }
    }
    Report("sort by a column, longest", longestSort, kStallGoalMs);
    double longestFilter = 0;
    const QString typed = QStringLiteral("S12");
    for (int n = 1; n <= typed.size(); ++n) {
        longestFilter = std::max(longestFilter, Timed([&] {
                                     filterEdit->setText(typed.left(n));
                                     list->viewport()->repaint();
                                 }));
    }
    longestFilter = std::max(longestFilter, Timed([&] {
                                 filterEdit->clear();
                                 list->viewport()->repaint();
                             }));
    Report("filter, longest keystroke", longestFilter, kStallGoalMs);

    std::printf("%s\n", g_missed ? "a goal was missed" : "goals met");
    return g_missed ? 2 : 0;
}
