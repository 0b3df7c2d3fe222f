#include "Hnodes_devexpress_bridge.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>
#include <QTime>
#include <QTreeView>
#include <algorithm>

#include "DataFormUnit.h"
#include "DateTimeUtil.h"
#include "Hnodes.h"
#include "LogEntries.h"
#include "Nxutils_mini.h"
#include "QtText.h"
#include "QuantityEntryFormUnit.h"
#include "UserPrompts.h"
#include "NodeKeys.h"

namespace {

using nodekey::kCategory;
// The column of the "ADD" buttons.
const char* const kAddColumn = "_ADD";

// Key lists remembered per rebuild; a log holds a handful of entry layouts.
constexpr std::size_t kKnownKeySets = 16;

constexpr int kAddButtonWidth = 40;
constexpr int kAddColumnMinWidth = 43;

QDateTime DayCountToQDateTime(double value)
{
    const CivilDateTime c = DecodeDateTime(value);
    return QDateTime(QDate(c.year, c.month, c.day), QTime(c.hour, c.minute, c.second, c.msec));
}

// Keys of items and entries that no list shows as a column ("PointsPerUnit"
// twice, as the lists have always named it).
const char* const kItemDetailKeys[] = {
    nodekey::kName,          nodekey::kPointsPerUnit,         nodekey::kCategoryPath,
    nodekey::kTypeStr,       nodekey::kLabel,                 nodekey::kConfirmationText,
    nodekey::kMaxUnitsPerEntry, nodekey::kPointsPerUnit,      nodekey::kPointsPerUnitFunction,
    nodekey::kUnitsQuestion, nodekey::kDefaultUnits,          nodekey::kUnitCount,
    nodekey::kUnitString,    nodekey::kHumanDate};

bool IsNumberColumn(const std::string& name)
{
    return name == nodekey::kPoints || name == nodekey::kUnits;
}

}  // namespace

// ---------------------------------------------------------------------------
// HNodeDataSource

HNodeDataSource::~HNodeDataSource() = default;

bool HNodeDataSource::SetStartNode(HNodeT* root, const std::string& key, const std::string& value, bool showStart)
{
    if (key.empty())
        StartNode = root;
    else
        StartNode = root ? root->FindChildByKeyValue(key, value, true) : nullptr;
    if (!StartNode)
        return false;
    ShowStart = showStart;
    ClearColumns();
    ClearRows();
    return true;
}

bool HNodeDataSource::Rebuild()
{
    ClearColumns();
    SpareRows.swap(Rows);
    ClearRows();
    NextSpareRow = 0;
    Rows.reserve(SpareRows.size() + 1);
    AddColumn(kCategory);
    BuildRows(StartNode, -1, ShowStart);
    SpareRows.clear();
    NextSpareRow = 0;
    OrderColumns();
    return true;
}

std::unique_ptr<HNodeRowT> HNodeDataSource::TakeRow()
{
    if (NextSpareRow < SpareRows.size())
        return std::move(SpareRows[NextSpareRow++]);
    return std::make_unique<HNodeRowT>();
}

void HNodeDataSource::BuildRows(HNodeT* node, int32_t parentIndex, bool addThis)
{
    if (!node)
        return;
    int32_t rowIndex = -1;
    // One walk over the node's properties tells both its kind and whether
    // its keys all have columns already.
    const NxSimpleVariantT* kind = nullptr;
    const bool keysMet = KeysAlreadyMet(node, kind);
    if (kind && kind->isSet && kind->value == nodekind::kFileInfo)
        addThis = false;
    if (addThis) {
        rowIndex = static_cast<int32_t>(Rows.size());
        std::unique_ptr<HNodeRowT> row = TakeRow();
        row->Node = node;
        row->ParentIndex = parentIndex;
        row->Index = rowIndex;
        Rows.push_back(std::move(row));
        if (!keysMet)
            AddColumnsForNode(node);
    }
    for (HNodeT* child = node->firstChild; child; child = child->nextSibling) {
        PrefetchFollowingSiblings(child);
        BuildRows(child, rowIndex, true);
    }
}

void HNodeDataSource::AddColumnsForNode(HNodeT* node)
{
    for (const auto& entry : node->properties)
        AddColumn(entry.first);
    RememberKeys(node);
}

