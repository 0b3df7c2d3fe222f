#include "ItemDefinitionFormUnit.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "DataFormUnit.h"
#include "Hnodes_devexpress_bridge.h"
#include "NodeKeys.h"
#include "Nxutils_win.h"
#include "Nxutils_winvsbcb.h"
#include "QtText.h"
#include "QuantityEntryFormUnit.h"
#include "UserPrompts.h"
#include "WindowSizes.h"

TItemDefinitionForm* ItemDefinitionForm = nullptr;

namespace {

const char* const kInitialCaption = "Edit Item Definition File";
const char* const kEditorCaption = "Item Definition File Editor";
const char* const kEditingCaption = "Editing Item Definition File: ";
const char* const kInitialInstructions = "Load an Item Definition file and then select an item to edit";
const char* const kNoFileInstructions =
    "Load an Item Definition file to edit from the top menu.\r\n\r\n"
    "Any new Item Definition files you save will be automatically loaded and displayed after this dialog is closed.";
const char* const kSelectNodeInstructions = "Select a node to edit.";
// The instruction label spans the window beneath the list: the blanks move
// its centred text clear of the list.
constexpr int kSelectNodeIndent = 41;

const char* const kSaveChangesQuestion = "The current file has been changed.  Save your changes?";
const char* const kSaveChangesTitle = "Confirmation Request..";
const char* const kSaveAsTitle =
    "Select the new name to save this Item Definition File as (any existing contents will be erased)..";
const char* const kSaveAsFilter = "item definition xml files (*.itemxml)|*.itemxml|all files (*.*)|*.*";
const char* const kOpenTitle = "Open Item Definition XML File";
const char* const kOpenFilter = "itemxml files (*.itemxml)|*.itemxml|all files (*.*)|*.*";
const char* const kItemFileExtension = ".itemxml";
const char* const kSelectNodeFirst = "Select a node first!";
const char* const kCannotClone = "Sorry, you can't clone this node.";

// The kind of every item the editor makes.
const char* const kNewItemKind = "Activity";

// The window's client area as drawn, the least it opens at, and the list's
// least width.
constexpr int kClientWidth = 632;
constexpr int kClientHeight = 499;
constexpr int kTreePanelWidth = 189;

template <typename T>
T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// Text shown in a label: its CR LF line breaks as the label breaks lines.
QString LabelText(const std::string& text)
{
    QString shown = ToQString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// A memo's text with CR LF line breaks and no break at the end. The raw text
// keeps every character as typed (a no-break space stays one).
std::string MemoText(const QPlainTextEdit* memo)
{
    QString text = memo->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
    text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    return FromQString(text);
}

std::string FieldText(const QLineEdit* edit)
{
    return FromQString(edit->text());
}

// Fields are refilled after every stored keystroke: one whose text is the
// same is left alone, so its cursor, selection and undo history stay.
void SetFieldText(QLineEdit* edit, const std::string& text)
{
    const QString shown = ToQString(text);
    if (edit->text() != shown)
        edit->setText(shown);
}

void SetMemoText(QPlainTextEdit* memo, const std::string& text)
{
    if (MemoText(memo) != text)
        memo->setPlainText(ToQString(text));
}

void BindButton(QPushButton* button, QAction* action)
{
    // No button is a default one: Return in a field never closes the window.
    button->setAutoDefault(false);
    button->setDefault(false);
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, [action] { action->trigger(); });
    QObject::connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
}

std::string UserItemDefsFolder()
{
    return DataForm ? DataForm->UserItemDefsFolder : std::string();
}

// The root's child of the kind ("Activities", "Rewards"), appended last
// when the file has none yet.
HNodeT* TopNodeOfKind(HNodeTreeT& tree, const std::string& kind)
{
    if (HNodeT* node = tree.root->FindChildByKeyValue(nodekey::kTypeStr, kind, false))
        return node;
    auto made = std::make_unique<HNodeT>(&tree);
    made->properties.SetString(nodekey::kTypeStr, kind);
    // A fresh node is always taken as a child; the root owns it from then on.
    if (!tree.root->AppendChild(made.get()))
        return tree.root;
    return made.release();
}

// "&1 /path": the first nine get their digit as the shortcut.
QString RecentCaption(int position, const std::string& path)
{
    QString shown = ToQString(path);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return (position < 10 ? QStringLiteral("&%1 ").arg(position) : QStringLiteral("%1 ").arg(position)) + shown;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TItemDefinitionForm::TItemDefinitionForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ItemDefinitionForm"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromLatin1(kInitialCaption));
    BuildActions();
    BuildComponents();
    BuildMenus();
    SetOpeningSize();

    DataSource = CreateTreeDataSource();
    // The root itself is never a row.
    DataSource->Attach(Tree.root, cxvtlFile, std::string(), std::string(), false);
    connect(cxvtlFile->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { cxvtlFileFocusedNodeChanged(cxvtlFile, current); });
    ShowEditState(false);
}

TItemDefinitionForm::~TItemDefinitionForm()
{
    ReleaseTree();
}

void TItemDefinitionForm::ReleaseTree()
{
    if (!DataSource)
        return;
    DataSource->BeginRefresh();
    DataSource->ReleaseStartNode();
    Tree.Clear();
    DataSource.reset();
}

std::unique_ptr<HNodeDevXCDataSource> TItemDefinitionForm::CreateTreeDataSource()
{
    auto source = std::make_unique<HNodeDevXCDataSource>();
    ConfigureEditorListColumns(source->Source);
    return source;
}

void TItemDefinitionForm::BuildActions()
{
    ActionListItems = Named(new QObject(this), "ActionListItems");
    auto make = [this](const char* name, const char* caption) {
        return Named(new QAction(QString::fromLatin1(caption), ActionListItems), name);
    };
    ActionNewFile = make("ActionNewFile", "Create New Item Definition File..");
    ActionOpenFile = make("ActionOpenFile", "&Open Item Definition File..");
    ActionSave = make("ActionSave", "&Save This Item Definition File");
    ActionSaveAs = make("ActionSaveAs", "Save This Item Definition File &As..");
    ActionAbandonChanges = make("ActionAbandonChanges", "Abandon Pending Changes For this File");
    ActionCloseEditor = make("ActionCloseEditor", "Close the Item Definition Editor");
    ActionAddNewItem = make("ActionAddNewItem", "&Add New Item");
    ActionAddNewItemDupe = make("ActionAddNewItemDupe", "&Make a Clone of Current Item");
    ActionDeleteItem = make("ActionDeleteItem", "&Delete this Item");
    ActionTestItem = make("ActionTestItem", "&Test This Item");
    ActionChangePathNow = make("ActionChangePathNow", "Refresh Changes");
    ActionHelp = make("ActionHelp", "&Help Contents");

    const std::pair<QAction*, void (TItemDefinitionForm::*)(QObject*)> handlers[] = {
        {ActionNewFile, &TItemDefinitionForm::ActionNewFileExecute},
        {ActionOpenFile, &TItemDefinitionForm::ActionOpenFileExecute},
        {ActionSave, &TItemDefinitionForm::ActionSaveExecute},
        {ActionSaveAs, &TItemDefinitionForm::ActionSaveAsExecute},
        {ActionAbandonChanges, &TItemDefinitionForm::ActionAbandonChangesExecute},
        {ActionCloseEditor, &TItemDefinitionForm::ActionCloseEditorExecute},
        {ActionAddNewItem, &TItemDefinitionForm::ActionAddNewItemExecute},
        {ActionAddNewItemDupe, &TItemDefinitionForm::ActionAddNewItemDupeExecute},
        {ActionDeleteItem, &TItemDefinitionForm::ActionDeleteItemExecute},
        {ActionTestItem, &TItemDefinitionForm::ActionTestItemExecute},
        {ActionChangePathNow, &TItemDefinitionForm::ActionChangePathNowExecute},
        {ActionHelp, &TItemDefinitionForm::ActionHelpExecute},
    };
    for (const auto& [action, handler] : handlers)
        connect(action, &QAction::triggered, this, [this, action = action, handler = handler] { (this->*handler)(action); });
}

void TItemDefinitionForm::BuildComponents()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    MainMenu = Named(new QMenuBar(this), "MainMenu");
    layout->setMenuBar(MainMenu);

