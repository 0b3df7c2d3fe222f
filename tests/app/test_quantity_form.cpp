/*
 * Tests the quantity confirmation dialog and the wording it gets. PrepareFromItem turns an item
 * node's string properties into a QuantityPrompt with a caption, questions, default and highest
 * units and points per unit. TQuantityForm is then checked as built from its design: its named
 * controls, texts and size. Setup, given either such a prompt or explicit arguments, decides which
 * parts show and how tall the form becomes, and GetResults reads units, label and comments back
 * from the fields. A scripted UserPromptsT stands in for the user by filling the dialog inside
 * ExecDialog instead of running it.
 */
#include "QuantityEntryFormUnit.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

#include "Hnodes.h"
#include "LogEntries.h"
#include "QtText.h"
#include "UserPrompts.h"

namespace {

using Props = std::map<std::string, std::string>;

// The purchase caption is expected only for items whose Cost key holds text; an absent or empty
// Cost gets the earning caption.
const char* const kEarned = "Please confirm that you have earned..";
const char* const kPurchase = "Please confirm that you wish to purchase..";

class ItemFixture : public ::testing::Test {
protected:
    // Each call adds one more child under the fixture tree's root, with every property set as a
    // string before the node is appended.
    HNodeT* Item(const Props& props)
    {
        HNodeT* node = new HNodeT(&tree);
        for (const auto& [key, value] : props)
            node->properties.SetString(key, value);
        tree.root->AppendChild(node);
        return node;
    }
    HNodeTreeT tree;
};

using PrepareFromItemTest = ItemFixture;

TEST_F(PrepareFromItemTest, WordingFollowsTheItemsKeys)
{
    // Expected prompt for one item; highest is 0 where MaxUnitsPerEntry is absent, and
    // defaultUnits is 1 where DefaultUnits is absent.
    struct Case {
        const char* what;
        Props props;
        const char* caption;
        const char* mainQuestion;
        const char* unitQuestion;
        int defaultUnits;
        int highest;
        double perUnit;
    };
    // From the cases: "per unit" is added when the highest units is above 1, except when function
    // text replaces the number. The points text is echoed as written ("0.50") while perUnit is
    // parsed (0.5). Numbers are read from their leading digits ("7 or so" gives 7) and text with
    // none gives 0. An empty PointsPerUnit switches the question to "How many?", and no keys at
    // all means 1 point.
    const Case cases[] = {
        {"single activity", {{"Label", "Dishes"}, {"PointsPerUnit", "10"}, {"MaxUnitsPerEntry", "1"}},
         kEarned, "", "Worth: 10 points.", 1, 1, 10.0},
        {"max missing", {{"Label", "Dishes"}, {"PointsPerUnit", "10"}}, kEarned, "", "Worth: 10 points.", 1, 0, 10.0},
        {"reward with quantity",
         {{"Label", "Snack"}, {"Cost", "25 points each"}, {"PointsPerUnit", "-25"}, {"MaxUnitsPerEntry", "5"}},
         kPurchase, "", "Cost: -25 points per unit.", 1, 5, -25.0},
        {"points text as written", {{"PointsPerUnit", "0.50"}, {"MaxUnitsPerEntry", "240"}, {"DefaultUnits", "30"}},
         kEarned, "", "Worth: 0.50 points per unit.", 30, 240, 0.5},
        {"empty cost speaks of earning", {{"Cost", ""}, {"PointsPerUnit", "-5"}}, kEarned, "", "Worth: -5 points.",
         1, 0, -5.0},
        {"units question wins",
         {{"UnitsQuestion", "How many laps?"}, {"PointsPerUnitFunction", "F"}, {"PointsPerUnit", "2"}}, kEarned, "",
         "How many laps?", 1, 0, 2.0},
        {"function text", {{"PointsPerUnitFunction", "2 per lap, 5 per mile"}, {"PointsPerUnit", "2"},
                           {"MaxUnitsPerEntry", "9"}, {"Cost", "x"}},
         kPurchase, "", "Cost: 2 per lap, 5 per mile points.", 1, 9, 2.0},
        {"empty points per unit", {{"PointsPerUnit", ""}}, kEarned, "", "How many?", 1, 0, 0.0},
        {"no keys at all", {}, kEarned, "", "Worth: 1 points.", 1, 0, 1.0},
        {"confirmation text first", {{"ConfirmationText", "Ran?\\nGood."}, {"Description", "A run"}}, kEarned,
         "Ran?\\nGood.", "Worth: 1 points.", 1, 0, 1.0},
        {"description otherwise", {{"Description", "A run"}}, kEarned, "A run", "Worth: 1 points.", 1, 0, 1.0},
        {"odd numbers", {{"DefaultUnits", "abc"}, {"MaxUnitsPerEntry", "7 or so"}, {"PointsPerUnit", "lots"}},
         kEarned, "", "Worth: lots points per unit.", 0, 7, 0.0},
        {"default minus one", {{"DefaultUnits", "-1"}, {"MaxUnitsPerEntry", "3"}}, kEarned, "",
         "Worth: 1 points per unit.", -1, 3, 1.0},
    };
    // All cases share one tree; each iteration appends a fresh node, so earlier cases do not leak
    // into later ones.
    for (const Case& c : cases) {
        // Labels any failure with the case's name, since the loop body is identical for all of
        // them.
        SCOPED_TRACE(c.what);
        const QuantityPrompt prompt = TQuantityForm::PrepareFromItem(Item(c.props));
        EXPECT_EQ(prompt.caption, c.caption);
        EXPECT_EQ(prompt.mainQuestion, c.mainQuestion);
        EXPECT_EQ(prompt.unitQuestion, c.unitQuestion);
        EXPECT_EQ(prompt.comments, "");
        EXPECT_EQ(prompt.defaultUnits, c.defaultUnits);
        EXPECT_EQ(prompt.highestUnits, c.highest);
        EXPECT_DOUBLE_EQ(prompt.pointsPerUnit, c.perUnit);
    }
    // A null item yields the same unit question as an item with no keys.
    EXPECT_EQ(PrepareQuantityPrompt(nullptr).unitQuestion, "Worth: 1 points.");
}

// ---- the dialog ---------------------------------------------------------------

class QuantityFormTest : public ItemFixture {
protected:
    // A fresh form for every test, so sizes and texts never carry over between tests.
    std::unique_ptr<TQuantityForm> form = std::make_unique<TQuantityForm>();