bool HNodeDataSource::KeysAlreadyMet(const HNodeT* node, const NxSimpleVariantT*& kind) const
{
    static const std::string typeKey = nodekey::kTypeStr;
    const VarValmapT& properties = node->properties;
    kind = nullptr;
    for (const std::vector<std::string>& keys : KnownKeySets) {
        if (keys.size() != properties.size())
            continue;
        auto key = keys.begin();
        auto entry = properties.begin();
        while (entry != properties.end() && entry->first == *key) {
            if (!kind && entry->first == typeKey)
                kind = &entry->second;
            ++entry;
            ++key;
        }
        if (entry == properties.end())
            return true;
    }
    const auto found = properties.entries.find(typeKey);
    kind = found == properties.end() ? nullptr : &found->second;
    return false;
}

void HNodeDataSource::RememberKeys(const HNodeT* node)
{
    std::vector<std::string> keys;
    keys.reserve(node->properties.size());
    for (const auto& entry : node->properties)
        keys.push_back(entry.first);
    if (KnownKeySets.size() < kKnownKeySets) {
        KnownKeySets.push_back(std::move(keys));
        return;
    }
    KnownKeySets[NextKeySetSlot] = std::move(keys);
    NextKeySetSlot = (NextKeySetSlot + 1) % kKnownKeySets;
}

void HNodeDataSource::AddColumn(const std::string& name)
{
    if (!ColumnNames.insert(name).second)
        return;
    auto column = std::make_unique<HNodeColumnT>();
    column->ColumnName = name;
    column->Kind = 0;
    column->Hidden = IsHiddenColumnName(name);
    column->Order = 0;
    Columns.push_back(std::move(column));
}

void HNodeDataSource::ClearColumns()
{
    Columns.clear();
    ColumnNames.clear();
    KnownKeySets.clear();
    NextKeySetSlot = 0;
}

void HNodeDataSource::ClearRows()
{
    Rows.clear();
}

void HNodeDataSource::OrderColumns()
{
    for (auto& column : Columns)
        column->Order = GetColumnOrder(column->ColumnName);
    std::stable_sort(Columns.begin(), Columns.end(),
                     [](const auto& a, const auto& b) { return a->Order < b->Order; });
}

void HNodeDataSource::AddHiddenColumnName(const std::string& name)
{
    HiddenNames.insert(name);
}

bool HNodeDataSource::IsHiddenColumnName(const std::string& name) const
{
    return HiddenNames.count(name) != 0;
}

void HNodeDataSource::SetColumnOrder(const std::string& name, int32_t order)
{
    ColumnOrders.emplace(name, order);
}

int32_t HNodeDataSource::GetColumnOrder(const std::string& name) const
{
    const auto it = ColumnOrders.find(name);
    return it == ColumnOrders.end() ? 0 : it->second;
}

int32_t HNodeDataSource::RowIndexOfNode(const HNodeT* node) const
{
    for (std::size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i]->Node == node)
            return static_cast<int32_t>(i);
    return -1;
}

HNodeRowT* HNodeDataSource::FindRowForNode(const HNodeT* node) const
{
    const int32_t i = RowIndexOfNode(node);
    return i < 0 ? nullptr : Rows[static_cast<std::size_t>(i)].get();
}

HNodeT* HNodeDataSource::FindNodeInStart(HNodeT* node) const
{
    if (!StartNode)
        return nullptr;
    return StartNode->FindNodeInSubtree(node);
}

HNodeT* HNodeDataSource::NodeAtRow(int32_t rowIndex) const
{
    if (rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= Rows.size())
        return nullptr;
    return Rows[static_cast<std::size_t>(rowIndex)]->Node;
}

int32_t HNodeDataSource::ColumnIndexOf(const std::string& name) const
{
    for (std::size_t i = 0; i < Columns.size(); ++i)
        if (Columns[i]->ColumnName == name)
            return static_cast<int32_t>(i);
    return -1;
}

bool HNodeDataSource::HasCellData() const
{
    return StartNode && StartNode->firstChild;
}

HNodeCellValueT HNodeDataSource::GetCellValue(int32_t rowIndex, int32_t columnIndex) const
{
    HNodeCellValueT value;
    HNodeT* node = NodeAtRow(rowIndex);
    if (!HasCellData() || !node || columnIndex < 0 || static_cast<std::size_t>(columnIndex) >= Columns.size())
        return value;
    const std::string& name = Columns[static_cast<std::size_t>(columnIndex)]->ColumnName;
    std::string text = node->properties.GetString(name, std::string());
    if (name == kCategory) {
        if (text.empty())
            text = node->properties.GetString(nodekey::kLabel, std::string());
        if (text.empty())
            text = node->properties.GetString(nodekey::kName, std::string());
        if (text.empty())
            text = node->properties.GetString(nodekey::kTypeStr, std::string());
        value.Kind = HNodeCellValueT::Text;
        value.TextValue = text + "   ";
    } else if (name == nodekey::kDate) {
        value.Kind = HNodeCellValueT::DateTime;
        value.DateTimeValue = text.empty() ? NowDateTime() : StrToDoubleSafe(text);
    } else {
        value.Kind = HNodeCellValueT::Text;
        value.TextValue = text;
    }
    return value;
}