    // The list on the left, the fields on the right; a larger window gives
    // its room to both. A hidden panel keeps its place: the window keeps its
    // size whether an item is being edited or not, and the instructions show
    // where the hidden panels are.
    PanelClient = Named(new QWidget(this), "PanelClient");
    PanelClient->installEventFilter(this);
    LabelInstructions = Named(new QLabel(QString::fromLatin1(kInitialInstructions), PanelClient), "LabelInstructions");
    LabelInstructions->setTextFormat(Qt::PlainText);
    LabelInstructions->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    LabelInstructions->setWordWrap(true);

    auto* panels = new QHBoxLayout(PanelClient);
    panels->setContentsMargins(0, 0, 0, 0);
    PanelTreeContainer = Named(new QWidget(PanelClient), "PanelTreeContainer");
    PanelTreeContainer->setAutoFillBackground(true);
    PanelTreeContainer->setMinimumWidth(kTreePanelWidth);
    auto* treeLayout = new QVBoxLayout(PanelTreeContainer);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    cxvtlFile = Named(new QTreeView(PanelTreeContainer), "cxvtlFile");
    treeLayout->addWidget(cxvtlFile);
    PanelEditing = BuildEditingPanel();
    ScrollBoxEditing = Named(new TWholeScrollArea(PanelEditing, PanelClient), "ScrollBoxEditing");
    for (QWidget* panel : {PanelTreeContainer, PanelEditing, static_cast<QWidget*>(ScrollBoxEditing)}) {
        QSizePolicy policy = panel->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        policy.setHorizontalPolicy(QSizePolicy::Expanding);
        panel->setSizePolicy(policy);
    }
    panels->addWidget(PanelTreeContainer, 1);
    panels->addWidget(ScrollBoxEditing, 2);
    layout->addWidget(PanelClient, 1);

