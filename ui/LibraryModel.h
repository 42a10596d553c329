// The list of the library window: one row per setup file of the library
// folder, with the setup's name, the two effect types and the placement as
// the window's boxes show them, the file's name, when it was last written
// and, for an imported setup, the file it came from. The rows come whole from a listing of the folder (LibraryWindow
// makes it off the window's thread); the model only shows them.
//
// LibraryFilter sorts by any column (the date as a date, the rest as text)
// and keeps the rows whose name or effect types hold the filter's text.
#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QString>

#include <vector>

#include "fileio/Library.h"

namespace vantreo {

// One setup file as the list shows it. The texts are made once, with the
// row (on the listing's thread): a sort or a filter over 10,000 rows reads
// them many times over, and converting a name from CP932 each time would
// hold the window up.
struct LibraryRow {
    LibraryEntry entry;
    QDateTime modified;  // the file's last write
    QString texts[7];    // as shown, by column (LibraryModel::Column)
};

class LibraryModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Origin: the file an imported setup came from.
    enum Column { Name, Fx1, Fx2, Placement, File, Date, Origin, ColumnCount };
    // The role a sort reads: the date as a QDateTime, every other column
    // as its shown text.
    static constexpr int kSortRole = Qt::UserRole;

    explicit LibraryModel(QObject* parent = nullptr);

    // The row of a listed file, its texts made.
    static LibraryRow MakeRow(LibraryEntry entry, const QDateTime& modified);

    // Shows these rows in place of those shown.
    void SetRows(std::vector<LibraryRow> rows);
    const std::vector<LibraryRow>& Rows() const { return rows_; }

    // The texts of a row's columns (Name to File).
    static QString NameText(const FxSetup& setup);
    static QString Fx1Text(const FxSetup& setup);
    static QString Fx2Text(const FxSetup& setup);
    static QString PlacementText(const FxSetup& setup);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The column headings again, in the language chosen now.
    void Retranslate() { emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1); }

private:
    std::vector<LibraryRow> rows_;
};

class LibraryFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit LibraryFilter(QObject* parent = nullptr);
    // Keeps the rows whose name, FX1 or FX2 type holds the text (any case);
    // an empty text keeps every row.
    void SetText(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString text_;
};

}  // namespace vantreo
