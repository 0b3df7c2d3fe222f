#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "Settings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// ---- the exclusion list without its widgets ---------------------------------

// One entry of the item-file list: ticked = the file is loaded.
struct ItemFileCheck {
    std::string name;
    bool ticked = true;
};

// Index of the first line equal to name, letter case ignored; -1 when none.
int FindLineIgnoringCase(const std::vector<std::string>& lines, const std::string& name);
// Brings the excluded lines in line with the ticks, entry by entry in order:
// an unticked entry missing from the lines is appended, a ticked entry that
// is there loses its first matching line. Other lines stay as they are.
void SyncExcludedLines(const std::vector<ItemFileCheck>& entries, std::vector<std::string>& lines);

// The lines of a memo's text (every line ended by LF, the last one may lack
// it) and back, so that a list of lines survives the round trip exactly.
std::vector<std::string> SplitMemoLines(const std::string& text);
std::string JoinMemoLines(const std::vector<std::string>& lines);

// ---- the options dialog -----------------------------------------------------

// The options dialog. It edits a copy of the program's options: the main
// window gives it the values before it is shown (SetOptionValues) and takes
// them back afterwards (GetOptionValues); nothing else reads its controls.
class TOptionsForm : public QDialog {
    Q_OBJECT

public:
    explicit TOptionsForm(QWidget* parent = nullptr);

    // The item-file list, refilled at every scan of the item folders.
    void ClearItemFileList();
    // Appends an entry, ticked unless a line of the exclusion memo equals the
    // name (letter case ignored).
    void AddItemFileToList(const std::string& displayName);
    // Brings the memo in line with the ticks (see SyncExcludedLines).
    void SyncExcludedItemFiles();
    // The entries of the list, in order.
    std::vector<ItemFileCheck> ItemFileEntries() const;

    // The memo's lines: the display names of the excluded item files.
    std::vector<std::string> ExcludedItemFiles() const;
    void SetExcludedItemFiles(const std::vector<std::string>& lines);

    double GetDailyPointsAdded() const;
    // A fraction: 10 (percent) gives 0.1.
    double GetDailyPercentLost() const;
    // On a new day (the date field differs from today's date text) the field
    // takes today's date and the result is true.
    bool CheckNewDay();

    // The values the controls hold. Setting them also ticks the item-file
    // list by the exclusions given.
    OptionValues GetOptionValues() const;
    void SetOptionValues(const OptionValues& values);
    // The dialog's own place on the desktop, to and from the settings (a
    // dialog never shown nor placed leaves the stored placement as it is).
    void LoadPlacement(const Settings& settings);
    void SavePlacement(Settings& settings) const;

    // The controls, named as the rest of the program knows them.
    QWidget* PanelButtons = nullptr;
    QPushButton* ButtonOk = nullptr;
    QTabWidget* PageControl = nullptr;

    QWidget* TabSheetGeneral = nullptr;
    QCheckBox* CheckBoxStartWithWindows = nullptr;
    QCheckBox* CheckBoxStartMinimized = nullptr;
    QCheckBox* CheckBoxCloseToTray = nullptr;
    QCheckBox* CheckBoxAllowNegtiveRewardBuying = nullptr;
    QCheckBox* CheckBoxShowAsCurrency = nullptr;

    QWidget* TabSheetExcludeItemFiles = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* CheckListBoxExcludeItemFiles = nullptr;

    QWidget* TabSheetInternal = nullptr;
    QPlainTextEdit* MemoExcludedItemFiles = nullptr;

    QWidget* TabSheetDailyPoints = nullptr;
    QLabel* Label2 = nullptr;
    QGroupBox* acCheckGroupBox_DailyPoints = nullptr;
    QLabel* LabelDailyPointsAdded = nullptr;
    QLineEdit* acEdit_DailyPointsAdded = nullptr;
    QLabel* LabelDailyPointsPercentLost = nullptr;
    QLineEdit* acEdit_DailyPointsPercentLost = nullptr;
    QLabel* LabelDailyPointsLastDate = nullptr;
    QLineEdit* acEdit_DailyPointsLastDate = nullptr;
    QLabel* Label3 = nullptr;

public slots:
    void ButtonOkClick();
    void CheckListBoxExcludeItemFilesClickCheck();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Ticks every entry of the item-file list unless the memo excludes it.
    void TickItemFilesByMemo();

    // The memo's lines as the bytes they were given (an item file's name need
    // not be UTF-8), and the text the memo showed for them.
    std::string excludedKept_;
    QString excludedShown_;
    bool fillingItemFileList_ = false;
    bool placementKnown_ = false;
};

// The program's one options dialog (made at start-up, after the main window).
extern TOptionsForm* OptionsForm;