    PanelButtons = Named(new QWidget(this), "PanelButtons");
    auto* buttons = new QHBoxLayout(PanelButtons);
    ButtonAddNewItem = Named(new QPushButton(ActionAddNewItem->text(), PanelButtons), "ButtonAddNewItem");
    ButtonTestItem = Named(new QPushButton(ActionTestItem->text(), PanelButtons), "ButtonTestItem");
    ButtonRefresh = Named(new QPushButton(ActionChangePathNow->text(), PanelButtons), "ButtonRefresh");
    ButtonOk = Named(new QPushButton(QStringLiteral("&Done"), PanelButtons), "ButtonOk");
    BindButton(ButtonAddNewItem, ActionAddNewItem);
    BindButton(ButtonTestItem, ActionTestItem);
    BindButton(ButtonRefresh, ActionChangePathNow);
    ButtonOk->setAutoDefault(false);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ButtonAddNewItem);
    buttons->addWidget(ButtonTestItem);
    buttons->addStretch(1);
    buttons->addWidget(ButtonRefresh);
    buttons->addWidget(ButtonOk);
    layout->addWidget(PanelButtons);
}

void TItemDefinitionForm::SetOpeningSize()
{
    // The client area below the menu bar as drawn, or what the fields need
    // with the desktop's fonts where that is more; on a screen too small for
    // either, as large as the screen has room for, with the fields scrolling.
    const QSize drawn(kClientWidth, kClientHeight + MainMenu->sizeHint().height());
    resize(drawn);
    KeepLeastSize(*this, drawn);
}

