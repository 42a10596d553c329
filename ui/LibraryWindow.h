// The library window: the setups of the library folder (fileio/Library.h)
// in a list beside the editor, which goes on as it was. "ファイル" -
// "ライブラリ" opens it; it is a window of its own, resizable and not modal,
// and closing it changes nothing in the editor.
//
// The list is read from the folder off the window's thread, since reading
// it reads every file: each listing has a number, and a listing that comes
// back after a newer one was started is dropped, so the list never goes
// back to an older state of the folder. A watcher on the folder lists it
// again when another program changes it.
//
// Saving puts the editor's setup into the folder; loading gives the chosen
// setup to the editor as Open does (one step of its history, sent to the
// module when every edit is sent); deleting moves the file to the system's
// trash, never deleting it for good; renaming saves the setup under its new
// name and then moves the old file to the trash. Importing brings in the setups of a
// folder of songs and setup files, off the window's thread, with a progress
// bar and a cancel button.
//
// Comparing ("比較", a checkable button) lets the module hold the chosen
// setup for a while, the editor's own setup untouched: only what differs is
// sent, as edits are, and another row chosen meanwhile is compared in its
// turn. Turning it off, loading, closing the window, another folder or the
// compared row leaving the list give the module back the editor's setup.
#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fileio/Library.h"
#include "ui/Dialogs.h"
#include "ui/LibraryModel.h"

class QCloseEvent;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace vantreo {

class LibraryWindow : public QWidget {
    Q_OBJECT

public:
    // What the window asks of the editor: its setup now, and taking a
    // setup from the library.
    struct Editor {
        std::function<FxSetup()> current;
        std::function<void(const LibraryEntry&)> load;
        // Comparing: the module is to hold `setup`, sending what differs
        // from what it holds now; false when it cannot (the user was told
        // why). And back to the editor's setup as it is then.
        std::function<bool(const FxSetup&)> compare;
        std::function<void()> endCompare;
    };

    // What a listing runs on its thread: ListLibrary, or a stand-in from a
    // test.
    using ListWork = std::function<std::optional<std::string>(const std::string& folder, LibraryListing& out)>;

    LibraryWindow(QWidget* parent, Editor editor);
    ~LibraryWindow() override;

    // The folder where the library is unless another was chosen: "Vantreo"
    // in the user's documents.
    static QString DefaultFolder();
    // The library folder, as remembered.
    QString Folder() const { return folder_; }
    // Uses and remembers another folder, and lists it.
    void SetFolder(const QString& folder);

    // Lists the folder again (off the window's thread).
    void Reload();
    // Whether a listing or an import is running.
    bool Listing() const { return listingsRunning_ > 0; }
    bool Importing() const { return importing_; }
    // Listings whose result came after a newer one had started, and were
    // dropped.
    int ListingsDropped() const { return dropped_; }

    // The commands of the buttons.
    void SaveCurrent();
    void LoadSelected();
    void DeleteSelected();
    void RenameSelected();
    void ChooseFolder();
    void Import();
    void CancelImport();
    // "比較": on compares the chosen row; off gives the module the editor's
    // setup back.
    void SetComparing(bool on);
    bool Comparing() const { return comparing_; }

    // The shown rows, in the order shown.
    const LibraryModel& Model() const { return *model_; }
    Dialogs& Boxes() { return dialogs_; }
    void SetListWork(ListWork work) { listWork_ = std::move(work); }

protected:
    void changeEvent(QEvent* event) override;
    // Closing the window ends a comparison.
    void closeEvent(QCloseEvent* event) override;

private:
    struct Listed;
    struct Imported;
    struct ImportShared {
        std::atomic<int> done{0};
        std::atomic<bool> cancel{false};
    };

    void Build();
    void RetranslateUi();
    // The status line says what `text` makes, now and again after a change
    // of language.
    void ShowStatus(std::function<QString()> text);
    void TakeListing(Listed&& listed);
    void Watch();
    void ImportDone(const Imported& imported);
    void ShowImportProgress();
    // The entry of the row chosen in the list, if any.
    std::optional<LibraryRow> Selected() const;
    void UpdateButtons();
    // While comparing: the chosen row's setup is compared, and no row
    // chosen ends it.
    void FollowSelection();
    void ShowCompareButton(bool on);

    Editor editor_;
    Dialogs dialogs_{this};
    QString folder_;
    ListWork listWork_;
    std::uint64_t lastJob_ = 0;
    int listingsRunning_ = 0;
    int dropped_ = 0;
    // A file just saved: chosen in the list once it is listed.
    QString selectAfterListing_;

    LibraryModel* model_ = nullptr;
    LibraryFilter* filter_ = nullptr;
    QLineEdit* filterEdit_ = nullptr;
    QLabel* folderLabel_ = nullptr;
    QTableView* list_ = nullptr;
    QPushButton* folderButton_ = nullptr;
    QPushButton* save_ = nullptr;
    QPushButton* load_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* rename_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* import_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* status_ = nullptr;
    std::function<QString()> statusText_;
    QFileSystemWatcher* watcher_ = nullptr;
    QTimer* reloadSoon_ = nullptr;
    QTimer* importTimer_ = nullptr;

    bool importing_ = false;
    bool comparing_ = false;
    FxSetup compared_;        // what the module holds while comparing
    bool listingFailed_ = false;  // the last listing's status says why the folder could not be read
    bool relisting_ = false;  // a listing is being shown: the choice follows once it is
    std::shared_ptr<ImportShared> importShared_;
};

}  // namespace vantreo
