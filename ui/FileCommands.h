// The window's file commands: opening a setup (from the open dialog, a file
// dropped on the window or one named at start-up), the three exports (SMF,
// PRT, SysEx), and writing the setup into a song, with the dialogs and boxes
// of each (through Dialogs) and the folders they remember for the run.
//
// The exports and writing into a song first rebuild the message list from
// the window's setup (ParaRec), then ask for a name and write. A cancel ends
// a command quietly; a file that cannot be read or written shows the error
// box and changes nothing. Writing into a song runs off the window's thread
// (SongWriteJob): the window answers meanwhile, and the command says what
// it did once the write is over.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

#include "formats/FileFormats.h"
#include "model/FxCfg.h"
#include "model/ParaList.h"
#include "ui/SongWriteJob.h"

class QAction;
class QDropEvent;
class QMainWindow;

namespace vantreo {

class Dialogs;

class FileCommands : public QObject {
    Q_OBJECT

public:
    // Brings an opened setup into the window as New brings the factory
    // setup, under the given window title; `toModule`: passed on to the
    // module too when every edit is sent.
    using ShowSetup = std::function<void(const FxSetup& setup, const QString& title, bool toModule)>;

    // `setup` is the window's setup and `dialogs` its boxes, both of which
    // outlive this; `songIn` is the command that writes into a song, off
    // while a write runs.
    FileCommands(QMainWindow* window, const FxSetup& setup, Dialogs& dialogs, ShowSetup show, QAction* songIn);

    // The open command.
    void Open();
    // Reads a setup from a Standard MIDI File, a PRT file or a .syx and
    // shows it. A file that cannot be used shows the error box and changes
    // nothing. With "send on every edit" on, an opened setup goes to the
    // module too, except the one named at start-up: nothing MIDI happens at
    // start-up.
    enum class OpenedBy { User, StartUp };
    bool OpenFile(const QString& path, OpenedBy by);

    // One of the three exports.
    void Export(FileKind kind);
    // Writing into a song: choose the song, write, say what was done.
    void WriteIntoSong();

    // A drag over the window is taken as a copy when it carries files; a
    // drop opens the first of them.
    void DragOver(QDropEvent& event);
    void Drop(QDropEvent& event);

    // The message list as the last command rebuilt it.
    const ParaList& Paras() const { return paraList_; }
    // Writing into a song, which runs off the window's thread.
    SongWriteJob& SongJob();

private:
    void Export(const FileFormat& format, const char* dialogName, QString& lastPath);
    std::optional<QString> RunOpenDialog();
    std::optional<QString> RunSaveDialog(const FileFormat& format, const char* dialogName, QString& lastPath);
    std::optional<QString> RunSongDialog();
    // Writes the list's setup into the song and, once that is done, says
    // what it did (SongWritten). One write at a time.
    void WriteIntoSongFile(const std::string& fileName);
    void SongWritten(const SongWriteJob::Outcome& outcome);

    QMainWindow* window_;
    const FxSetup& setup_;
    Dialogs& dialogs_;
    ShowSetup show_;
    QAction* songIn_;
    ParaList paraList_;
    SongWriteJob* songJob_ = nullptr;

    // What the dialogs remember, for this run only.
    // The full path last chosen in each save dialog.
    QString lastSmfPath_;
    QString lastPrtPath_;
    QString lastSyxPath_;
    // The file last chosen in the open dialog.
    QString lastOpenPath_;
    // The song last written into; after Open, the opened file if it is a song.
    QString lastSongPath_;
    // The folder of the file last opened: where the export dialogs start
    // until a name is chosen in them.
    QString openedFolder_;
};

}  // namespace vantreo