void HNodeDataSource::SetCellText(int32_t rowIndex, int32_t columnIndex, const std::string& text)
{
    HNodeT* node = NodeAtRow(rowIndex);
    if (!HasCellData() || !node || columnIndex < 0 || static_cast<std::size_t>(columnIndex) >= Columns.size())
        return;
    node->properties.SetString(Columns[static_cast<std::size_t>(columnIndex)]->ColumnName, text);
}

void ConfigureMainListColumns(HNodeDataSource& source)
{
    for (const char* name : kItemDetailKeys)
        source.AddHiddenColumnName(name);
    source.SetColumnOrder(nodekey::kCategory, -1000);
    source.SetColumnOrder(nodekey::kDescription, -90);
    source.SetColumnOrder(nodekey::kCost, 100);
    source.SetColumnOrder(nodekey::kReward, 100);
    source.SetColumnOrder(nodekey::kUnits, 300);
    source.SetColumnOrder(nodekey::kComments, 450);
    source.SetColumnOrder(nodekey::kDate, 480);
    source.SetColumnOrder(nodekey::kPoints, 500);
}

void ConfigureEditorListColumns(HNodeDataSource& source)
{
    // The editor's list shows the tree's structure: the item and entry
    // columns the main lists show are hidden too.
    static const char* const shownInMainLists[] = {nodekey::kDescription, nodekey::kCost, nodekey::kReward,
                                                   nodekey::kUnits, nodekey::kComments, nodekey::kDate,
                                                   nodekey::kPoints};
    for (const char* name : kItemDetailKeys)
        source.AddHiddenColumnName(name);
    for (const char* name : shownInMainLists)
        source.AddHiddenColumnName(name);
    source.SetColumnOrder(nodekey::kCategory, -1000);
}

// ---------------------------------------------------------------------------
// The model the view reads. It holds nothing of its own: every answer comes
// from the data source's rows and the nodes behind them.

class HNodeItemModel : public QAbstractItemModel {
public:
    explicit HNodeItemModel(HNodeDevXCDataSource* owner) : QAbstractItemModel(owner), Owner(owner) {}

    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }

    QModelIndex MakeIndex(int32_t rowIndex) const
    {
        return createIndex(Owner->PositionInParent[static_cast<std::size_t>(rowIndex)], 0, quintptr(rowIndex));
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (!Owner->Bound || row < 0 || column < 0 || column >= columnCount())
            return QModelIndex();
        if (!parent.isValid()) {
            if (static_cast<std::size_t>(row) >= Owner->TopRows.size())
                return QModelIndex();
            return createIndex(row, column, quintptr(Owner->TopRows[static_cast<std::size_t>(row)]));
        }
        const int32_t p = static_cast<int32_t>(parent.internalId());
        if (parent.column() != 0 || row >= Owner->ChildCount(p))
            return QModelIndex();
        return createIndex(row, column, quintptr(Owner->ChildAt(p, row)));
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || !Owner->Bound)
            return QModelIndex();
        const int32_t p = Owner->Source.Rows[child.internalId()]->ParentIndex;
        if (p < 0)
            return QModelIndex();
        return MakeIndex(p);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (!Owner->Bound)
            return 0;
        if (!parent.isValid())
            return static_cast<int>(Owner->TopRows.size());
        if (parent.column() != 0)
            return 0;
        return Owner->ChildCount(static_cast<int32_t>(parent.internalId()));
    }

    int columnCount(const QModelIndex& = QModelIndex()) const override
    {
        return Owner->Bound ? static_cast<int>(Owner->Source.Columns.size()) : 0;
    }

    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override { return rowCount(parent) > 0; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || !Owner->Bound)
            return QVariant();
        const int row = static_cast<int>(index.internalId());
        const std::string& name = Owner->Source.Columns[static_cast<std::size_t>(index.column())]->ColumnName;
        switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            if (name == kAddColumn)
                return QVariant();
            const QVariant value = Owner->GetValue(row, index.column());
            if (value.typeId() == QMetaType::QDateTime)
                return QLocale::system().toString(value.toDateTime(), QLocale::ShortFormat);
            return value;
        }
        case Qt::EditRole:
            return Owner->GetValue(row, index.column());
        case Qt::TextAlignmentRole:
            if (name == nodekey::kDate || name == kAddColumn)
                return int(Qt::AlignCenter);
            if (IsNumberColumn(name))
                return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return QVariant();
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (!index.isValid() || role != Qt::EditRole || !Owner->Bound)
            return false;
        Owner->SetValue(static_cast<int>(index.internalId()), index.column(), value);
        emit dataChanged(index, index);
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
            static_cast<std::size_t>(section) >= Owner->Captions.size())
            return QVariant();
        return Owner->Captions[static_cast<std::size_t>(section)];
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    HNodeDevXCDataSource* Owner;
};

