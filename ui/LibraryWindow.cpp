#include "ui/LibraryWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "ui/FileNames.h"
#include "model/NameRule.h"
#include "ui/MidiSettings.h"
#include "ui/Trash.h"
#include "ui/NameEdit.h"

namespace vantreo {

namespace {

constexpr const char* kKeyFolder = "library/folder";

// How long the folder stays quiet before a change seen by the watcher lists
// it again: a program writing several files makes one listing.
constexpr int kReloadDelayMs = 200;

}  // namespace

// A listing as it comes back to the window's thread.
struct LibraryWindow::Listed {
    std::uint64_t job = 0;
    QString folder;
    std::vector<LibraryRow> rows;
    std::optional<std::string> error;
};

// An import as it comes back.
struct LibraryWindow::Imported {
    QString from;
    ImportReport report;
    std::optional<std::string> error;   // the folder could not be read
    std::optional<std::string> thrown;  // a setup could not be saved
};

LibraryWindow::LibraryWindow(QWidget* parent, Editor editor) : QWidget(parent, Qt::Window), editor_(std::move(editor)) {
    setObjectName(QStringLiteral("LibraryWindow"));
    listWork_ = [](const std::string& folder, LibraryListing& out) { return ListLibrary(folder, out); };
    const QString remembered = RememberedSettings().value(QString::fromLatin1(kKeyFolder)).toString();
    folder_ = remembered.isEmpty() ? DefaultFolder() : remembered;
    Build();
    resize(760, 420);
    Reload();
}

LibraryWindow::~LibraryWindow() {
    // An import still running ends after the file it is at: nobody is left
    // to show what it did, and the program waits for it before it ends.
    if (importShared_) importShared_->cancel = true;
}

QString LibraryWindow::DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Vantreo");
}

