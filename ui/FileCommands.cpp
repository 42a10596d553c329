#include "ui/FileCommands.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

#include <exception>

#include "fileio/SetupFile.h"
#include "fileio/SongFile.h"
#include "formats/FileFormats.h"
#include "formats/Reader.h"
#include "formats/Song.h"
#include "model/IoError.h"
#include "ui/FileNames.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

namespace vantreo {
namespace {

// The open dialog: the three kinds together first, then each alone (the
// save dialogs' filters, from the table of file formats). Qt's dialog
// matches the patterns without regard to case, so *.MID also lists song.mid.
constexpr const char* kOpenAllFilter = QT_TRANSLATE_NOOP("vantreo::FileCommands", "SMF・PRT・SysEx (*.MID *.PRT *.SYX)");
constexpr const char* kAnyFileFilter = QT_TRANSLATE_NOOP("vantreo::FileCommands", "すべてのファイル (*)");

// The local files of a drag, in the order the drag source gives them; none
// when the source does not allow a copy.
QStringList DroppedFiles(const QDropEvent& event) {
    QStringList files;
    if (!(event.possibleActions() & Qt::CopyAction)) return files;
    for (const QUrl& url : event.mimeData()->urls()) {
        if (url.isLocalFile()) files.push_back(url.toLocalFile());
    }
    return files;
}

// Taken as a copy, whatever the source proposes: a file manager proposes a
// move by default, and after a move it may delete the file we were given.
bool AcceptAsCopy(QDropEvent& event) {
    if (DroppedFiles(event).isEmpty()) return false;
    event.setDropAction(Qt::CopyAction);
    event.accept();
    return true;
}

}  // namespace

FileCommands::FileCommands(QMainWindow* window, const FxSetup& setup, Dialogs& dialogs, ShowSetup show,
                           QAction* songIn)
    : QObject(window), window_(window), setup_(setup), dialogs_(dialogs), show_(std::move(show)), songIn_(songIn) {}

// --- Open -------------------------------------------------------------------

void FileCommands::Open() {
    if (const std::optional<QString> path = RunOpenDialog()) OpenFile(*path, OpenedBy::User);
}

bool FileCommands::OpenFile(const QString& path, OpenedBy by) {
    const ReadResult read = ReadSetupFile(CoreFileName(path));
    if (!read) {
        // Nothing has been touched: the setup and every control stay.
        dialogs_.ShowError(read.error.message, CoreFileName(path));
        return false;
    }
    // With "send on every edit" on, the module gets the opened setup too;
    // not at start-up, where nothing MIDI may happen.
    show_(read.setup->setup, QFileInfo(path).fileName() + QStringLiteral(" - ") + QString::fromLatin1(kAppTitle),
          by == OpenedBy::User);
    // The export dialogs now start in the opened file's folder, and writing
    // into a song offers the opened file when it is one.
    const QFileInfo opened(path);
    openedFolder_ = opened.absolutePath();
    lastSmfPath_.clear();
    lastPrtPath_.clear();
    lastSyxPath_.clear();
    lastSongPath_ = IsSongFile(CoreFileName(path)) ? opened.absoluteFilePath() : QString();
    if (read.setup->nameChanged) {
        dialogs_.Tell(QStringLiteral("NameChangedBox"), QMessageBox::NoIcon, QString::fromStdString(NameChangedText()),
                      Dialogs::Place::ScreenCentre);
    }
    return true;
}

std::optional<QString> FileCommands::RunOpenDialog() {
    const auto dlg = dialogs_.NewFileDialog(QStringLiteral("OpenDialog1"), Dialogs::FileMode::Open);
    QStringList filters{tr(kOpenAllFilter)};
    for (const FileFormat& format : kFileFormats) filters << QString::fromStdString(FilterText(format));
    filters << tr(kAnyFileFilter);
    dlg->setNameFilters(filters);
    // Opens where the last file came from, with that file chosen.
    if (!lastOpenPath_.isEmpty()) {
        const QFileInfo last(lastOpenPath_);
        if (last.absoluteDir().exists()) dlg->selectFile(lastOpenPath_);
    }
    const std::optional<QString> chosen = dialogs_.Choose(*dlg);
    if (!chosen) return std::nullopt;
    lastOpenPath_ = QFileInfo(*chosen).absoluteFilePath();
    return lastOpenPath_;
}

// --- Drop -------------------------------------------------------------------

void FileCommands::DragOver(QDropEvent& event) { AcceptAsCopy(event); }

void FileCommands::Drop(QDropEvent& event) {
    const QStringList files = DroppedFiles(event);
    if (!AcceptAsCopy(event)) return;
    // Opened once the drop is over, not inside it: the drag source waits for
    // the drop to end, and opening may show a box.
    QTimer::singleShot(0, this, [this, files] {
        // One setup at a time: of several files, the first is opened, and
        // the user is told which.
        if (!OpenFile(files.constFirst(), OpenedBy::User) || files.size() == 1) return;
        dialogs_.Tell(QStringLiteral("DroppedSeveralBox"), QMessageBox::NoIcon,
                      tr("ドロップされた %1 個のファイルのうち、最初の %2 を開きました")
                          .arg(files.size())
                          .arg(QString::fromStdString(ShownName(CoreFileName(QFileInfo(files.constFirst()).fileName())))),
                      Dialogs::Place::ScreenCentre);
    });
}

// --- Export -----------------------------------------------------------------

// Each export's save dialog, by the name the design gives it, and the path
// last chosen in it.
void FileCommands::Export(FileKind kind) {
    switch (kind) {
    case FileKind::Smf: Export(FormatOf(kind), "SaveDialog2", lastSmfPath_); return;
    case FileKind::Prt: Export(FormatOf(kind), "SaveDialog3", lastPrtPath_); return;
    case FileKind::Syx: Export(FormatOf(kind), "SaveDialog4", lastSyxPath_); return;
    }
}

// The road of one export: rebuild the list, ask for a name, write. A cancel
// ends it quietly; a failed write shows the error box and leaves the setup
// and the list as they are.
void FileCommands::Export(const FileFormat& format, const char* dialogName, QString& lastPath) {
    ParaRec(paraList_, setup_);
    const std::optional<QString> path = RunSaveDialog(format, dialogName, lastPath);
    if (!path) return;
    const std::string fileName = CoreFileName(*path);
    // A song being written into is left to that write: an export finished
    // first would be replaced when the write ends, or would replace what the
    // write made. Nothing is asked or written.
    if (songJob_ && songJob_->Writes(fileName)) {
        dialogs_.Tell(QStringLiteral("SongBeingWrittenBox"), QMessageBox::Information,
                      tr("「%1」には曲の書き込み中です。書き込みが終わってから書き出してください。")
                          .arg(QString::fromStdString(ShownName(QFileInfo(*path).fileName().toStdString()))),
                      Dialogs::Place::ScreenCentre);
        return;
    }
    // A song under that name would be lost under a setup file: ask first,
    // and offer to write the setup into it instead. Anything else (a setup
    // file, a .prt or .syx, a file that is not MIDI) is replaced as always.
    if (IsSongFile(fileName)) {
        const auto box = dialogs_.NewBox(
            QStringLiteral("SongQuestionBox"), QMessageBox::Question,
            tr("「%1」は曲です (ノートなどのチャンネルメッセージがあります)。\n"
                           "置き換えると曲は失われます。エフェクトの設定を曲に書き込みますか?")
                .arg(QString::fromStdString(ShownName(QFileInfo(*path).fileName().toStdString()))),
            Dialogs::Place::ScreenCentre, false);
        // Alt+W and Alt+R reach the two answers that act, as Tab does;
        // Esc is the way to キャンセル.
        QPushButton* into = box->addButton(tr("書き込む(&W)"), QMessageBox::AcceptRole);
        QPushButton* replace = box->addButton(tr("置き換える(&R)"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box->addButton(tr("キャンセル"), QMessageBox::RejectRole);
        // Enter and Esc both leave the song as it is.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
        dialogs_.Show(*box);
        if (box->clickedButton() == into) {
            WriteIntoSongFile(fileName);
            return;
        }
        if (box->clickedButton() != replace) return;
    }
    try {
        ExportFile(format, fileName, paraList_);
    } catch (const std::exception& e) {
        dialogs_.ShowError(e.what(), fileName);
    }
}

std::optional<QString> FileCommands::RunSaveDialog(const FileFormat& format, const char* dialogName,
                                                   QString& lastPath) {
    const auto dlg = dialogs_.NewFileDialog(QString::fromLatin1(dialogName), Dialogs::FileMode::Save);
    dlg->setNameFilter(QString::fromStdString(FilterText(format)));
    dlg->setDefaultSuffix(QString::fromLatin1(format.suffix));
    // Empty the first time; afterwards the full path last chosen. If its
    // folder has gone (or never was: the export failed for it), the dialog
    // opens on the nearest folder that is there, with the same file name.
    if (lastPath.isEmpty() && !openedFolder_.isEmpty() && QDir(openedFolder_).exists()) {
        dlg->setDirectory(openedFolder_);
    } else if (!lastPath.isEmpty()) {
        const QFileInfo last(lastPath);
        if (last.absoluteDir().exists()) {
            dlg->selectFile(lastPath);
        } else {
            QString folder = last.absolutePath();
            while (!QDir(folder).exists() && folder != QFileInfo(folder).path()) folder = QFileInfo(folder).path();
            dlg->setDirectory(folder);
            dlg->selectFile(last.fileName());
        }
    }

    const std::optional<QString> chosen = dialogs_.Choose(*dlg);
    if (!chosen) return std::nullopt;

    // A name typed without an extension gets the dialog's. Done here as well
    // as in the dialog, so that it holds whatever produced the name.
    QString path = QFileInfo(*chosen).absoluteFilePath();
    if (!QFileInfo(path).fileName().contains(QLatin1Char('.')))
        path += QLatin1Char('.') + QString::fromLatin1(format.suffix);
    lastPath = path;
    return path;
}

// --- Writing into a song ----------------------------------------------------

void FileCommands::WriteIntoSong() {
    ParaRec(paraList_, setup_);
    const std::optional<QString> path = RunSongDialog();
    if (!path) return;
    WriteIntoSongFile(CoreFileName(*path));
}

std::optional<QString> FileCommands::RunSongDialog() {
    const auto dlg = dialogs_.NewFileDialog(QStringLiteral("SongDialog1"), Dialogs::FileMode::Open);
    dlg->setNameFilter(QString::fromStdString(FilterText(FormatOf(FileKind::Smf))));
    // The song last written into (or the song just opened), else the folder
    // of the file last opened.
    if (!lastSongPath_.isEmpty() && QFileInfo(lastSongPath_).absoluteDir().exists()) {
        dlg->selectFile(lastSongPath_);
    } else if (!openedFolder_.isEmpty() && QDir(openedFolder_).exists()) {
        dlg->setDirectory(openedFolder_);
    }
    const std::optional<QString> chosen = dialogs_.Choose(*dlg);
    if (!chosen) return std::nullopt;
    return QFileInfo(*chosen).absoluteFilePath();
}

SongWriteJob& FileCommands::SongJob() {
    if (!songJob_)
        songJob_ = new SongWriteJob(window_->menuBar(), [this](const SongWriteJob::Outcome& o) { SongWritten(o); }, this);
    return *songJob_;
}

void FileCommands::WriteIntoSongFile(const std::string& fileName) {
    // The song is read, checked and written on a thread of its own; the
    // window answers meanwhile and SongWritten says what came of it.
    if (!SongJob().Start(fileName, paraList_)) {
        dialogs_.Tell(QStringLiteral("SongBusyBox"), QMessageBox::Information,
                      tr("曲への書き込みがまだ終わっていません。終わってからもう一度書き込んでください。"),
                      Dialogs::Place::ScreenCentre);
        return;
    }
    songIn_->setEnabled(false);
}

void FileCommands::SongWritten(const SongWriteJob::Outcome& outcome) {
    songIn_->setEnabled(true);
    const std::string& fileName = outcome.fileName;
    if (outcome.thrown) {
        dialogs_.ShowError(*outcome.thrown, fileName);
        return;
    }
    const SongResult& r = outcome.result;
    if (!r) {
        // The reader's words; the song is as it was.
        dialogs_.ShowError(r.error.message, fileName);
        return;
    }
    lastSongPath_ = QFileInfo(QtFileName(fileName)).absoluteFilePath();
    QString text = QString::fromStdString(SongReportText(r.report));
    if (r.report.NoteTooEarly()) text += QLatin1Char('\n') + QString::fromStdString(SongEarlyNoteText(r.report));
    dialogs_.Tell(QStringLiteral("SongWrittenBox"), r.report.NoteTooEarly() ? QMessageBox::Warning : QMessageBox::Information,
                  text, Dialogs::Place::ScreenCentre);
}

}  // namespace vantreo
