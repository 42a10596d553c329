// Start-up probe, loaded into a Qt program with LD_PRELOAD by the start-up
// benchmark. It lets the benchmark time "start the program until its window
// is on the screen" without the program knowing anything about it: the
// editor itself has no hooks, options or environment switches.
//
// How it works: a Qt start-up function (run while QApplication is being
// constructed) installs an application-wide event filter. The first paint
// event that reaches a widget of a shown top-level window means that the
// window's first frame is being drawn; a zero-time timer then fires once the
// whole paint pass, including the flush to the X server, has finished. At
// that moment the probe notes the time, the peak memory so far, and ends the
// event loop, so the program exits as it would after its window was closed.
//
// Environment (set by the benchmark script, read only here):
//   VANTREO_STARTUP_T0      wall-clock launch time in seconds with a
//                           fraction, as bash's $EPOCHREALTIME gives it
//                           (C locale); taken just before the program starts.
//   VANTREO_STARTUP_REPORT  file that receives one line per run:
//                           "paint_ms=<ms> rss_kb=<kB>". Without it the line
//                           goes to standard error.
//   VANTREO_STARTUP_TIMEOUT seconds after which the process is ended by
//                           SIGALRM if no window has been painted, so that a
//                           run that never shows anything cannot hang the
//                           benchmark (the timed runs have no watchdog
//                           process around them, which would cost time).
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double NowSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Report() {
  const double now = NowSeconds();
  double paintMs = -1.0;
  if (const char* t0 = std::getenv("VANTREO_STARTUP_T0"); t0 && *t0) {
    paintMs = (now - std::strtod(t0, nullptr)) * 1000.0;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  FILE* out = stderr;
  const char* path = std::getenv("VANTREO_STARTUP_REPORT");
  if (path && *path) {
    if (FILE* f = std::fopen(path, "a")) out = f;
  }
  std::fprintf(out, "paint_ms=%.3f rss_kb=%ld\n", paintMs, ru.ru_maxrss);
  if (out != stderr) std::fclose(out);
}

class FirstPaintFilter final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!fired_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      const QWidget* top = static_cast<QWidget*>(watched)->window();
      const Qt::WindowType kind = top->windowType();
      if (top->isVisible() && kind != Qt::Popup && kind != Qt::ToolTip) {
        fired_ = true;
        // Zero-time timer: runs after the rest of this paint pass and the
        // flush of the back buffer, i.e. when the frame has been handed over.
        QTimer::singleShot(0, QCoreApplication::instance(), [] {
          alarm(0);
          Report();
          QCoreApplication::exit(0);
        });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool fired_ = false;
};

void InstallProbe() {
  if (const char* limit = std::getenv("VANTREO_STARTUP_TIMEOUT"); limit && *limit) {
    alarm(static_cast<unsigned>(std::strtoul(limit, nullptr, 10)));
  }
  QCoreApplication* app = QCoreApplication::instance();
  app->installEventFilter(new FirstPaintFilter(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallProbe)