// The "ADD" button of a row: a push button drawn in the cell. A click (or
// Space/Enter on the cell) reports the row the button belongs to, whatever
// row has the focus.
class HNodeAddButtonDelegate : public QStyledItemDelegate {
public:
    explicit HNodeAddButtonDelegate(HNodeDevXCDataSource* owner) : QStyledItemDelegate(owner), Owner(owner)
    {
        setObjectName(QStringLiteral("cxEditRepositoryButtonAdd"));
    }

    static QRect ButtonRect(const QRect& cell)
    {
        const int width = std::min(kAddButtonWidth, cell.width());
        return QRect(cell.left() + (cell.width() - width) / 2, cell.top() + 1, width, std::max(0, cell.height() - 2));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        QStyle* style = option.widget ? option.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

        QStyleOptionButton button;
        button.rect = ButtonRect(option.rect);
        button.text = QStringLiteral("ADD");
        button.state = QStyle::State_Enabled | QStyle::State_Raised;
        if (Pressed.isValid() && Pressed == index)
            button.state = QStyle::State_Enabled | QStyle::State_Sunken;
        style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(kAddColumnMinWidth);
        return size;
    }

    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option, const QModelIndex& index) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && ButtonRect(option.rect).contains(mouse->position().toPoint()))
                Pressed = index;
            return false;
        }
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const bool hit = Pressed.isValid() && Pressed == index && mouse->button() == Qt::LeftButton &&
                             ButtonRect(option.rect).contains(mouse->position().toPoint());
            Pressed = QPersistentModelIndex();
            if (hit)
                Click(index);
            return hit;
        }
        case QEvent::MouseButtonDblClick:
            return ButtonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint());
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                Click(index);
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }

private:
    void Click(const QModelIndex& index)
    {
        const int32_t row = Owner->RowOfIndex(index);
        if (row >= 0)
            emit Owner->AddButtonClicked(Owner, row);
    }

    HNodeDevXCDataSource* Owner;
    QPersistentModelIndex Pressed;
};

// ---------------------------------------------------------------------------
// HNodeDevXCDataSource

HNodeDevXCDataSource::HNodeDevXCDataSource(QObject* parent) : QObject(parent)
{
    ItemModel = new HNodeItemModel(this);
    AddDelegate = new HNodeAddButtonDelegate(this);
}

HNodeDevXCDataSource::~HNodeDevXCDataSource()
{
    // The view outlives us in the window; leave it without a model rather
    // than with one that is about to go.
    if (TreeList) {
        TreeList->viewport()->removeEventFilter(this);
        if (TreeList->model() == ItemModel)
            TreeList->setModel(nullptr);
    }
    ForgetTreeList();
}

void HNodeDevXCDataSource::BeginModelChange()
{
    if (ChangeDepth++ == 0) {
        SaveColumnWidths();
        ItemModel->BeginReset();
    }
}

void HNodeDevXCDataSource::EndModelChange()
{
    if (--ChangeDepth == 0) {
        RebuildStructure();
        ItemModel->EndReset();
        ApplyColumnLayout();
    }
}

// Every change of the rows or of the binding runs inside one (outermost)
// model reset.
class ModelChangeScope {
public:
    explicit ModelChangeScope(HNodeDevXCDataSource* source) : Source(source) { Source->BeginModelChange(); }
    ~ModelChangeScope() { Source->EndModelChange(); }
    ModelChangeScope(const ModelChangeScope&) = delete;
    ModelChangeScope& operator=(const ModelChangeScope&) = delete;

private:
    HNodeDevXCDataSource* Source;
};