QWidget* TItemDefinitionForm::BuildEditingPanel()
{
    auto* panel = Named(new QWidget(PanelClient), "PanelEditing");
    panel->setAutoFillBackground(true);
    auto* grid = new QGridLayout(panel);
    grid->setVerticalSpacing(2);

    // A caption above its field, as a labelled edit has it.
    auto labelled = [panel](QWidget* field, const char* name, const char* caption, QWidget* beside = nullptr) {
        auto* box = new QWidget(panel);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(1);
        auto* label = Named(new QLabel(QString::fromLatin1(caption), box), name);
        label->setBuddy(field);
        if (beside) {
            auto* row = new QHBoxLayout();
            row->setSpacing(6);
            row->addWidget(label);
            row->addWidget(beside);
            row->addStretch(1);
            column->addLayout(row);
        } else {
            column->addWidget(label);
        }
        field->setParent(box);
        column->addWidget(field);
        // A one-line field stays under its caption in a higher row.
        if (!qobject_cast<QAbstractScrollArea*>(field))
            column->addStretch(1);
        return box;
    };
    auto edit = [](const char* name) { return Named(new QLineEdit(), name); };
    auto memo = [](const char* name) {
        auto* m = Named(new QPlainTextEdit(), name);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m->setTabChangesFocus(true);
        return m;
    };

    EditName = edit("EditName");
    EditLabel = edit("EditLabel");
    MemoMainQuestionText = memo("MemoMainQuestionText");
    EditCategoryPath = edit("EditCategoryPath");
    EditPointsPerUnit = edit("EditPointsPerUnit");
    EditCostSummary = edit("EditCostSummary");
    MemoDescription = memo("MemoDescription");
    EditAmountQuestion = edit("EditAmountQuestion");
    EditMaxUnits = edit("EditMaxUnits");
    EditUnitString = edit("EditUnitString");
    EditDefaultUnits = edit("EditDefaultUnits");

    RadioGroupItemType = Named(new QGroupBox(QStringLiteral(" Type "), panel), "RadioGroupItemType");
    auto* radios = new QVBoxLayout(RadioGroupItemType);
    radios->setSpacing(0);
    RadioButtonActivity =
        Named(new QRadioButton(QStringLiteral("Activity / Point Earner"), RadioGroupItemType), "RadioButtonActivity");
    RadioButtonReward = Named(new QRadioButton(QStringLiteral("Reward / Something to Purchase"), RadioGroupItemType),
                              "RadioButtonReward");
    radios->addWidget(RadioButtonActivity);
    radios->addWidget(RadioButtonReward);
    RadioGroupItemTypeButtons = Named(new QButtonGroup(RadioGroupItemType), "RadioGroupItemTypeButtons");
    RadioGroupItemTypeButtons->addButton(RadioButtonActivity, 0);
    RadioGroupItemTypeButtons->addButton(RadioButtonReward, 1);
    RadioButtonActivity->setChecked(true);

    auto* refreshNote = Named(new QLabel(QStringLiteral("(refresh below)")), "LabelRefreshBelow");
    QFont italic = refreshNote->font();
    italic.setItalic(true);
    refreshNote->setFont(italic);

    grid->addWidget(labelled(EditName, "LabelName", "Name:"), 0, 0);
    grid->addWidget(labelled(EditLabel, "LabelLabel", "Displayed Label:"), 0, 1);
    grid->addWidget(labelled(MemoMainQuestionText, "LabelMainQuestionText",
                             "Main Text for Question When User Adds this Item:"),
                    1, 0, 1, 2);
    grid->addWidget(RadioGroupItemType, 2, 0);
    grid->addWidget(
        labelled(EditCategoryPath, "LabelCategoryPath", "Category Path (separate with dots):", refreshNote), 2, 1);
    grid->addWidget(labelled(EditPointsPerUnit, "LabelPointsPerUnit", "Points (per unit):"), 3, 0);
    grid->addWidget(
        labelled(EditCostSummary, "LabelCostSummary", "Cost or Reward Amount Summary Explanation:"), 3, 1);
    grid->addWidget(labelled(MemoDescription, "LabelDescription", "Description (shown in tree grid):"), 4, 0, 1, 2);

    PanelItemTypeDetails =
        Named(new QGroupBox(QStringLiteral("Optional info if user should choose units:"), panel), "PanelItemTypeDetails");
    auto* details = new QGridLayout(PanelItemTypeDetails);
    details->setVerticalSpacing(2);
    details->addWidget(labelled(EditAmountQuestion, "LabelAmountQuestion", "Brief Amount Question:"), 0, 0, 1, 2);
    details->addWidget(labelled(EditMaxUnits, "LabelMaxUnits", "Maximum # Units:"), 1, 0);
    details->addWidget(labelled(EditUnitString, "LabelUnitString", "Unit String:"), 1, 1);
    details->addWidget(labelled(EditDefaultUnits, "LabelDefaultUnits", "Default # Units:"), 2, 0);
    grid->addWidget(PanelItemTypeDetails, 5, 0, 1, 2);
    // Room to spare goes to the two texts, and to both columns alike.
    grid->setRowStretch(1, 1);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    for (QLineEdit* field : {EditName, EditLabel, EditCategoryPath, EditPointsPerUnit, EditCostSummary,
                             EditAmountQuestion, EditMaxUnits, EditUnitString, EditDefaultUnits})
        connect(field, &QLineEdit::textChanged, this, [this, field] { OnEditChangeSave(field); });
    for (QPlainTextEdit* field : {MemoMainQuestionText, MemoDescription})
        connect(field, &QPlainTextEdit::textChanged, this, [this, field] { OnEditChangeSave(field); });
    connect(RadioGroupItemTypeButtons, &QButtonGroup::idClicked, this,
            [this] { OnEditChangeSave(RadioGroupItemType); });
    return panel;
}

void TItemDefinitionForm::BuildMenus()
{
    MenuFile = Named(MainMenu->addMenu(QStringLiteral("&File")), "MenuFile");
    MenuFile->addAction(ActionNewFile);
    MenuFile->addAction(ActionOpenFile);
    MenuFile->addSeparator();
    MRUMenu = Named(MenuFile->addMenu(QStringLiteral("&Recent Item Definition Files")), "MRUMenu");
    MenuFile->addSeparator();
    MenuFile->addAction(ActionSave);
    MenuFile->addAction(ActionSaveAs);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionAbandonChanges);
    MenuFile->addSeparator();
    MenuFile->addAction(ActionCloseEditor);

    EditItemMenu = Named(MainMenu->addMenu(QStringLiteral("&Edit")), "EditItemMenu");
    EditItemMenu->setEnabled(false);  // until a file is open
    PopupMenuTree = Named(new QMenu(cxvtlFile), "PopupMenuTree");
    for (QMenu* menu : {EditItemMenu, PopupMenuTree}) {
        menu->addAction(ActionAddNewItem);
        menu->addSeparator();
        menu->addAction(ActionAddNewItemDupe);
        menu->addSeparator();
        menu->addAction(ActionDeleteItem);
    }
    cxvtlFile->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cxvtlFile, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenuTree->popup(cxvtlFile->viewport()->mapToGlobal(pos)); });

    MenuHelp = Named(MainMenu->addMenu(QStringLiteral("&Help")), "MenuHelp");
    MenuHelp->addAction(ActionHelp);
    RebuildRecentMenu();
}