void LibraryWindow::Build() {
    auto* top = new QHBoxLayout;
    filterEdit_ = new QLineEdit(this);
    filterEdit_->setObjectName(QStringLiteral("LibraryFilter"));
    filterEdit_->setClearButtonEnabled(true);
    top->addWidget(filterEdit_, 1);
    folderButton_ = new QPushButton(this);
    folderButton_->setObjectName(QStringLiteral("LibraryFolderButton"));
    top->addWidget(folderButton_);

    folderLabel_ = new QLabel(this);
    folderLabel_->setObjectName(QStringLiteral("LibraryFolder"));
    folderLabel_->setTextFormat(Qt::PlainText);
    folderLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    model_ = new LibraryModel(this);
    filter_ = new LibraryFilter(this);
    filter_->setSourceModel(model_);
    list_ = new QTableView(this);
    list_->setObjectName(QStringLiteral("LibraryList"));
    list_->setModel(filter_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSortingEnabled(true);
    list_->sortByColumn(LibraryModel::Name, Qt::AscendingOrder);
    list_->verticalHeader()->hide();
    // Rows as high as a line of text, as in a file manager's list.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 6);
    list_->horizontalHeader()->setStretchLastSection(true);
    // Fitting the columns to their texts looks at the rows in view and at
    // most this many more: enough for the widths, and quick with 10,000.
    list_->horizontalHeader()->setResizeContentsPrecision(100);
    list_->setWordWrap(false);

    auto* buttons = new QHBoxLayout;
    auto button = [this, buttons](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    save_ = button("LibrarySave");
    load_ = button("LibraryLoad");
    delete_ = button("LibraryDelete");
    rename_ = button("LibraryRename");
    compare_ = button("LibraryCompare");
    compare_->setCheckable(true);
    buttons->addStretch(1);
    import_ = button("LibraryImport");

    auto* importRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("LibraryImportProgress"));
    // How many files an import has ahead of it is not known until it has
    // gone through them: the bar shows that it works and how many are done.
    progress_->setRange(0, 0);
    progress_->setTextVisible(true);
    cancel_ = new QPushButton(this);
    cancel_->setObjectName(QStringLiteral("LibraryImportCancel"));
    importRow->addWidget(progress_, 1);
    importRow->addWidget(cancel_);
    progress_->hide();
    cancel_->hide();

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("LibraryStatus"));
    status_->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(folderLabel_);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    layout->addLayout(importRow);
    layout->addWidget(status_);
    folderLabel_->setText(QDir::toNativeSeparators(folder_));

    // Enter and Del act on the list's chosen row while the list has the
    // focus; the filter line keeps its own keys.
    auto* loadKey = new QAction(list_);
    loadKey->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    loadKey->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(loadKey);
    auto* deleteKey = new QAction(list_);
    deleteKey->setShortcut(QKeySequence::Delete);
    deleteKey->setShortcutContext(Qt::WidgetShortcut);
    list_->addAction(deleteKey);
    connect(loadKey, &QAction::triggered, this, [this] { LoadSelected(); });
    connect(deleteKey, &QAction::triggered, this, [this] { DeleteSelected(); });
    connect(list_, &QTableView::doubleClicked, this, [this] { LoadSelected(); });

    connect(filterEdit_, &QLineEdit::textChanged, filter_, &LibraryFilter::SetText);
    connect(folderButton_, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    connect(save_, &QPushButton::clicked, this, [this] { SaveCurrent(); });
    connect(load_, &QPushButton::clicked, this, [this] { LoadSelected(); });
    connect(delete_, &QPushButton::clicked, this, [this] { DeleteSelected(); });
    connect(rename_, &QPushButton::clicked, this, [this] { RenameSelected(); });
    connect(import_, &QPushButton::clicked, this, [this] { Import(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { CancelImport(); });
    connect(compare_, &QPushButton::toggled, this, [this](bool on) { SetComparing(on); });
    // What is compared follows the chosen row, wherever the choice changes.
    const auto follow = [this] {
        UpdateButtons();
        FollowSelection();
    };
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, follow);
    connect(filter_, &QAbstractItemModel::modelReset, this, follow);
    connect(filter_, &QAbstractItemModel::layoutChanged, this, follow);
    connect(filter_, &QAbstractItemModel::rowsRemoved, this, follow);

    watcher_ = new QFileSystemWatcher(this);
    reloadSoon_ = new QTimer(this);
    reloadSoon_->setSingleShot(true);
    reloadSoon_->setInterval(kReloadDelayMs);
    connect(reloadSoon_, &QTimer::timeout, this, [this] { Reload(); });
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { reloadSoon_->start(); });

    importTimer_ = new QTimer(this);
    importTimer_->setInterval(100);
    connect(importTimer_, &QTimer::timeout, this, [this] { ShowImportProgress(); });
    UpdateButtons();
    RetranslateUi();
}

// The window's texts in the language chosen now (ui/Language.h), and what a
// screen reader says of each control: at the start and as the language
// changes.
void LibraryWindow::RetranslateUi() {
    setWindowTitle(tr("ライブラリ - Vantreo"));
    filterEdit_->setPlaceholderText(tr("名前・エフェクトで絞り込み"));
    filterEdit_->setAccessibleName(tr("絞り込み"));
    filterEdit_->setAccessibleDescription(tr("名前・エフェクトで絞り込み"));
    folderButton_->setText(tr("フォルダ(&D)..."));
    folderButton_->setAccessibleName(tr("フォルダ"));
    folderButton_->setAccessibleDescription(tr("ライブラリのフォルダを選びます"));
    // The two labels say their text (the folder, the count); what they
    // show is their description.
    folderLabel_->setAccessibleDescription(tr("設定のファイルが置かれるフォルダ"));
    list_->setAccessibleName(tr("ライブラリの設定"));
    list_->setAccessibleDescription(tr("Enter で読み込み、Del で削除します"));
    auto texts = [](QPushButton* b, const QString& text, const QString& name, const QString& description) {
        b->setText(text);
        b->setAccessibleName(name);
        b->setAccessibleDescription(description);
    };
    texts(save_, tr("保存(&S)"), tr("保存"), tr("エディタの設定をライブラリに保存します"));
    texts(load_, tr("読み込む(&O)"), tr("読み込む"), tr("選んだ設定をエディタに読み込みます"));
    texts(delete_, tr("削除"), tr("削除"), tr("選んだ設定のファイルをごみ箱に移します"));
    texts(rename_, tr("名前の変更(&R)"), tr("名前の変更"), tr("選んだ設定の名前を変えます"));
    texts(compare_, tr("比較(&C)"), tr("比較"), tr("オンの間、音源は選んだ設定になります。エディタの設定は変わりません。"));
    compare_->setToolTip(tr("オンの間、音源は選んだ設定になります。エディタの設定は変わりません。"));
    texts(import_, tr("取り込む(&I)..."), tr("取り込む"), tr("フォルダの中の曲やファイルから設定を取り込みます"));
    texts(cancel_, tr("キャンセル"), tr("キャンセル"), tr("取り込みを中止します"));
    progress_->setAccessibleName(tr("取り込みの進み具合"));
    progress_->setAccessibleDescription(tr("取り込んだファイルの数"));
    status_->setAccessibleDescription(tr("設定の数、または取り込みの結果"));
    model_->Retranslate();
    // A heading longer in the new language widens its column; a wider
    // column, as the user left it, stays.
    QHeaderView* header = list_->horizontalHeader();
    for (int c = 0; c < header->count() - 1; ++c)
        header->resizeSection(c, std::max(header->sectionSize(c), header->sectionSizeHint(c)));
    ShowImportProgress();
    if (statusText_) status_->setText(statusText_());
}

void LibraryWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange) return;
    RetranslateUi();
    // Why the folder could not be read is the core's text, made as it was
    // listed: listed again, it reads in the new language too.
    if (listingFailed_) Reload();
}