void HNodeDevXCDataSource::RebuildStructure()
{
    const std::size_t n = Source.Rows.size();
    TopRows.clear();
    ChildStart.assign(n + 1, 0);
    PositionInParent.assign(n, 0);
    // Counts first (ChildStart[p + 1] counts the children of p), then the
    // running sums give each parent its stretch of ChildList.
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t p = Source.Rows[i]->ParentIndex;
        if (p < 0) {
            PositionInParent[i] = static_cast<int32_t>(TopRows.size());
            TopRows.push_back(static_cast<int32_t>(i));
        } else {
            PositionInParent[i] = ChildStart[static_cast<std::size_t>(p) + 1]++;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        ChildStart[i + 1] += ChildStart[i];
    ChildList.assign(static_cast<std::size_t>(ChildStart[n]), 0);
    for (std::size_t i = 0; i < n; ++i) {
        const int32_t p = Source.Rows[i]->ParentIndex;
        if (p >= 0)
            ChildList[static_cast<std::size_t>(ChildStart[static_cast<std::size_t>(p)] + PositionInParent[i])] =
                static_cast<int32_t>(i);
    }
}

bool HNodeDevXCDataSource::Attach(HNodeT* root, QTreeView* treeList, const std::string& key, const std::string& value,
                                  bool showStart)
{
    {
        // Unbound first, so the list shows nothing while it changes hands.
        ModelChangeScope change(this);
        Bound = false;
    }
    if (TreeList != treeList) {
        if (TreeList) {
            TreeList->viewport()->removeEventFilter(this);
            if (TreeList->model() == ItemModel)
                TreeList->setModel(nullptr);
        }
        TreeList = treeList;
        if (TreeList)
            TreeList->viewport()->installEventFilter(this);
    }
    if (TreeList && TreeList->model() != ItemModel)
        TreeList->setModel(ItemModel);
    ModelChangeScope change(this);
    Captions.clear();
    MinWidths.clear();
    return Source.SetStartNode(root, key, value, showStart);
}

bool HNodeDevXCDataSource::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && TreeList && watched == TreeList->viewport())
        FillWidth();
    return QObject::eventFilter(watched, event);
}

void HNodeDevXCDataSource::RebuildRows(bool withAdd)
{
    ModelChangeScope change(this);
    Source.Rebuild();
    WithAddColumn = withAdd;
    if (withAdd)
        AddAddColumn();
    CreateColumns();
}

void HNodeDevXCDataSource::AddAddColumn()
{
    Source.AddColumn(kAddColumn);
}

bool HNodeDevXCDataSource::ApplyTreeListOptions()
{
    ModelChangeScope change(this);
    CreateColumns();
    Bound = true;
    if (TreeList) {
        TreeList->setSelectionBehavior(QAbstractItemView::SelectRows);
        TreeList->setSelectionMode(QAbstractItemView::SingleSelection);
        TreeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
        TreeList->setRootIsDecorated(true);
        TreeList->setAllColumnsShowFocus(true);
        TreeList->setTextElideMode(Qt::ElideRight);
        TreeList->setUniformRowHeights(true);
        TreeList->setItemsExpandable(true);
        TreeList->header()->setSectionsMovable(false);
        TreeList->header()->setStretchLastSection(false);
        TreeList->header()->setSectionResizeMode(QHeaderView::Interactive);
    }
    return true;
}

void HNodeDevXCDataSource::CreateColumns()
{
    Captions.clear();
    MinWidths.clear();
    for (std::size_t i = 0; i < Source.Columns.size(); ++i) {
        Captions.push_back(ToQString(Source.Columns[i]->ColumnName));
        MinWidths.push_back(45);
        CustomizeColumn(Source.Columns[i]->ColumnName, static_cast<int>(i));
    }
}

void HNodeDevXCDataSource::CustomizeColumn(const std::string& name, int columnIndex)
{
    const std::size_t i = static_cast<std::size_t>(columnIndex);
    if (name == kAddColumn) {
        Captions[i] = QString();
        MinWidths[i] = kAddColumnMinWidth;
    } else if (name == nodekey::kDate) {
        MinWidths[i] = 62;
    } else if (name == nodekey::kUnits) {
        MinWidths[i] = 80;
    }
}

void HNodeDevXCDataSource::SaveColumnWidths()
{
    if (!TreeList || !Bound)
        return;
    const QHeaderView* header = TreeList->header();
    if (header->count() != static_cast<int>(Source.Columns.size()))
        return;
    for (std::size_t i = 0; i < Source.Columns.size(); ++i)
        if (!header->isSectionHidden(static_cast<int>(i)))
            KnownWidths[Source.Columns[i]->ColumnName] = header->sectionSize(static_cast<int>(i));
}

void HNodeDevXCDataSource::ApplyColumnLayout()
{
    if (!TreeList || !Bound)
        return;
    // Column delegates are kept by position; positions change with every rebuild.
    for (int i = 0; i < TreeList->header()->count() + 1; ++i)
        TreeList->setItemDelegateForColumn(i, nullptr);
    for (std::size_t i = 0; i < Source.Columns.size(); ++i) {
        const HNodeColumnT& column = *Source.Columns[i];
        const int c = static_cast<int>(i);
        TreeList->setColumnHidden(c, column.Hidden);
        if (column.ColumnName == kAddColumn) {
            TreeList->setItemDelegateForColumn(c, AddDelegate);
            TreeList->header()->resizeSection(c, kAddColumnMinWidth);
        } else {
            const auto it = KnownWidths.find(column.ColumnName);
            if (it != KnownWidths.end())
                TreeList->header()->resizeSection(c, it->second);
        }
        if (column.ColumnName == kCategory)
            TreeList->setTreePosition(c);
    }
    SpanParentRows(true);
}

