/*
 * Turns listed setup files into table rows of ready-made text and serves them to a view through a
 * sorting and filtering proxy. MakeRow does the conversion up front and touches no model state;
 * SetRows then replaces the whole list at once. After that data answers from the stored rows, and
 * the proxy reads the same cells, through kSortRole to order them and through the display role to
 * match the filter's text.
 */
#include "ui/LibraryModel.h"

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <type_traits>
#include <string_view>

#include "model/Cp932.h"
#include "model/ValueLists.h"

namespace vantreo {
namespace {

QString Text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A value outside a list (which a file read by the core never holds) shows
// as the nearest end, as the window's labels do.
template <typename List>
QString ListText(const List& list, int index) {
    const int last = static_cast<int>(list.size()) - 1;
    // With five entries, index 9 shows entry 4 and index -3 shows entry 0. The list must not be
    // empty: last would be -1, below the lower bound that clamp is given.
    return Text(list[static_cast<std::size_t>(std::clamp(index, 0, last))]);
}

}  // namespace

LibraryModel::LibraryModel(QObject* parent) : QAbstractTableModel(parent) {}

static_assert(std::extent_v<decltype(LibraryRow::texts)> == LibraryModel::ColumnCount, "one text per column");

LibraryRow LibraryModel::MakeRow(LibraryEntry entry, const QDateTime& modified) {
    LibraryRow row;
    // A reference into entry, not a copy, so entry may be moved into the row only after every text
    // has been read from it.
    const FxSetup& s = entry.setup;
    row.texts[Name] = NameText(s);
    row.texts[Fx1] = Fx1Text(s);
    row.texts[Fx2] = Fx2Text(s);
    row.texts[Placement] = PlacementText(s);
    row.texts[File] = QString::fromStdString(entry.file);
    row.texts[Date] = QLocale().toString(modified, QStringLiteral("yyyy/MM/dd HH:mm"));
    row.texts[Origin] = QDir::toNativeSeparators(QString::fromStdString(entry.origin));
    row.modified = modified;
    row.entry = std::move(entry);
    return row;
}

void LibraryModel::SetRows(std::vector<LibraryRow> rows) {
    // The reset makes a view's selection and indexes invalid, so a caller that wants a row to stay
    // chosen must select it again afterwards.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

QString LibraryModel::NameText(const FxSetup& setup) { return QString::fromStdString(Cp932ToUtf8(setup.name)); }
QString LibraryModel::Fx1Text(const FxSetup& setup) { return ListText(EffectTypes, setup.cfg[Fx1Type]); }
QString LibraryModel::Fx2Text(const FxSetup& setup) { return ListText(EffectTypes, setup.cfg[Fx2Type]); }
QString LibraryModel::PlacementText(const FxSetup& setup) { return ListText(Placements, setup.cfg[Place]); }

int LibraryModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LibraryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant LibraryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role != Qt::DisplayRole && role != kSortRole && role != Qt::ToolTipRole) return {};
    const LibraryRow& row = rows_[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    if (column < 0 || column >= ColumnCount) return {};
    if (column == File && role == Qt::ToolTipRole) return QDir::toNativeSeparators(QString::fromStdString(row.entry.path));
    // The shown text stops at minutes, so two files written at 10:15:02 and 10:15:40 would tie;
    // the stored time still orders them.
    if (column == Date && role == kSortRole) return row.modified;
    return row.texts[column];
}

QVariant LibraryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case Name: return tr("名前");
    case Fx1: return QStringLiteral("FX1");
    case Fx2: return QStringLiteral("FX2");
    case Placement: return tr("接続");
    case File: return tr("ファイル");
    case Date: return tr("日付");
    case Origin: return tr("取り込み元");
    default: return {};
    }
}

LibraryFilter::LibraryFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(LibraryModel::kSortRole);
    // Names sort as the user reads them, whatever their case; the same in
    // every locale.
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

void LibraryFilter::SetText(const QString& text) {
    const QString trimmed = text.trimmed();
    // A space typed before or after the text changes nothing once trimmed, so the rows are not
    // filtered again.
    if (trimmed == text_) return;
    text_ = trimmed;
    invalidateFilter();
}

bool LibraryFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (text_.isEmpty()) return true;
    const QAbstractItemModel* m = sourceModel();
    for (int column : {LibraryModel::Name, LibraryModel::Fx1, LibraryModel::Fx2}) {
        // Without a role, data() gives the shown text. The filter's text is looked for as one
        // piece, inner spaces included, and a match in one column is enough.
        if (m->index(sourceRow, column, sourceParent).data().toString().contains(text_, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

}  // namespace vantreo