void LibraryWindow::ShowStatus(std::function<QString()> text) {
    statusText_ = std::move(text);
    status_->setText(statusText_());
}

void LibraryWindow::SetFolder(const QString& folder) {
    SetComparing(false);
    folder_ = folder;
    RememberedSettings().setValue(QString::fromLatin1(kKeyFolder), folder);
    folderLabel_->setText(QDir::toNativeSeparators(folder_));
    model_->SetRows({});
    Reload();
}

void LibraryWindow::ChooseFolder() {
    const auto dlg = dialogs_.NewFileDialog(QStringLiteral("LibraryFolderDialog"), Dialogs::FileMode::Folder);
    dlg->setWindowTitle(tr("ライブラリのフォルダ"));
    // Opens on the folder in use, or on the nearest one above it that is
    // there (the library's own is made only when a setup is first saved).
    QDir start(folder_);
    while (!start.exists() && start.cdUp()) {
    }
    if (start.exists()) dlg->setDirectory(start);
    if (const std::optional<QString> chosen = dialogs_.Choose(*dlg)) SetFolder(QDir::cleanPath(*chosen));
}

// --- Listing ----------------------------------------------------------------

void LibraryWindow::Reload() {
    const std::uint64_t job = ++lastJob_;
    ++listingsRunning_;
    QPointer<LibraryWindow> self(this);
    QThreadPool::globalInstance()->start([self, job, folder = folder_, work = listWork_] {
        Listed listed;
        listed.job = job;
        listed.folder = folder;
        LibraryListing listing;
        try {
            listed.error = work(CoreFileName(folder), listing);
        } catch (const std::exception& e) {
            listed.error = e.what();
        }
        listed.rows.reserve(listing.entries.size());
        for (LibraryEntry& entry : listing.entries) {
            const QDateTime modified = QFileInfo(QtFileName(entry.path)).lastModified();
            listed.rows.push_back(LibraryModel::MakeRow(std::move(entry), modified));
        }
        // To the application object, which outlives the window: the window
        // may be gone by now.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, listed = std::move(listed)]() mutable {
                if (self) self->TakeListing(std::move(listed));
            },
            Qt::QueuedConnection);
    });
}