bool TItemDefinitionForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PanelClient && event->type() == QEvent::Resize)
        PlaceInstructions();
    return QDialog::eventFilter(watched, event);
}

void TItemDefinitionForm::PlaceInstructions()
{
    // A third of the way down the room the hidden panels leave: the whole
    // width without a file, beside the list otherwise.
    QRect room = PanelClient->rect();
    if (PanelTreeContainer->isVisibleTo(this)) {
        const QRect tree = PanelTreeContainer->geometry();
        room.setLeft(tree.right() + 1);
    }
    const int width = room.width();
    int height = LabelInstructions->heightForWidth(width);
    if (height <= 0)
        height = LabelInstructions->sizeHint().height();
    height = std::min(height, room.height());
    const int top = std::min(room.top() + room.height() / 3, room.bottom() + 1 - height);
    LabelInstructions->setGeometry(room.left(), top, width, height);
}

// ---------------------------------------------------------------------------
// Showing the editor and its state

void TItemDefinitionForm::ShowEditor()
{
    UpdateCaption();
    if (CurrentFile.empty() && DataForm) {
        const std::string last = DataForm->GetLastEditedItemFile();
        if (!last.empty() && IsRegularFile(last))
            LoadFile(last);
    }
    RebuildRecentMenu();
    Prompts().ExecDialog(this);
}

void TItemDefinitionForm::UpdateCaption()
{
    const bool named = !CurrentFile.empty() && CurrentFile != kItemDefsTempFileName;
    if (named) {
        const std::size_t slash = CurrentFile.rfind('/');
        setWindowTitle(ToQString(kEditingCaption + CurrentFile.substr(slash == std::string::npos ? 0 : slash + 1)));
    } else {
        setWindowTitle(QString::fromLatin1(kEditorCaption));
    }
    EditItemMenu->setEnabled(!CurrentFile.empty());
}

void TItemDefinitionForm::ShowEditState(bool editing)
{
    PendingEditing = editing;
    if (EditStateHeld == 0)
        ApplyEditState(editing);
}

void TItemDefinitionForm::ApplyEditState(bool editing)
{
    const bool noFile = CurrentFile.empty();
    LabelInstructions->setText(noFile ? LabelText(kNoFileInstructions)
                                      : QString(kSelectNodeIndent, QLatin1Char(' ')) +
                                            QString::fromLatin1(kSelectNodeInstructions));
    LabelInstructions->setVisible(!editing);
    PanelTreeContainer->setVisible(!noFile);
    ButtonAddNewItem->setVisible(!noFile);
    ScrollBoxEditing->setVisible(!noFile && editing);
    PanelEditing->setVisible(!noFile && editing);
    ButtonTestItem->setVisible(!noFile && editing);
    PlaceInstructions();
}

void TItemDefinitionForm::RefreshTree()
{
    DataSource->RebuildRows(false);
    DataSource->ApplyTreeListOptions();
    // The selected row is shown highlighted as a whole (the bridge selects
    // rows); the one column fills the narrow list.
    cxvtlFile->header()->setStretchLastSection(true);
    ShowEditState(false);
    DataSource->ExpandAll();
}

HNodeT* TItemDefinitionForm::GetFocusedItem() const
{
    return DataSource ? DataSource->GetFocusedNode() : nullptr;
}

void TItemDefinitionForm::cxvtlFileFocusedNodeChanged(QObject*, const QModelIndex& focused)
{
    if (!focused.isValid())
        return;
    HNodeT* node = DataSource->Source.FindNodeInStart(DataSource->Source.NodeAtRow(DataSource->RowOfIndex(focused)));
    if (!node || !node->properties.Has(nodekey::kLabel)) {
        ShowEditState(false);
        return;
    }
    LoadEditFields(node);
    ShowEditState(true);
}

// ---------------------------------------------------------------------------
// The fields of an item

int TItemDefinitionForm::ItemTypeIndex() const
{
    return RadioGroupItemTypeButtons->checkedId();
}

void TItemDefinitionForm::SetItemTypeIndex(int index)
{
    if (QAbstractButton* button = RadioGroupItemTypeButtons->button(index))
        button->setChecked(true);
}