void HNodeDevXCDataSource::SpanParentRows(bool span)
{
    // Rows with children are drawn as category rows: their Category text
    // spans the whole row.
    for (std::size_t i = 0; i < PositionInParent.size(); ++i) {
        if (ChildCount(static_cast<int32_t>(i)) == 0)
            continue;
        const QModelIndex index = ItemModel->MakeIndex(static_cast<int32_t>(i));
        TreeList->setFirstColumnSpanned(index.row(), index.parent(), span);
    }
}

void HNodeDevXCDataSource::Refresh()
{
    ModelChangeScope change(this);
    Source.Rebuild();
    WithAddColumn = false;
    ApplyTreeListOptions();
    if (TreeList)
        TreeList->viewport()->update();
}

void HNodeDevXCDataSource::BeginRefresh()
{
    if (TreeList)
        TreeList->setUpdatesEnabled(false);
    {
        ModelChangeScope change(this);
        Bound = false;
    }
    if (TreeList)
        TreeList->setEnabled(false);
}

void HNodeDevXCDataSource::EndRefresh()
{
    {
        // Nodes were replaced while the list was frozen, and a caller whose
        // load failed may not have rebuilt: rows are made afresh here so none
        // can point at a node that is gone.
        ModelChangeScope change(this);
        Source.Rebuild();
        if (WithAddColumn)
            AddAddColumn();
        CreateColumns();
        Bound = true;
    }
    if (TreeList) {
        TreeList->setEnabled(true);
        TreeList->setUpdatesEnabled(true);
    }
}

void HNodeDevXCDataSource::ReleaseRows()
{
    ModelChangeScope change(this);
    Source.ClearRows();
}

void HNodeDevXCDataSource::ReleaseStartNode()
{
    ModelChangeScope change(this);
    Source.ClearRows();
    Source.StartNode = nullptr;
}

void HNodeDevXCDataSource::ExpandAll()
{
    if (!TreeList)
        return;
    const bool updates = TreeList->updatesEnabled();
    TreeList->setUpdatesEnabled(false);
    // The view asks every row it lays out whether it spans, which is slow
    // while any row does; the spans are set again once the rows are out.
    const bool spans = Bound && TreeList->model() == ItemModel;
    if (spans)
        SpanParentRows(false);
    ExpandNode(Source.StartNode, true, true);
    if (spans)
        SpanParentRows(true);
    TreeList->setUpdatesEnabled(updates);
}

void HNodeDevXCDataSource::CollapseAll()
{
    if (!TreeList)
        return;
    const bool updates = TreeList->updatesEnabled();
    TreeList->setUpdatesEnabled(false);
    ExpandNode(Source.StartNode, false, true);
    TreeList->setUpdatesEnabled(updates);
}

bool HNodeDevXCDataSource::FindTreeListNode(HNodeT* node, QModelIndex& found) const
{
    // A start node that is not shown has no row; no need to look through them all.
    if (node && node == Source.StartNode && !Source.ShowStart)
        return false;
    const HNodeRowT* row = Source.FindRowForNode(node);
    if (!row || row->Index < 0)
        return false;
    found = IndexOfRow(row->Index);
    return found.isValid();
}

void HNodeDevXCDataSource::ExpandNode(HNodeT* node, bool expand, bool descend)
{
    if (!node || !TreeList)
        return;
    QModelIndex index;
    if (FindTreeListNode(node, index)) {
        // The node's rows are contiguous in pre-order: the subtree ends at
        // the first row whose parent comes before the node's own row.
        const int32_t first = static_cast<int32_t>(index.internalId());
        const int32_t count = static_cast<int32_t>(Source.Rows.size());
        for (int32_t r = first; r < count; ++r) {
            if (r > first && Source.Rows[static_cast<std::size_t>(r)]->ParentIndex < first)
                break;
            if (ChildCount(r) == 0)
                continue;
            if (expand)
                TreeList->expand(IndexOfRow(r));
            else
                TreeList->collapse(IndexOfRow(r));
        }
        return;
    }
    if (descend)
        for (HNodeT* child = node->firstChild; child; child = child->nextSibling)
            ExpandNode(child, expand, false);
}