void LibraryWindow::TakeListing(Listed&& listed) {
    --listingsRunning_;
    // A newer listing was started since: this one may show the folder as it
    // was before a change, and the newer one is on its way.
    if (listed.job != lastJob_) {
        ++dropped_;
        return;
    }
    // The chosen row stays chosen when it is still there.
    QString keep = selectAfterListing_;
    selectAfterListing_.clear();
    if (keep.isEmpty()) {
        if (const std::optional<LibraryRow> row = Selected()) keep = QtFileName(row->entry.file);
    }
    const bool first = model_->rowCount() == 0;
    // The list is empty for a moment while it is replaced: what is compared
    // follows the choice once it is chosen again below.
    relisting_ = true;
    const std::size_t count = listed.rows.size();
    model_->SetRows(std::move(listed.rows));
    // The columns fit what they show (the date whole) the first time there
    // is anything to show; after that they keep the widths the user gave
    // them.
    if (first && count > 0) list_->resizeColumnsToContents();
    listingFailed_ = listed.error.has_value();
    if (listed.error) {
        ShowStatus([error = QString::fromStdString(*listed.error)] { return tr("フォルダを読めません: ") + error; });
    } else {
        ShowStatus([count] { return tr("%1 件の設定").arg(count); });
    }
    if (!keep.isEmpty()) {
        for (int r = 0; r < filter_->rowCount(); ++r) {
            const QModelIndex index = filter_->index(r, LibraryModel::File);
            if (index.data().toString() == keep) {
                list_->selectRow(r);
                list_->scrollTo(index);
                break;
            }
        }
    }
    relisting_ = false;
    Watch();
    UpdateButtons();
    FollowSelection();
}

// Watches the library folder; while it is not there (it is made by the
// first save or import), the nearest folder above it that is, so that the
// folder made by another program (a sync tool, a file manager) is seen.
void LibraryWindow::Watch() {
    QString target = QDir::cleanPath(folder_);
    while (!QFileInfo(target).isDir()) {
        const QString above = QFileInfo(target).absolutePath();
        if (above == target) {
            target.clear();
            break;
        }
        target = above;
    }
    const QStringList watched = watcher_->directories();
    if (watched.size() == 1 && watched.constFirst() == target) return;
    const bool wasAbove = !watched.isEmpty() && watched.constFirst() != QDir::cleanPath(folder_);
    if (!watched.isEmpty()) watcher_->removePaths(watched);
    if (!target.isEmpty()) watcher_->addPath(target);
    // The folder has just come: what was put in it before the watch began
    // is listed once more.
    if (wasAbove && target == QDir::cleanPath(folder_)) reloadSoon_->start();
}

std::optional<LibraryRow> LibraryWindow::Selected() const {
    const QModelIndexList rows = list_->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const QModelIndex source = filter_->mapToSource(rows.constFirst());
    if (!source.isValid() || source.row() >= static_cast<int>(model_->Rows().size())) return std::nullopt;
    return model_->Rows()[static_cast<std::size_t>(source.row())];
}

void LibraryWindow::UpdateButtons() {
    const bool chosen = Selected().has_value();
    load_->setEnabled(chosen);
    delete_->setEnabled(chosen);
    rename_->setEnabled(chosen);
    compare_->setEnabled(chosen && editor_.compare);
    import_->setEnabled(!importing_);
}

// --- Commands ---------------------------------------------------------------

void LibraryWindow::SaveCurrent() {
    try {
        const std::string path = SaveToLibrary(CoreFileName(folder_), editor_.current());
        selectAfterListing_ = QFileInfo(QtFileName(path)).fileName();
    } catch (const std::exception& e) {
        dialogs_.ShowError(e.what(), CoreFileName(folder_));
        return;
    }
    Reload();
}

void LibraryWindow::LoadSelected() {
    const std::optional<LibraryRow> row = Selected();
    if (!row) return;
    // The module gets the editor's setup back first; the setup loaded then
    // goes to it as an opened file does.
    SetComparing(false);
    editor_.load(row->entry);
}

// --- Comparing --------------------------------------------------------------

