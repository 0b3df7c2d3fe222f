#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "Hnodes.h"
#include "RecentFileList.h"

class HNodeDevXCDataSource;
class QAction;
class QButtonGroup;
class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QModelIndex;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
class QWidget;
class TWholeScrollArea;

// The name a new file carries until it is saved under a real one; never a
// file name on disk.
inline constexpr const char* kItemDefsTempFileName = "_TEMP_";

// The item-definition editor: one item-definition file (*.itemxml) at a time
// in a node tree of its own, edited item by item. Every change of a field
// stores the whole item at once, moves it to the top of its (possibly new)
// section and rebuilds the list.
class TItemDefinitionForm : public QDialog {
    Q_OBJECT
public:
    explicit TItemDefinitionForm(QWidget* owner = nullptr);
    ~TItemDefinitionForm() override;

    // ---- members ------------------------------------------------------------
    HNodeTreeT Tree;
    std::unique_ptr<HNodeDevXCDataSource> DataSource;
    std::string CurrentFile;                      // empty: no file; "_TEMP_": new, not saved yet
    bool Modified = false;
    bool LoadingFields = false;
    // The recent item-definition files ("MRUFileListItemDefs"); the main
    // window loads and saves it with the settings.
    RecentFileList MRUFiles;

    // ---- components (objectName = member name) ---------------------------------
    QMenuBar* MainMenu = nullptr;
    QMenu* MenuFile = nullptr;
    QMenu* MRUMenu = nullptr;  // "&Recent Item Definition Files"
    QMenu* EditItemMenu = nullptr;
    QMenu* MenuHelp = nullptr;
    QMenu* PopupMenuTree = nullptr;
    QWidget* PanelClient = nullptr;
    QWidget* PanelTreeContainer = nullptr;
    QTreeView* cxvtlFile = nullptr;
    QWidget* PanelEditing = nullptr;
    // Holds PanelEditing, which scrolls where the screen is too small for it.
    TWholeScrollArea* ScrollBoxEditing = nullptr;
    QWidget* PanelButtons = nullptr;
    QLabel* LabelInstructions = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditLabel = nullptr;
    QPlainTextEdit* MemoMainQuestionText = nullptr;
    QGroupBox* RadioGroupItemType = nullptr;
    QButtonGroup* RadioGroupItemTypeButtons = nullptr;
    QRadioButton* RadioButtonActivity = nullptr;
    QRadioButton* RadioButtonReward = nullptr;
    QLineEdit* EditCategoryPath = nullptr;
    QLineEdit* EditPointsPerUnit = nullptr;
    QLineEdit* EditCostSummary = nullptr;
    QPlainTextEdit* MemoDescription = nullptr;
    QGroupBox* PanelItemTypeDetails = nullptr;
    QLineEdit* EditAmountQuestion = nullptr;
    QLineEdit* EditMaxUnits = nullptr;
    QLineEdit* EditUnitString = nullptr;
    QLineEdit* EditDefaultUnits = nullptr;
    QPushButton* ButtonAddNewItem = nullptr;
    QPushButton* ButtonTestItem = nullptr;
    QPushButton* ButtonRefresh = nullptr;
    QPushButton* ButtonOk = nullptr;

    // ActionListItems: the actions are its children, in this order.
    QObject* ActionListItems = nullptr;
    QAction* ActionNewFile = nullptr;
    QAction* ActionOpenFile = nullptr;
    QAction* ActionSave = nullptr;
    QAction* ActionSaveAs = nullptr;
    QAction* ActionAbandonChanges = nullptr;
    QAction* ActionCloseEditor = nullptr;
    QAction* ActionAddNewItem = nullptr;
    QAction* ActionAddNewItemDupe = nullptr;
    QAction* ActionDeleteItem = nullptr;
    QAction* ActionTestItem = nullptr;
    QAction* ActionChangePathNow = nullptr;
    QAction* ActionHelp = nullptr;

    // ---- operations -------------------------------------------------------------
    static std::unique_ptr<HNodeDevXCDataSource> CreateTreeDataSource();
    // Opens the editor modally (loading the last edited file when none is
    // open); a file left open stays open for the next call.
    void ShowEditor();
    // A file that cannot be read changes nothing: the editor keeps the file,
    // tree, list and state it had, and the loader's message is shown.
    bool LoadFile(const std::string& path);
    // A failed save is reported to the user and changes nothing.
    bool SaveFile(const std::string& path);
    // Writes the tree to path with the bytes the save writes, and changes
    // nothing else (the exit's recovery file uses it too); false with why
    // saying why when it cannot be written.
    bool WriteTree(const std::string& path, std::string& why);
    bool SaveFileAs();
    // True: go on (saved, or changes dropped); false: stay (cancelled, or the
    // save failed).
    bool AskSaveChanges();
    void RefreshTree();
    void ShowEditState(bool editing);
    void UpdateCaption();
    HNodeT* GetFocusedItem() const;
    void AddToRecentFiles(const std::string& path);
    void LoadEditFields(HNodeT* item);
    void StoreEditFields();
    void MoveItemToSection(HNodeT* item, const std::string& kind);
    void AddNewItem(HNodeT* focused);
    // Rebuilds the "&Recent Item Definition Files" menu from MRUFiles.
    void RebuildRecentMenu();

    // The radio group's choice: 0 Activity, 1 Reward.
    int ItemTypeIndex() const;
    void SetItemTypeIndex(int index);

    // ---- event handlers -------------------------------------------------------
    void ActionOpenFileExecute(QObject* sender);
    void ActionSaveExecute(QObject* sender);
    void ActionSaveAsExecute(QObject* sender);
    void ActionNewFileExecute(QObject* sender);
    void ActionAbandonChangesExecute(QObject* sender);
    void ActionCloseEditorExecute(QObject* sender);
    void ActionHelpExecute(QObject* sender);
    void ActionAddNewItemExecute(QObject* sender);
    void ActionAddNewItemDupeExecute(QObject* sender);
    void ActionDeleteItemExecute(QObject* sender);
    void ActionTestItemExecute(QObject* sender);
    void ActionChangePathNowExecute(QObject* sender);
    void OnEditChangeSave(QObject* sender);
    void cxvtlFileFocusedNodeChanged(QObject* sender, const QModelIndex& focused);
    void MRUFilesMRUItemClick(QObject* sender, const std::string& path);
    // Every way of closing the window ("&Done", Escape, the close button,
    // the Close action) passes here: the window stays open when the user
    // cancels the question about unsaved changes or the save fails. Changes
    // the user chose not to save are dropped: the file is read again (a new
    // file starts empty), so the next opening never shows them.
    bool FormClose();

    // Escape, the close button and "&Done" all end up here.
    void done(int result) override;

protected:
    // Places the instruction label when the area beneath the panels changes size.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildComponents();
    void SetOpeningSize();
    QWidget* BuildEditingPanel();
    void BuildActions();
    void BuildMenus();
    void PlaceInstructions();
    void ReleaseTree();
    // Applies a state to the panels; while a store is running the state is
    // only recorded, so the field being typed in is never hidden under the
    // user's hands (it would lose the focus and its selection).
    void ApplyEditState(bool editing);

    int EditStateHeld = 0;
    bool PendingEditing = false;
    // Set while the item just stored is selected again: its fields are its
    // values already, and the type stays the one the user chose.
    bool RefillAfterStore = false;
};

// The program's one item-definition editor, created at start-up after the
// quantity dialog.
extern TItemDefinitionForm* ItemDefinitionForm;