    // isHidden rather than isVisible, because the form itself is mostly never shown, and Qt
    // reports children of a hidden window as not visible whatever their own state.
    bool Shown(QWidget* widget) const { return !widget->isHidden(); }
    QString Text(QLineEdit* edit) const { return edit->text(); }
};

TEST_F(QuantityFormTest, DesignedControlsAndTexts)
{
    EXPECT_EQ(form->windowTitle(), "Please Confirm..");
    // The size as drawn, or more where the desktop's fonts need it.
    EXPECT_EQ(form->width(), 368);
    EXPECT_EQ(form->FullHeight, 371);
    // The quantity part may grow with the desktop's fonts, but never below the designed 47 pixels,
    // and it always matches the quantity field's minimum height.
    EXPECT_GE(form->QuantityPartHeight, 47);
    EXPECT_EQ(form->QuantityPartHeight, form->EditQuantityInput->minimumHeight());
    struct Named {
        const char* name;
        QWidget* widget;
    };
    const Named named[] = {
        {"Panel1", form->Panel1}, {"ButtonOk", form->ButtonOk}, {"ButtonCancel", form->ButtonCancel},
        {"PanelBorder", form->PanelBorder}, {"StaticTextMainQuestion", form->StaticTextMainQuestion},
        {"EditItemLabel", form->EditItemLabel}, {"StaticTextUnitQuestion", form->StaticTextUnitQuestion},
        {"StaticTextPointsLabel", form->StaticTextPointsLabel}, {"EditQuantityInput", form->EditQuantityInput},
        {"UpDownQuantity", form->UpDownQuantity}, {"LabelComments", form->LabelComments},
        {"MemoComments", form->MemoComments},
    };
    for (const Named& n : named) {
        ASSERT_NE(n.widget, nullptr) << n.name;
        // Each pointer must be the very child that carries that object name, so lookups by name
        // and by member agree.
        EXPECT_EQ(form->findChild<QWidget*>(n.name), n.widget) << n.name;
    }
    EXPECT_EQ(form->ButtonOk->text(), "&Ok");
    EXPECT_TRUE(form->ButtonOk->isDefault());
    EXPECT_EQ(form->ButtonCancel->text(), "&Cancel");
    EXPECT_EQ(form->EditItemLabelCaption->text(), "Entry Label");
    EXPECT_EQ(form->StaticTextPointsLabel->text(), "POINTS");
    EXPECT_EQ(form->LabelComments->text(), "Your Optional Comments:");
    EXPECT_EQ(Text(form->EditQuantityInput), "1");
    EXPECT_EQ(form->UpDownQuantity->Min, 1);
    EXPECT_EQ(form->UpDownQuantity->Position(), 1);
    // These 41 pixels are what the layout tests subtract from the form height to get PanelBorder's
    // height.
    EXPECT_EQ(form->Panel1->height(), 41);
}

TEST_F(QuantityFormTest, ItemWithOneUnitGetsTheShortFormWithoutQuantity)
{
    // DefaultUnits 3 with a highest of 1: the short form is chosen, yet the default is not clamped
    // to the highest.
    form->Setup(TQuantityForm::PrepareFromItem(
        Item({{"Label", "Dishes"}, {"PointsPerUnit", "10"}, {"MaxUnitsPerEntry", "1"}, {"DefaultUnits", "3"}})));
    EXPECT_EQ(form->windowTitle(), kEarned);
    EXPECT_EQ(form->StaticTextUnitQuestion->text(), "Worth: 10 points.");
    EXPECT_TRUE(Shown(form->StaticTextUnitQuestion));
    EXPECT_FALSE(Shown(form->EditQuantityInput));
    EXPECT_FALSE(Shown(form->UpDownQuantity));
    EXPECT_FALSE(Shown(form->EditItemLabel));
    EXPECT_FALSE(Shown(form->EditItemLabelCaption));
    EXPECT_FALSE(Shown(form->StaticTextPointsLabel));
    // 52 pixels shorter as drawn: the quantity field and the gap above it.
    EXPECT_EQ(form->height(), 371 - (form->QuantityPartHeight + 5));
    // The comments hang from the bottom edge.
    EXPECT_EQ(form->PanelBorder->height(), form->height() - 41);
    // QRect::bottom is top plus height minus one, hence the extra 1; the memo ends 20 pixels above
    // PanelBorder's lower edge.
    EXPECT_EQ(form->PanelBorder->height() - form->MemoComments->geometry().bottom() - 1, 20);
    // With the quantity part gone, the comments move up but still sit below the unit question.
    EXPECT_GT(form->LabelComments->geometry().top(), form->StaticTextUnitQuestion->geometry().bottom());
    // Hidden, the field still holds the default units: those are the units.
    EXPECT_EQ(form->GetResults().units, 3);
}

TEST_F(QuantityFormTest, ItemWithSeveralUnitsShowsTheQuantityAndTheFullForm)
{
    form->Setup(TQuantityForm::PrepareFromItem(
        Item({{"Label", "Snack"}, {"Cost", "x"}, {"PointsPerUnit", "-25"}, {"MaxUnitsPerEntry", "5"}})));
    EXPECT_EQ(form->windowTitle(), kPurchase);
    EXPECT_EQ(form->StaticTextUnitQuestion->text(), "Cost: -25 points per unit.");
    EXPECT_TRUE(Shown(form->StaticTextUnitQuestion));
    EXPECT_TRUE(Shown(form->EditQuantityInput));
    EXPECT_TRUE(Shown(form->UpDownQuantity));
    EXPECT_FALSE(Shown(form->EditItemLabel));
    // Several units keep the full designed height of 371.
    EXPECT_EQ(form->height(), 371);
    EXPECT_EQ(Text(form->EditQuantityInput), "1");
    const QRect memo = form->MemoComments->geometry();
    EXPECT_GT(memo.top(), form->EditQuantityInput->geometry().bottom());
    EXPECT_EQ(form->PanelBorder->height() - memo.bottom() - 1, 20);
}

TEST_F(QuantityFormTest, CustomEntryShowsLabelPointsAndValueOnly)
{
    // Arguments: caption, main question, unit question, comments, default units, highest units,
    // and the custom-entry flag, which shows the label field and POINTS and hides the unit
    // question.
    form->Setup("Add Quick Custom Entry", "Specify some text", "", "", 1, 999999, true);
    EXPECT_EQ(form->windowTitle(), "Add Quick Custom Entry");
    EXPECT_TRUE(Shown(form->EditItemLabel));
    EXPECT_TRUE(Shown(form->EditItemLabelCaption));
    EXPECT_TRUE(Shown(form->StaticTextPointsLabel));
    EXPECT_TRUE(Shown(form->EditQuantityInput));
    EXPECT_FALSE(Shown(form->StaticTextUnitQuestion));
    EXPECT_EQ(form->height(), 371);
}

TEST_F(QuantityFormTest, LongQuestionGetsASmallerFontUntilItFits)
{
    QLabel* question = form->StaticTextMainQuestion;
    // Two copies of the quick-add question, joined by an escaped line break, so the text is too
    // long for the designed font.
    form->Setup("Add Quick Custom Entry", std::string(kQuickAddQuestion) + "\\n" + kQuickAddQuestion, "", "", 1,
                999999, true);
    // 13 pixels beside an 11-pixel font, in proportion to the desktop's.
    const int designed = QuantityFontPixels(form->font(), 13);
    EXPECT_LT(question->font().pixelSize(), designed);
    form->Setup("C", "Short question", "U", "", 1, 1, false);
    // A short question brings back the designed size, so the shrink does not stick across Setups.
    EXPECT_EQ(question->font().pixelSize(), designed);
}

TEST_F(QuantityFormTest, SetupTextsAndDefaults)
{
    form->MemoComments->setPlainText("left over from last time");
    // The source's \\n is a backslash and an n: the label shows it as a line break, and
    // MainQuestionText returns it as CR LF.
    form->Setup("Caption", "First line\\nsecond line\\n", "How many?", "", 4, 9, false);
    EXPECT_EQ(form->MainQuestionText(), "First line\r\nsecond line\r\n");
    EXPECT_EQ(form->StaticTextMainQuestion->text(), "First line\nsecond line\n");
    EXPECT_EQ(form->StaticTextUnitQuestion->text(), "How many?");
    EXPECT_EQ(Text(form->EditQuantityInput), "4");
    EXPECT_EQ(form->UpDownQuantity->Position(), 4);
    // Empty comments in Setup clear whatever the memo held before.
    EXPECT_EQ(form->MemoComments->toPlainText(), "");

    // A default of -1 leaves the field empty, which reads back as 0 units; given comments are kept
    // with their CR LF.
    form->Setup("Caption", "Q", "U", "one\r\ntwo", -1, 9, false);
    EXPECT_EQ(Text(form->EditQuantityInput), "");
    EXPECT_EQ(form->GetResults().comments, "one\r\ntwo");
    EXPECT_EQ(form->GetResults().units, 0);
}

TEST_F(QuantityFormTest, ResultsReadWhateverWasTyped)
{
    form->Setup("C", "Q", "U", "", 1, 999999, true);
    struct Case {
        const char* typed;
        int units;
    };
    // Leading spaces and a sign are accepted and trailing text is ignored; 1000000 is above the
    // highest of 999999 and still comes back unchanged.
    const Case cases[] = {{"3", 3},     {"3abc", 3}, {"abc", 0},  {"", 0},        {"  12", 12},
                          {"-40", -40}, {"+7", 7},   {"0", 0},    {"1000000", 1000000}};
    for (const Case& c : cases) {
        form->EditQuantityInput->setText(c.typed);
        EXPECT_EQ(form->EditQuantityInput->text(), c.typed);  // nothing blocks what is typed
        EXPECT_EQ(form->GetResults().units, c.units) << c.typed;
    }
    // Line feeds in the memo come back as CR LF, and UTF-8 text survives the round trip through
    // QString.
    form->MemoComments->setPlainText(QString::fromUtf8("line one\nline two\nCaf\xc3\xa9"));
    form->EditItemLabel->setText(QString::fromUtf8("Garage \xe2\x80\x93 tidied"));
    const QuantityResults results = form->GetResults();
    EXPECT_EQ(results.comments, "line one\r\nline two\r\nCaf\xc3\xa9");
    EXPECT_EQ(results.label, "Garage \xe2\x80\x93 tidied");
}

TEST_F(QuantityFormTest, LabelIsKeptBetweenUses)
{
    form->Setup("Add Quick Custom Entry", "Q", "", "", 1, 999999, true);
    form->EditItemLabel->setText("Bought groceries");
    // A second custom Setup leaves the typed label in place.
    form->Setup("Add Quick Custom Entry", "Q", "", "", 1, 999999, true);
    EXPECT_EQ(form->EditItemLabel->text(), "Bought groceries");
    // An item Setup in between does not clear it either.
    form->Setup(TQuantityForm::PrepareFromItem(Item({{"Label", "Walk"}})));
    form->Setup("Add Quick Custom Entry", "Q", "", "", 1, 999999, true);
    EXPECT_EQ(form->GetResults().label, "Bought groceries");
}

TEST_F(QuantityFormTest, ShowingFocusesAndSelectsTheFirstField)
{
    form->Setup("Add Quick Custom Entry", "Q", "", "", 1, 999999, true);
    form->EditItemLabel->setText("Previous label");
    form->show();
    // In the custom form the label field takes focus with its old text selected, so typing
    // replaces it.
    EXPECT_EQ(form->focusWidget(), form->EditItemLabel);
    EXPECT_EQ(form->EditItemLabel->selectedText(), "Previous label");
    form->hide();

    form->Setup("C", "Q", "U", "", 12, 20, false);
    form->show();
    // With the quantity shown, the quantity field gets focus with the default selected.
    EXPECT_EQ(form->focusWidget(), form->EditQuantityInput);
    EXPECT_EQ(form->EditQuantityInput->selectedText(), "12");
    form->hide();

    form->Setup("C", "Q", "U", "", 1, 1, false);
    form->show();
    // With a highest of 1 the quantity is hidden, so focus falls to the comments.
    EXPECT_EQ(form->focusWidget(), form->MemoComments);
    form->hide();
}

TEST_F(QuantityFormTest, OkAndCancelEndTheDialog)
{
    form->Setup("C", "Q", "U", "", 1, 1, false);
    form->show();
    form->ButtonOk->click();
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // The same form is shown again, so each button's result overwrites the previous one.
    form->show();
    form->ButtonCancel->click();
    EXPECT_EQ(form->result(), QDialog::Rejected);
}

TEST_F(QuantityFormTest, ArrowsStepFromTheTypedNumberWithinTheirRange)
{
    form->Setup("C", "Q", "U", "", 3, 9, false);
    TUpDown* upDown = form->UpDownQuantity;
    // From 3 the up arrow gives 4.
    upDown->ButtonUp->click();
    EXPECT_EQ(Text(form->EditQuantityInput), "4");
    form->EditQuantityInput->setText("10");
    // The arrows step from the typed 10 rather than from their own position.
    upDown->ButtonUp->click();
    EXPECT_EQ(Text(form->EditQuantityInput), "11");
    form->EditQuantityInput->setText("abc");  // no number: step from the arrows' own position
    // With no number typed, the down arrow steps from its own last position, 11, to 10.
    upDown->ButtonDown->click();
    EXPECT_EQ(Text(form->EditQuantityInput), "10");
    form->EditQuantityInput->setText("1");
    upDown->ButtonDown->click();
    EXPECT_EQ(Text(form->EditQuantityInput), "1");  // lowest 1
    form->EditQuantityInput->setText("-40");
    // Typing below the lowest is brought up to 1 before stepping, so -40 plus one step gives 2.
    upDown->ButtonUp->click();
    EXPECT_EQ(Text(form->EditQuantityInput), "2");
    upDown->SetPosition(upDown->Max);
    form->EditQuantityInput->setText(QString::number(upDown->Max));
    // At Max the up arrow leaves the text unchanged.
    upDown->ButtonUp->click();
    EXPECT_EQ(Text(form->EditQuantityInput), QString::number(upDown->Max));
}

// The dialog through the program's prompts, as the main window shows it.
class ScriptedPrompts final : public UserPromptsT {
public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    bool AskYesNo(const std::string&) override { return false; }
    bool PromptOpenFile(const FileRequest&, std::string&) override { return false; }
    bool PromptSaveFile(const FileRequest&, std::string&) override { return false; }
    // Instead of running the dialog, fills the quantity and comments as if typed and accepts; any
    // other dialog is rejected.
    int ExecDialog(QDialog* dialog) override
    {
        auto* quantity = qobject_cast<TQuantityForm*>(dialog);
        if (!quantity)
            return QDialog::Rejected;
        quantity->EditQuantityInput->setText(typed);
        quantity->MemoComments->setPlainText(comments);
        return QDialog::Accepted;
    }
    QString typed;
    QString comments;
    std::vector<std::string> messages;
};

TEST_F(QuantityFormTest, ScriptedPromptsFillTheDialog)
{
    ScriptedPrompts prompts;
    prompts.typed = "7 laps";
    prompts.comments = "windy";
    // The prompts are set globally and reset before the ASSERT, so a failed assertion cannot leave
    // a pointer to this local object behind.
    SetPrompts(&prompts);
    form->Setup(TQuantityForm::PrepareFromItem(Item({{"Label", "Swim"}, {"MaxUnitsPerEntry", "50"}})));
    const int result = Prompts().ExecDialog(form.get());
    SetPrompts(nullptr);
    ASSERT_EQ(result, QDialog::Accepted);
    // "7 laps" reads as 7, from its leading number.
    EXPECT_EQ(form->GetResults().units, 7);
    EXPECT_EQ(form->GetResults().comments, "windy");
}

}  // namespace