void LibraryWindow::SetComparing(bool on) {
    if (on && !comparing_) {
        const std::optional<LibraryRow> row = Selected();
        if (row && editor_.compare && editor_.compare(row->entry.setup)) {
            comparing_ = true;
            compared_ = row->entry.setup;
        }
    } else if (!on && comparing_) {
        comparing_ = false;
        if (editor_.endCompare) editor_.endCompare();
    }
    ShowCompareButton(comparing_);
}

void LibraryWindow::FollowSelection() {
    if (!comparing_ || relisting_) return;
    const std::optional<LibraryRow> row = Selected();
    if (!row) {
        SetComparing(false);
        return;
    }
    if (row->entry.setup == compared_) return;
    // The link sends what differs from the setup compared until now.
    if (editor_.compare(row->entry.setup)) {
        compared_ = row->entry.setup;
    } else {
        comparing_ = false;
        ShowCompareButton(false);
    }
}

void LibraryWindow::ShowCompareButton(bool on) {
    const QSignalBlocker quiet(compare_);
    compare_->setChecked(on);
}

void LibraryWindow::closeEvent(QCloseEvent* event) {
    SetComparing(false);
    QWidget::closeEvent(event);
}

void LibraryWindow::DeleteSelected() {
    const std::optional<LibraryRow> row = Selected();
    if (!row) return;
    const QString path = QtFileName(row->entry.path);
    if (!MoveToTrash(path)) {
        // Never deleted for good without a word: the file stays.
        const auto box = dialogs_.NewBox(QStringLiteral("TrashFailedBox"), QMessageBox::Warning,
                                         tr("ファイルをごみ箱に移せませんでした。ファイルはそのままです。"),
                                         Dialogs::Place::OverWindow);
        box->setInformativeText(QDir::toNativeSeparators(path));
        dialogs_.Show(*box);
    }
    Reload();
}