void TItemDefinitionForm::LoadEditFields(HNodeT* item)
{
    if (!item)
        return;
    LoadingFields = true;
    VarValmapT& p = item->properties;
    auto text = [&p](const char* key) { return p.GetString(key, std::string()); };
    SetFieldText(EditCategoryPath, text(nodekey::kCategoryPath));
    SetFieldText(EditLabel, text(nodekey::kLabel));
    SetFieldText(EditName, text(nodekey::kName));
    SetMemoText(MemoDescription, text(nodekey::kDescription));
    SetMemoText(MemoMainQuestionText, text(nodekey::kConfirmationText));

    // Right after a store the item holds what the fields show, and the type
    // stays the one chosen: an activity whose summary was just emptied
    // would otherwise turn into a reward under the user's hands.
    if (!RefillAfterStore)
        SetItemTypeIndex(text(nodekey::kReward).empty() ? 1 : 0);
    SetFieldText(EditCostSummary, text(ItemTypeIndex() == 0 ? nodekey::kReward : nodekey::kCost));

    const std::pair<QLineEdit*, const char*> unitFields[] = {{EditAmountQuestion, nodekey::kUnitsQuestion},
                                                              {EditDefaultUnits, nodekey::kDefaultUnits},
                                                              {EditMaxUnits, nodekey::kMaxUnitsPerEntry},
                                                              {EditPointsPerUnit, nodekey::kPointsPerUnit},
                                                              {EditUnitString, nodekey::kUnitString}};
    for (const auto& [field, key] : unitFields)
        SetFieldText(field, text(key));
    // Every selected item carries these five keys from now on, empty where
    // they were missing; the file does not count as changed for it. The
    // item's own text goes back, byte for byte.
    for (const auto& [field, key] : unitFields)
        p.SetString(key, text(key));
    LoadingFields = false;
}

void TItemDefinitionForm::OnEditChangeSave(QObject*)
{
    if (!LoadingFields)
        StoreEditFields();
}

void TItemDefinitionForm::StoreEditFields()
{
    HNodeT* item = GetFocusedItem();
    // Only an item takes the fields: a section or an Activities node that
    // has the focus is never renamed and moved with another item's values.
    if (!item || !item->properties.Has(nodekey::kLabel))
        return;
    VarValmapT& p = item->properties;
    p.SetString(nodekey::kCategoryPath, FieldText(EditCategoryPath));
    p.SetString(nodekey::kLabel, FieldText(EditLabel));
    p.SetString(nodekey::kName, FieldText(EditName));
    p.SetString(nodekey::kDescription, MemoText(MemoDescription));
    p.SetString(nodekey::kConfirmationText, MemoText(MemoMainQuestionText));
    p.SetString(nodekey::kUnitsQuestion, FieldText(EditAmountQuestion));
    p.SetString(nodekey::kDefaultUnits, FieldText(EditDefaultUnits));
    p.SetString(nodekey::kMaxUnitsPerEntry, FieldText(EditMaxUnits));
    p.SetString(nodekey::kPointsPerUnit, FieldText(EditPointsPerUnit));
    p.SetString(nodekey::kUnitString, FieldText(EditUnitString));
    const bool activity = ItemTypeIndex() == 0;
    p.SetString(activity ? nodekey::kReward : nodekey::kCost, FieldText(EditCostSummary));
    p.Remove(activity ? nodekey::kCost : nodekey::kReward);
    MoveItemToSection(item, activity ? nodekind::kActivities : nodekind::kRewards);

    // The panel is hidden by the rebuild and shown again by the new
    // selection; doing both at once keeps the focus and the cursor where
    // the user is typing.
    ++EditStateHeld;
    RefreshTree();
    RefillAfterStore = true;
    DataSource->FocusNode(item);
    RefillAfterStore = false;
    --EditStateHeld;
    ApplyEditState(PendingEditing);
    Modified = true;
}

void TItemDefinitionForm::MoveItemToSection(HNodeT* item, const std::string& kind)
{
    if (!item || item == Tree.root)
        return;
    // Taken out first, so that the item can never be its own target (a
    // section or an Activities node that carries a label).
    item->Unlink();
    HNodeT* section = TopNodeOfKind(Tree, kind);
    const std::string path = item->properties.GetString(nodekey::kCategoryPath, std::string());
    HNodeT* target =
        path.empty() ? section : section->FindOrCreatePath(nodekey::kCategory, path, nodekind::kSection, true);
    (target ? target : section)->PrependChild(item);
}

// ---------------------------------------------------------------------------
// Files

bool TItemDefinitionForm::LoadFile(const std::string& path)
{
    if (!AskSaveChanges())
        return false;
    // Read aside first: a file that cannot be read leaves the editor as it
    // was, so the next save never writes an empty tree over the user's items.
    HNodeT loaded(&Tree);
    if (!loaded.LoadFromXmlFile(path)) {
        ShowTextMessage(Tree.GetErrorText(true));
        return false;
    }
    DataSource->ReleaseRows();
    Tree.Clear();
    loaded.MoveChildrenTo(Tree.root);
    CurrentFile = path;
    Modified = false;
    UpdateCaption();
    RefreshTree();
    AddToRecentFiles(path);
    return true;
}