void HNodeDevXCDataSource::BestFit()
{
    if (!TreeList || !Bound)
        return;
    QHeaderView* header = TreeList->header();
    const int count = std::min<int>(header->count(), static_cast<int>(Source.Columns.size()));
    for (int i = 0; i < count; ++i) {
        const std::size_t c = static_cast<std::size_t>(i);
        const std::string& name = Source.Columns[c]->ColumnName;
        if (header->isSectionHidden(i) || name == kAddColumn)
            continue;
        TreeList->resizeColumnToContents(i);
        FittedWidths[name] = std::max(MinWidthOf(c), header->sectionSize(i));
    }
    FillWidth();
}

void HNodeDevXCDataSource::FillWidth()
{
    if (!TreeList || !Bound || FittedWidths.empty())
        return;
    QHeaderView* header = TreeList->header();
    const int count = std::min<int>(header->count(), static_cast<int>(Source.Columns.size()));
    std::vector<int> widths(static_cast<std::size_t>(count), 0);
    int total = 0;
    int stretchable = 0;
    for (int i = 0; i < count; ++i) {
        if (header->isSectionHidden(i))
            continue;
        const std::size_t c = static_cast<std::size_t>(i);
        const std::string& name = Source.Columns[c]->ColumnName;
        int width = kAddColumnMinWidth;
        if (name != kAddColumn) {
            const auto it = FittedWidths.find(name);
            width = it != FittedWidths.end() ? it->second : header->sectionSize(i);
            stretchable += width;
        }
        widths[c] = width;
        total += width;
    }
    // The columns fill the list: what is left over goes to the text columns
    // in proportion to their fitted widths.
    const int extra = TreeList->viewport()->width() - total;
    if (extra > 0 && stretchable > 0) {
        int given = 0;
        int lastText = -1;
        for (int i = 0; i < count; ++i) {
            const std::size_t c = static_cast<std::size_t>(i);
            if (header->isSectionHidden(i) || Source.Columns[c]->ColumnName == kAddColumn)
                continue;
            const int share = static_cast<int>(static_cast<long long>(extra) * widths[c] / stretchable);
            widths[c] += share;
            given += share;
            lastText = i;
        }
        if (lastText >= 0)
            widths[static_cast<std::size_t>(lastText)] += extra - given;
    } else if (extra < 0) {
        // Too wide: text columns give up width in proportion to what they
        // have above their smallest width; long texts end in an ellipsis.
        int shrinkable = 0;
        for (int i = 0; i < count; ++i) {
            const std::size_t c = static_cast<std::size_t>(i);
            if (!header->isSectionHidden(i) && Source.Columns[c]->ColumnName != kAddColumn)
                shrinkable += std::max(0, widths[c] - MinWidthOf(c));
        }
        const int deficit = std::min(-extra, shrinkable);
        int taken = 0;
        for (int i = 0; i < count && shrinkable > 0; ++i) {
            const std::size_t c = static_cast<std::size_t>(i);
            if (header->isSectionHidden(i) || Source.Columns[c]->ColumnName == kAddColumn)
                continue;
            const int room = std::max(0, widths[c] - MinWidthOf(c));
            const int cut = static_cast<int>(static_cast<long long>(deficit) * room / shrinkable);
            widths[c] -= cut;
            taken += cut;
        }
        // What the rounding left goes from the widest text column.
        int widest = -1;
        for (int i = 0; i < count; ++i) {
            const std::size_t c = static_cast<std::size_t>(i);
            if (!header->isSectionHidden(i) && Source.Columns[c]->ColumnName != kAddColumn &&
                (widest < 0 || widths[c] > widths[static_cast<std::size_t>(widest)]))
                widest = i;
        }
        if (widest >= 0) {
            const std::size_t c = static_cast<std::size_t>(widest);
            widths[c] = std::max(MinWidthOf(c), widths[c] - (deficit - taken));
        }
    }
    for (int i = 0; i < count; ++i)
        if (!header->isSectionHidden(i))
            header->resizeSection(i, widths[static_cast<std::size_t>(i)]);
    SaveColumnWidths();
}

int HNodeDevXCDataSource::MinWidthOf(std::size_t column) const
{
    return column < MinWidths.size() ? MinWidths[column] : 45;
}

void HNodeDevXCDataSource::BestFitIfPending()
{
    if (!BestFitPending)
        return;
    BestFitPending = false;
    BestFit();
}

