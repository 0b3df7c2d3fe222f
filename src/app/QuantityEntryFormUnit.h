#pragma once

#include <QDialog>
#include <QWidget>
#include <string>

class HNodeT;
class QFont;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// What the quantity dialog shows for one item, worked out from its keys
// alone (no widget needed).
struct QuantityPrompt {
    std::string caption;
    std::string mainQuestion;
    std::string unitQuestion;
    std::string comments;      // always empty for an item
    int defaultUnits = 1;
    int highestUnits = 0;      // above 1: the quantity field is shown
    double pointsPerUnit = 1.0;
};

// The item's keys turned into the dialog's texts; a null item reads as an
// item without keys.
QuantityPrompt PrepareQuantityPrompt(const HNodeT* item);

struct QuantityResults {
    int units = 0;          // the quantity field as a whole number, 0 when it holds no number
    std::string comments;   // lines joined by CR LF
    std::string label;
};

// Up and down arrows that step the whole number in the line edit they are
// associated with. The edit itself takes any text: the arrows only step.
class TUpDown : public QWidget {
public:
    explicit TUpDown(QWidget* parent);

    void SetAssociate(QLineEdit* edit);
    int Position() const { return position_; }
    void SetPosition(int value);
    // Steps from the number in the edit (from the own position when the edit
    // holds no number) and writes the result back.
    void Step(int delta);

    int Min = 1;
    int Max = 9999;
    QToolButton* ButtonUp = nullptr;
    QToolButton* ButtonDown = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int Clamp(int value) const;

    QLineEdit* associate_ = nullptr;
    int position_ = 1;
};

// The pixel size of a text drawn at designedPixels beside an 11-pixel font,
// beside the font given.
int QuantityFontPixels(const QFont& base, int designedPixels);

// The small modal dialog that confirms an item entry (or takes a quick custom
// entry's label and points) and the optional comments.
class TQuantityForm : public QDialog {
    Q_OBJECT
public:
    explicit TQuantityForm(QWidget* owner = nullptr);
    ~TQuantityForm() override;

    static QuantityPrompt PrepareFromItem(const HNodeT* item) { return PrepareQuantityPrompt(item); }

    // A "\n" written as two characters in the main question becomes a line
    // break. A default of -1 units leaves the quantity field empty. The label
    // field is never touched: it keeps its text from the previous use.
    void Setup(const std::string& caption, const std::string& mainQuestion, const std::string& unitQuestion,
               const std::string& comments, int defaultUnits, int highestUnits, bool customMode);
    void Setup(const QuantityPrompt& prompt) { Setup(prompt.caption, prompt.mainQuestion, prompt.unitQuestion,
                                                     prompt.comments, prompt.defaultUnits, prompt.highestUnits, false); }

    void FormShow();
    QuantityResults GetResults() const;

    // The main question as last set up, line breaks as CR LF.
    const std::string& MainQuestionText() const { return mainQuestion_; }

    int FullHeight = 0;
    int QuantityPartHeight = 0;

    QFrame* Panel1 = nullptr;
    QPushButton* ButtonOk = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QFrame* PanelBorder = nullptr;
    QLabel* StaticTextMainQuestion = nullptr;
    QLineEdit* EditItemLabel = nullptr;
    QLabel* EditItemLabelCaption = nullptr;  // "Entry Label" above the edit
    QLabel* StaticTextUnitQuestion = nullptr;
    QLabel* StaticTextPointsLabel = nullptr;
    QLineEdit* EditQuantityInput = nullptr;
    TUpDown* UpDownQuantity = nullptr;
    QLabel* LabelComments = nullptr;
    QPlainTextEdit* MemoComments = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetLabelFieldVisible(bool visible);
    void SetFormHeight(int newHeight);
    void FitMainQuestion();
    // The main question's box, as drawn, in the dialog's font.
    int QuestionBoxHeight() const;

    std::string mainQuestion_;
};

// The program's one quantity dialog, created at start-up after the main window.
extern TQuantityForm* QuantityForm;