// A new name under the rules of the editor's name field (NameValidator, on
// CheckName): the setup is saved under it, as a file of its own, and only
// then does the old file go to the trash, so that a failure at either step
// loses nothing.
void LibraryWindow::RenameSelected() {
    const std::optional<LibraryRow> row = Selected();
    if (!row) return;
    const QString oldName = LibraryModel::NameText(row->entry.setup);
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("RenameDialog"));
    dialog.setWindowTitle(tr("名前の変更"));
    auto* edit = new QLineEdit(oldName, &dialog);
    edit->setObjectName(QStringLiteral("RenameEdit"));
    edit->setValidator(new NameValidator(edit));
    edit->selectAll();
    edit->setAccessibleName(tr("新しい名前"));
    edit->setAccessibleDescription(tr("8 バイトまで (日本語の文字は 2 バイト)"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(tr("新しい名前 (8 バイトまで):"), &dialog);
    label->setBuddy(edit);
    layout->addWidget(label);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    if (!dialogs_.Ask(dialog)) return;

    const QByteArray utf8 = edit->text().toUtf8();
    const NameCheck check = CheckName(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (check.fault != NameFault::None) {
        dialogs_.Tell(QStringLiteral("RenameRefusedBox"), QMessageBox::Warning,
                      tr("この名前は使えません。名前は CP932 で 8 バイトまでで、制御文字は使えません。"),
                      Dialogs::Place::OverWindow);
        return;
    }
    if (check.cp932 == row->entry.setup.name) return;
    FxSetup renamed = row->entry.setup;
    renamed.name = check.cp932;
    try {
        const std::string path = SaveToLibrary(CoreFileName(folder_), renamed);
        selectAfterListing_ = QFileInfo(QtFileName(path)).fileName();
    } catch (const std::exception& e) {
        dialogs_.ShowError(e.what(), CoreFileName(folder_));
        return;
    }
    // An imported setup keeps where it came from under its new name.
    if (!row->entry.origin.empty()) {
        try {
            RecordOrigins(CoreFileName(folder_), {{CoreFileName(selectAfterListing_), row->entry.origin}});
        } catch (const std::exception& e) {
            dialogs_.Tell(QStringLiteral("OriginsLostBox"), QMessageBox::Warning,
                          tr("新しい名前で保存しましたが、取り込み元を記録できませんでした: ") +
                              QString::fromStdString(e.what()),
                          Dialogs::Place::OverWindow);
        }
    }
    const QString oldPath = QtFileName(row->entry.path);
    if (!MoveToTrash(oldPath)) {
        const auto box = dialogs_.NewBox(
            QStringLiteral("TrashFailedBox"), QMessageBox::Warning,
            tr("新しい名前で保存しましたが、元のファイルをごみ箱に移せませんでした。元のファイルはそのままです。"),
            Dialogs::Place::OverWindow);
        box->setInformativeText(QDir::toNativeSeparators(oldPath));
        dialogs_.Show(*box);
    }
    Reload();
}

// --- Import -----------------------------------------------------------------

void LibraryWindow::Import() {
    if (importing_) return;
    const auto dlg = dialogs_.NewFileDialog(QStringLiteral("LibraryImportDialog"), Dialogs::FileMode::Folder);
    dlg->setWindowTitle(tr("取り込むフォルダ"));
    const std::optional<QString> chosen = dialogs_.Choose(*dlg);
    if (!chosen) return;

    importing_ = true;
    importShared_ = std::make_shared<ImportShared>();
    ShowImportProgress();
    progress_->show();
    cancel_->show();
    cancel_->setEnabled(true);
    importTimer_->start();
    UpdateButtons();

    QPointer<LibraryWindow> self(this);
    QThreadPool::globalInstance()->start(
        [self, library = CoreFileName(folder_), from = *chosen, shared = importShared_] {
            Imported imported;
            imported.from = from;
            try {
                imported.error = ImportIntoLibrary(library, CoreFileName(from), imported.report, [shared](int done) {
                    shared->done = done;
                    return !shared->cancel.load();
                });
            } catch (const std::exception& e) {
                imported.thrown = e.what();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, imported = std::move(imported)] {
                    if (self) self->ImportDone(imported);
                },
                Qt::QueuedConnection);
        });
}

void LibraryWindow::CancelImport() {
    if (!importing_) return;
    importShared_->cancel = true;
    cancel_->setEnabled(false);
}

void LibraryWindow::ShowImportProgress() {
    if (!importShared_) return;
    progress_->setFormat(tr("取り込み中 %1 件").arg(importShared_->done.load()));
}

void LibraryWindow::ImportDone(const Imported& imported) {
    importing_ = false;
    importTimer_->stop();
    progress_->hide();
    cancel_->hide();
    importShared_.reset();
    UpdateButtons();
    Reload();
    if (imported.error) {
        dialogs_.ShowError(*imported.error, CoreFileName(imported.from));
        return;
    }
    const ImportReport& r = imported.report;
    const auto reportText = [added = r.added, already = r.already, skipped = static_cast<int>(r.skipped.size()),
                             stopped = r.stopped, originsLost = r.originsLost] {
        QString text = tr("%1 件の設定を取り込みました。\nライブラリにすでにあった設定: %2 件\n設定のないファイル: %3 件")
                           .arg(added)
                           .arg(already)
                           .arg(skipped);
        if (stopped) text += tr("\n途中でキャンセルしました。");
        if (originsLost) text += tr("\n取り込み元を記録できませんでした: ") + QString::fromStdString(*originsLost);
        return text;
    };
    const QString text = reportText();
    ShowStatus([reportText] { return reportText().replace(QLatin1Char('\n'), QStringLiteral("  ")); });
    if (imported.thrown) {
        dialogs_.ShowError(*imported.thrown, CoreFileName(folder_));
        return;
    }
    const auto box = dialogs_.NewBox(QStringLiteral("ImportBox"), QMessageBox::Information, text,
                                     Dialogs::Place::OverWindow);
    // The files without a setup, each with why, behind the box's details
    // button.
    QStringList details;
    for (const ScanItem& item : r.skipped)
        details << QDir::toNativeSeparators(QtFileName(item.path)) + QStringLiteral(": ") + QString::fromStdString(item.why);
    if (!details.isEmpty()) box->setDetailedText(details.join(QLatin1Char('\n')));
    dialogs_.Show(*box);
}

}  // namespace vantreo