void HNodeDevXCDataSource::FocusNode(HNodeT* node)
{
    QModelIndex index;
    if (!TreeList || !FindTreeListNode(node, index))
        return;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        TreeList->expand(p);
    TreeList->scrollTo(index);
    if (QItemSelectionModel* selection = TreeList->selectionModel())
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

HNodeT* HNodeDevXCDataSource::GetFocusedNode() const
{
    if (!TreeList || !Bound || TreeList->model() != ItemModel)
        return nullptr;
    return Source.NodeAtRow(RowOfIndex(TreeList->currentIndex()));
}

void HNodeDevXCDataSource::ForgetTreeList()
{
    TreeList = nullptr;
}

int HNodeDevXCDataSource::GetRecordCount() const
{
    return static_cast<int>(Source.Rows.size());
}

QVariant HNodeDevXCDataSource::GetValue(int recordHandle, int columnIndex) const
{
    const HNodeCellValueT value = Source.GetCellValue(recordHandle, columnIndex);
    switch (value.Kind) {
    case HNodeCellValueT::Text:
        return ToQString(value.TextValue);
    case HNodeCellValueT::DateTime:
        return DayCountToQDateTime(value.DateTimeValue);
    default:
        return QVariant();
    }
}

void HNodeDevXCDataSource::SetValue(int recordHandle, int columnIndex, const QVariant& value)
{
    Source.SetCellText(recordHandle, columnIndex, FromQString(value.toString()));
}

QVariant HNodeDevXCDataSource::GetKeyValue(int recordHandle) const
{
    if (!Source.HasCellData() || !Source.NodeAtRow(recordHandle))
        return QVariant(-1);
    return QVariant(Source.Rows[static_cast<std::size_t>(recordHandle)]->Index);
}

QVariant HNodeDevXCDataSource::GetParentKeyValue(int recordHandle) const
{
    if (!Source.HasCellData() || !Source.NodeAtRow(recordHandle))
        return QVariant(-1);
    const int32_t parent = Source.Rows[static_cast<std::size_t>(recordHandle)]->ParentIndex;
    if (parent == -1)
        return QVariant();
    return QVariant(parent);
}

QModelIndex HNodeDevXCDataSource::IndexOfRow(int32_t rowIndex) const
{
    if (!Bound || rowIndex < 0 || static_cast<std::size_t>(rowIndex) >= PositionInParent.size() ||
        PositionInParent.size() != Source.Rows.size())
        return QModelIndex();
    return ItemModel->MakeIndex(rowIndex);
}

int32_t HNodeDevXCDataSource::RowOfIndex(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != ItemModel || !Bound)
        return -1;
    const quintptr row = index.internalId();
    return row < Source.Rows.size() ? static_cast<int32_t>(row) : -1;
}

// ---------------------------------------------------------------------------
// Adding diary entries

HNodeT* HNodeDevXCDataSource::AddEntryForItem(int32_t rowIndex, HNodeT* byDate)
{
    HNodeT* item = Source.NodeAtRow(rowIndex);
    if (!item || !byDate || !QuantityForm)
        return nullptr;
    QuantityForm->Setup(TQuantityForm::PrepareFromItem(item));
    if (Prompts().ExecDialog(QuantityForm) != QDialog::Accepted)
        return nullptr;
    // A hidden quantity field still holds the item's default units.
    const QuantityResults results = QuantityForm->GetResults();
    const int points = ItemEntryPointsFor(item, results.units);
    const int64_t balance = DataForm ? DataForm->LastTotalPoints : 0;
    const bool credit = DataForm && DataForm->AllowRewardsOnCreditOption();
    const std::string refusal = RewardCheckMessage(balance, points, IsRewardItem(item), credit);
    if (!refusal.empty()) {
        ShowTextMessage(refusal);
        return nullptr;
    }
    return MakeItemEntryNode(item, byDate, results.units, results.comments, NowDateTime());
}

HNodeT* HNodeDevXCDataSource::AddQuickCustomEntry(HNodeT* byDate)
{
    if (!byDate || !QuantityForm)
        return nullptr;
    // The label field is left alone: it offers the previous quick add's label.
    QuantityForm->Setup(kQuickAddCaption, kQuickAddQuestion, std::string(), std::string(), 1, kQuickAddHighestUnits,
                        true);
    if (Prompts().ExecDialog(QuantityForm) != QDialog::Accepted)
        return nullptr;
    const QuantityResults results = QuantityForm->GetResults();
    return AddLogEntryNode(byDate, nodekind::kCustomEntry, "Custom Entry", results.units, results.comments, results.label);
}

HNodeT* HNodeDevXCDataSource::AddLogEntryNode(HNodeT* byDate, const std::string& kind, const std::string& defaultLabel,
                                              int points, const std::string& comments, const std::string& label)
{
    return MakeLogEntryNode(byDate, kind, defaultLabel, points, comments, label, NowDateTime());
}