bool TItemDefinitionForm::SaveFile(const std::string& path)
{
    if (path.empty() || path == kItemDefsTempFileName)
        return SaveFileAs();
    std::string why;
    if (!WriteTree(path, why)) {
        ShowTextMessage(why);
        return false;
    }
    Modified = false;
    CurrentFile = path;
    UpdateCaption();
    AddToRecentFiles(path);
    return true;
}

bool TItemDefinitionForm::WriteTree(const std::string& path, std::string& why)
{
    Tree.GetErrorText(true);
    if (Tree.SaveToXmlFile(Tree.root, path, false, true))
        return true;
    why = Tree.GetErrorText(true);
    if (why.empty())
        why = "The Item Definition file could not be written: " + path;
    return false;
}

bool TItemDefinitionForm::SaveFileAs()
{
    UserPromptsT::FileRequest request;
    request.title = kSaveAsTitle;
    request.filter = kSaveAsFilter;
    request.defaultExt = kItemFileExtension;
    request.overwritePrompt = true;
    if (CurrentFile.empty() || CurrentFile == kItemDefsTempFileName) {
        request.initialDir = UserItemDefsFolder();
    } else {
        request.initialDir = ParentFolder(CurrentFile);
        request.fileName = CurrentFile;
    }
    std::string chosen;
    if (!Prompts().PromptSaveFile(request, chosen))
        return false;
    return SaveFile(chosen);
}

bool TItemDefinitionForm::AskSaveChanges()
{
    if (!Modified)
        return true;
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kSaveChangesTitle), QString::fromLatin1(kSaveChangesQuestion),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("SaveChangesQuestion"));
    box.setEscapeButton(QMessageBox::Cancel);
    Prompts().ExecDialog(&box);
    // A box closed without an answer is a cancel.
    QAbstractButton* clicked = box.clickedButton();
    switch (clicked ? box.standardButton(clicked) : QMessageBox::Cancel) {
    case QMessageBox::No:
        return true;
    case QMessageBox::Yes:
        return SaveFile(CurrentFile);
    default:
        return false;
    }
}

void TItemDefinitionForm::AddToRecentFiles(const std::string& path)
{
    MRUFiles.Add(path);
    RebuildRecentMenu();
    if (DataForm)
        DataForm->SetLastEditedItemFile(path);
}

void TItemDefinitionForm::RebuildRecentMenu()
{
    // A click on an entry rebuilds this menu while the entry's own signal
    // runs, so the old entries go later.
    for (QAction* old : MRUMenu->actions()) {
        MRUMenu->removeAction(old);
        old->deleteLater();
    }
    const std::vector<std::string>& items = MRUFiles.Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string path = items[i];
        auto* entry = new QAction(RecentCaption(static_cast<int>(i) + 1, path), MRUMenu);
        entry->setObjectName(QStringLiteral("MRUFilesItem%1").arg(i));
        connect(entry, &QAction::triggered, this, [this, path] { MRUFilesMRUItemClick(MRUMenu, path); });
        MRUMenu->addAction(entry);
    }
    MRUMenu->setEnabled(!items.empty());
}

void TItemDefinitionForm::MRUFilesMRUItemClick(QObject*, const std::string& path)
{
    // The chosen entry goes to the top whether or not its file loads.
    MRUFiles.Add(path);
    RebuildRecentMenu();
    LoadFile(path);
}

void TItemDefinitionForm::ActionOpenFileExecute(QObject*)
{
    UserPromptsT::FileRequest request;
    request.title = kOpenTitle;
    request.filter = kOpenFilter;
    request.initialDir = UserItemDefsFolder();
    std::string chosen;
    if (Prompts().PromptOpenFile(request, chosen))
        LoadFile(chosen);
}

void TItemDefinitionForm::ActionSaveExecute(QObject*)
{
    SaveFile(CurrentFile);
}

void TItemDefinitionForm::ActionSaveAsExecute(QObject*)
{
    SaveFileAs();
}

void TItemDefinitionForm::ActionNewFileExecute(QObject*)
{
    if (!AskSaveChanges())
        return;
    DataSource->BeginRefresh();
    Tree.Clear();
    RefreshTree();
    CurrentFile = kItemDefsTempFileName;
    DataSource->EndRefresh();
    Modified = false;
    ShowEditState(false);
    UpdateCaption();
}

void TItemDefinitionForm::ActionAbandonChangesExecute(QObject* sender)
{
    const bool wasModified = Modified;
    Modified = false;
    if (!CurrentFile.empty() && CurrentFile != kItemDefsTempFileName) {
        // A file that can no longer be read leaves the changes as they were,
        // still to be saved or dropped.
        if (!LoadFile(CurrentFile))
            Modified = wasModified;
    } else {
        ActionNewFileExecute(sender);
    }
}

// ---------------------------------------------------------------------------
// Closing

void TItemDefinitionForm::ActionCloseEditorExecute(QObject*)
{
    reject();
}

bool TItemDefinitionForm::FormClose()
{
    if (!AskSaveChanges())
        return false;
    // Still modified after going on: the user answered No.
    if (Modified)
        ActionAbandonChangesExecute(this);
    return true;
}

void TItemDefinitionForm::done(int result)
{
    // The program's exit closes the editor without a question: its changes
    // not yet saved went to a recovery file before.
    if (!PromptsEnded() && !FormClose())
        return;
    QDialog::done(result);
}

void TItemDefinitionForm::ActionHelpExecute(QObject*)
{
    if (DataForm)
        DataForm->ActionHelpExecute(this);
}

// ---------------------------------------------------------------------------
// Items

void TItemDefinitionForm::ActionAddNewItemExecute(QObject*)
{
    AddNewItem(GetFocusedItem());
}

void TItemDefinitionForm::AddNewItem(HNodeT* focused)
{
    // Ours until a place in the tree takes it.
    auto made = std::make_unique<HNodeT>(&Tree);
    HNodeT* item = made.get();
    VarValmapT& p = item->properties;
    p.SetString(nodekey::kTypeStr, kNewItemKind);
    p.SetString(nodekey::kReward, "10 points");
    p.SetString(nodekey::kPointsPerUnit, "10");
    p.SetString(nodekey::kLabel, "New Item");
    p.SetString(nodekey::kConfirmationText, "Replace this with Question Text");

    HNodeT* place = focused;
    bool linked = false;
    if (!place) {
        place = TopNodeOfKind(Tree, nodekind::kActivities);
        linked = place->AppendChild(item);
    } else if (place->properties.Has(nodekey::kLabel)) {
        linked = place->InsertAfter(item);
    } else {
        linked = place->AppendChild(item);
    }
    if (!linked)
        return;
    made.release();
    p.SetString(nodekey::kCategoryPath, place->GetDottedPath(nodekey::kCategory));
    Modified = true;
    RefreshTree();
    DataSource->FocusNode(item);
}

void TItemDefinitionForm::ActionAddNewItemDupeExecute(QObject*)
{
    HNodeT* node = GetFocusedItem();
    if (!node) {
        ShowTextMessage(kSelectNodeFirst);
        return;
    }
    if (!node->properties.Has(nodekey::kLabel) && !node->properties.Has(nodekey::kCategory)) {
        ShowTextMessage(kCannotClone);
        return;
    }
    auto made = std::make_unique<HNodeT>(&Tree);
    HNodeT* clone = made.get();
    clone->CopyPropertiesFrom(node);
    clone->properties.SetString(nodekey::kName, node->properties.GetString(nodekey::kName, std::string()) + "_copy");
    if (!node->InsertAfter(clone))
        return;
    // Its sibling's parent owns it now.
    made.release();
    Modified = true;
    RefreshTree();
    DataSource->FocusNode(clone);
}

void TItemDefinitionForm::ActionDeleteItemExecute(QObject*)
{
    HNodeT* node = GetFocusedItem();
    if (!node)
        return;
    HNodeT* parent = node->parent;
    // The list lets go of its rows before the nodes behind them go.
    DataSource->ReleaseRows();
    // Taken from its parent, it goes here with its subtree.
    node->Unlink();
    std::unique_ptr<HNodeT>(node).reset();
    RefreshTree();
    if (parent)
        DataSource->FocusNode(parent);
    Modified = true;
}

void TItemDefinitionForm::ActionTestItemExecute(QObject*)
{
    HNodeT* item = GetFocusedItem();
    if (!item || !QuantityForm)
        return;
    // Shown exactly as for a real entry; whatever the answer, nothing is added.
    QuantityForm->Setup(TQuantityForm::PrepareFromItem(item));
    Prompts().ExecDialog(QuantityForm);
}

void TItemDefinitionForm::ActionChangePathNowExecute(QObject*)
{
    HNodeT* item = GetFocusedItem();
    if (!item)
        return;
    StoreEditFields();
    if (item->properties.Has(nodekey::kReward))
        MoveItemToSection(item, nodekind::kActivities);
    else if (item->properties.Has(nodekey::kCost))
        MoveItemToSection(item, nodekind::kRewards);
    RefreshTree();
    RefillAfterStore = true;
    DataSource->FocusNode(item);
    RefillAfterStore = false;
}
