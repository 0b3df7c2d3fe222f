/*
 * The confirmation dialog for entering an item. PrepareQuantityPrompt turns an item's properties
 * into texts and numbers, Setup puts them into the dialog and shows or hides the label, quantity
 * and points parts, and GetResults reads units, comments and label back once it has closed. Every
 * size is drawn for an 11-pixel font and scaled by QuantityFontPixels to the font the dialog
 * really gets. SetFormHeight lays the hidden dialog out at once so its fixed size fits what is
 * shown. The constructor records FullHeight and QuantityPartHeight, which Setup later uses to
 * shrink the dialog when no quantity is asked.
 */
#include "QuantityEntryFormUnit.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>

#include "DataFormUnit.h"
#include "Hnodes.h"
#include "NodeKeys.h"
#include "Nxutils_mini.h"
#include "QtText.h"

// Set by ProgramForms when it makes the dialog and set back to null when ProgramForms is
// destroyed.
TQuantityForm* QuantityForm = nullptr;

namespace {

// The dialog as drawn for an 11-pixel font: its client area, the button
// panel, the margin and width of the fields, the question's box and the
// quantity field; the larger texts' pixel sizes.
constexpr int kBasePixels = 11;
constexpr int kClientWidth = 368;
constexpr int kClientHeight = 371;
constexpr int kButtonPanelHeight = 41;
constexpr int kFieldLeft = 24;
constexpr int kFieldTop = 19;
constexpr int kFieldBottom = 20;
constexpr int kFieldWidth = 320;
constexpr int kQuestionHeight = 75;
constexpr int kQuantityWidth = 94;
constexpr int kQuantityHeight = 47;
constexpr int kUpDownWidth = 17;
constexpr int kButtonWidth = 75;
constexpr int kMainQuestionPixels = 13;
constexpr int kSmallestQuestionPixels = 9;
constexpr int kUnitQuestionPixels = 19;
constexpr int kQuantityPixels = 32;

// Lays a widget out at once from the parts shown now: a hidden dialog is
// laid out only when shown, and its size is worked out before that. The
// inner parts first, for the sizes they need; then the outer ones, which
// give them their places.
void LayOutNow(QWidget& widget, bool innerFirst)
{
    // Invalidating first drops sizes cached from before a child was shown or hidden; activate then
    // works out the geometry even while the widget is hidden.
    const auto activate = [&widget] {
        if (QLayout* layout = widget.layout()) {
            layout->invalidate();
            layout->activate();
        }
    };
    // Outer first (innerFirst false): this layout places the children, and then each child lays
    // itself out in the place it was given.
    if (!innerFirst)
        activate();
    // A child that is a window keeps its own geometry, so it is not laid out from here.
    for (QWidget* child : widget.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow())
            LayOutNow(*child, innerFirst);
    // Inner first: the children's minimum sizes are fresh when this layout adds them up.
    if (innerFirst)
        activate();
}

// A copy of the base font, with its family and style kept and only the pixel size changed.
QFont PixelFont(const QFont& base, int pixels)
{
    QFont font(base);
    font.setPixelSize(pixels);
    return font;
}

// Strict whole-number reading for the arrows: only a text that is a number
// and nothing else moves them from there.
bool ParseWholeNumber(const QString& text, int& value)
{
    // Spaces around the number are accepted; from_chars reads only ASCII digits and an optional
    // '-'.
    const std::string bytes = text.trimmed().toStdString();
    if (bytes.empty())
        return false;
    const char* first = bytes.data();
    const char* last = first + bytes.size();
    // from_chars rejects a leading '+', so it is skipped here. "+7" gives 7, "7x" fails because
    // end != last, and a number too big for int fails with result_out_of_range.
    if (*first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

}  // namespace

// ---- the item's texts ---------------------------------------------------------

QuantityPrompt PrepareQuantityPrompt(const HNodeT* item)
{
    // With a null item every property takes its fallback: no cost means "Worth", and with points
    // per unit "1" and highest units 0 the unit question becomes "Worth: 1 points.".
    auto get = [item](const char* key, const char* fallback) {
        return item ? item->properties.GetString(key, fallback) : std::string(fallback);
    };

    QuantityPrompt prompt;
    // A non-empty cost marks a purchase (a reward) rather than points earned.
    const bool reward = !get(nodekey::kCost, "").empty();
    const std::string word = reward ? "Cost" : "Worth";
    prompt.caption = reward ? "Please confirm that you wish to purchase.." : "Please confirm that you have earned..";
    prompt.highestUnits = StrToIntSafe(get(nodekey::kMaxUnitsPerEntry, "0"));
    const std::string function = get(nodekey::kPointsPerUnitFunction, "");
    const std::string perUnitText = get(nodekey::kPointsPerUnit, "1");
    prompt.pointsPerUnit = StrToDoubleSafe(perUnitText);
    prompt.comments.clear();
    prompt.defaultUnits = StrToIntSafe(get(nodekey::kDefaultUnits, "1"));
    prompt.mainQuestion = get(nodekey::kConfirmationText, "");
    // Without a confirmation text, the item's description is asked instead.
    if (prompt.mainQuestion.empty())
        prompt.mainQuestion = get(nodekey::kDescription, "");
    prompt.unitQuestion = get(nodekey::kUnitsQuestion, "");
    // Example: no units question, no function, cost set, points per unit "2.5" and highest units 3
    // give "Cost: 2.5 points per unit.". "How many?" stays only when the points-per-unit text
    // comes back empty.
    if (prompt.unitQuestion.empty()) {
        prompt.unitQuestion = "How many?";
        if (!function.empty())
            prompt.unitQuestion = word + ": " + function + " points.";
        else if (!perUnitText.empty())
            prompt.unitQuestion = word + ": " + perUnitText + (prompt.highestUnits > 1 ? " points per unit." : " points.");
    }
    return prompt;
}

// ---- TUpDown ------------------------------------------------------------------

TUpDown::TUpDown(QWidget* parent) : QWidget(parent)
{
    // Auto-repeat sends clicked again while a button is held down. NoFocus keeps focus and
    // selection in the quantity field while the arrows are clicked.
    ButtonUp = new QToolButton(this);
    ButtonUp->setObjectName("ButtonUp");
    ButtonUp->setArrowType(Qt::UpArrow);
    ButtonUp->setAutoRepeat(true);
    ButtonUp->setFocusPolicy(Qt::NoFocus);
    ButtonDown = new QToolButton(this);
    ButtonDown->setObjectName("ButtonDown");
    ButtonDown->setArrowType(Qt::DownArrow);
    ButtonDown->setAutoRepeat(true);
    ButtonDown->setFocusPolicy(Qt::NoFocus);
    QObject::connect(ButtonUp, &QToolButton::clicked, this, [this] { Step(1); });
    QObject::connect(ButtonDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void TUpDown::SetAssociate(QLineEdit* edit)
{
    // Not owned; the field whose text Step reads and rewrites.
    associate_ = edit;
}

int TUpDown::Clamp(int value) const
{
    return value < Min ? Min : (value > Max ? Max : value);
}

void TUpDown::SetPosition(int value)
{
    position_ = Clamp(value);
}

void TUpDown::Step(int delta)
{
    // A number typed in the field counts over the last position: typing "7" and then pressing up
    // gives 8. Text that does not parse falls back to the stored position.
    int current = position_;
    if (associate_) {
        int typed = 0;
        if (ParseWholeNumber(associate_->text(), typed))
            current = Clamp(typed);
    }
    // Widened so that Max + 1 cannot overflow int before it is clamped.
    const long long next = static_cast<long long>(current) + delta;
    SetPosition(next > Max ? Max : (next < Min ? Min : static_cast<int>(next)));
    if (associate_) {
        // Rewritten with the clamped value and selected, so the next keystroke replaces it.
        associate_->setText(QString::number(position_));
        associate_->selectAll();
    }
}

void TUpDown::resizeEvent(QResizeEvent* event)
{
    // The upper button gets the floor of the half and the lower one the rest: a height of 47 gives
    // 23 and 24.
    const int half = height() / 2;
    ButtonUp->setGeometry(0, 0, width(), half);
    ButtonDown->setGeometry(0, half, width(), height() - half);
    QWidget::resizeEvent(event);
}

// ---- TQuantityForm ------------------------------------------------------------

int QuantityFontPixels(const QFont& base, int designedPixels)
{
    // QFontInfo reports the pixel size the font resolves to, even for a font set in points.
    const int basePixels = QFontInfo(base).pixelSize();
    // Rounded to the nearest pixel and never below 1. For a 14-pixel base, 13 designed pixels give
    // (13*14+5)/11 = 17.
    return std::max(1, (designedPixels * basePixels + kBasePixels / 2) / kBasePixels);
}

TQuantityForm::TQuantityForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("QuantityForm");
    setWindowTitle(QStringLiteral("Please Confirm.."));
    // With the customize hint and only the title hint, the title bar shows no close, minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Tahoma, 11 pixels high, where it is installed, as the main window has
    // it; the desktop's font otherwise. The larger texts keep their
    // proportion to it, so a desktop with larger fonts shows them larger.
    const QString family = WindowFontFamily(QFontDatabase::families());
    if (!family.isEmpty()) {
        QFont tahoma(family);
        tahoma.setPixelSize(kBasePixels);
        setFont(tahoma);
    }
    // All larger texts scale from this font, whether it is the Tahoma set above or the one
    // inherited.
    const QFont base = font();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PanelBorder = new QFrame(this);
    PanelBorder->setObjectName("PanelBorder");
    PanelBorder->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(PanelBorder, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setMinimumHeight(kButtonPanelHeight);
    layout->addWidget(Panel1);
    ButtonOk = new QPushButton(QStringLiteral("&Ok"), Panel1);
    ButtonOk->setObjectName("ButtonOk");
    // Default, so Enter in a line edit accepts. Cancel is not auto-default, so it never takes
    // Enter over when it gets focus.
    ButtonOk->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(Panel1);
    buttons->setContentsMargins(0, 8, 0, 8);
    buttons->setSpacing(10);
    buttons->addStretch(1);
    for (QPushButton* button : {ButtonOk, ButtonCancel}) {
        button->setMinimumWidth(kButtonWidth);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    StaticTextMainQuestion = new QLabel(PanelBorder);
    StaticTextMainQuestion->setObjectName("StaticTextMainQuestion");
    StaticTextMainQuestion->setTextFormat(Qt::PlainText);
    StaticTextMainQuestion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StaticTextMainQuestion->setWordWrap(true);
    StaticTextMainQuestion->setFont(PixelFont(base, QuantityFontPixels(base, kMainQuestionPixels)));
    // Reserves the scaled question box even for a short question.
    StaticTextMainQuestion->setMinimumHeight(QuestionBoxHeight());

    EditItemLabelCaption = new QLabel(QStringLiteral("Entry Label"), PanelBorder);
    EditItemLabelCaption->setObjectName("EditItemLabelCaption");
    EditItemLabel = new QLineEdit(PanelBorder);
    EditItemLabel->setObjectName("EditItemLabel");
    EditItemLabelCaption->setBuddy(EditItemLabel);

    StaticTextUnitQuestion = new QLabel(PanelBorder);
    StaticTextUnitQuestion->setObjectName("StaticTextUnitQuestion");
    StaticTextUnitQuestion->setTextFormat(Qt::PlainText);
    StaticTextUnitQuestion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StaticTextUnitQuestion->setWordWrap(true);
    StaticTextUnitQuestion->setFont(PixelFont(base, QuantityFontPixels(base, kUnitQuestionPixels)));

    StaticTextPointsLabel = new QLabel(QStringLiteral("POINTS"), PanelBorder);
    StaticTextPointsLabel->setObjectName("StaticTextPointsLabel");
    StaticTextPointsLabel->setAlignment(Qt::AlignCenter);
    StaticTextPointsLabel->setFont(PixelFont(base, QuantityFontPixels(base, kUnitQuestionPixels)));

    EditQuantityInput = new QLineEdit(QStringLiteral("1"), PanelBorder);
    EditQuantityInput->setObjectName("EditQuantityInput");
    const QFont quantityFont = PixelFont(base, QuantityFontPixels(base, kQuantityPixels));
    EditQuantityInput->setFont(quantityFont);
    // Four digits at least, whatever the font.
    EditQuantityInput->setFixedWidth(
        std::max(kQuantityWidth, QFontMetrics(quantityFont).horizontalAdvance(QStringLiteral("0000")) + 12));
    // At least the drawn height, and more if the larger font needs it.
    EditQuantityInput->setMinimumHeight(std::max(kQuantityHeight, EditQuantityInput->minimumSizeHint().height()));
    // Routes the field's Up and Down keys to the arrows; see eventFilter.
    EditQuantityInput->installEventFilter(this);
    UpDownQuantity = new TUpDown(PanelBorder);
    UpDownQuantity->setObjectName("UpDownQuantity");
    UpDownQuantity->setFixedWidth(kUpDownWidth);
    UpDownQuantity->SetAssociate(EditQuantityInput);
    // Matches the field's initial "1".
    UpDownQuantity->SetPosition(1);

    LabelComments = new QLabel(QStringLiteral("Your Optional Comments:"), PanelBorder);
    LabelComments->setObjectName("LabelComments");
    MemoComments = new QPlainTextEdit(PanelBorder);
    MemoComments->setObjectName("MemoComments");
    LabelComments->setBuddy(MemoComments);

    // One column of fields; the comments hang from the bottom edge, so they
    // move up with it when the quantity field is left out.
    auto* fields = new QVBoxLayout(PanelBorder);
    const int frame = PanelBorder->frameWidth();
    // The frame's width is taken off so the fields keep their drawn distances from the panel's
    // outer edge.
    fields->setContentsMargins(kFieldLeft - frame, kFieldTop - frame, kFieldLeft - frame, kFieldBottom - frame);
    fields->setSpacing(2);
    fields->addWidget(StaticTextMainQuestion);
    fields->addWidget(EditItemLabelCaption);
    fields->addWidget(EditItemLabel);
    fields->addWidget(StaticTextUnitQuestion);
    fields->addWidget(StaticTextPointsLabel);
    auto* quantity = new QHBoxLayout();
    quantity->setSpacing(0);
    quantity->addStretch(1);
    quantity->addWidget(EditQuantityInput);
    quantity->addWidget(UpDownQuantity);
    quantity->addStretch(1);
    fields->addLayout(quantity);
    // The stretch takes up spare height, so the comments stay at the bottom edge.
    fields->addStretch(1);
    fields->addWidget(LabelComments);
    fields->addWidget(MemoComments);

    // As drawn: an item with a quantity.
    SetLabelFieldVisible(false);
    StaticTextPointsLabel->setVisible(false);
    // The height Setup takes off when the quantity field is hidden.
    QuantityPartHeight = EditQuantityInput->minimumHeight();
    SetFormHeight(kClientHeight);
    FullHeight = height();
}

TQuantityForm::~TQuantityForm() = default;

int TQuantityForm::QuestionBoxHeight() const
{
    // Scales the 75-pixel box with the question font: at 17 pixels it is (75*17+6)/13 = 98.
    return (kQuestionHeight * QuantityFontPixels(font(), kMainQuestionPixels) + kMainQuestionPixels / 2) /
           kMainQuestionPixels;
}

void TQuantityForm::SetFormHeight(int newHeight)
{
    // The dialog keeps the size it is given unless its fields, as they are
    // shown now, need more: nothing in it is ever cut.
    LayOutNow(*this, true);
    // Includes the margins. The height-for-width call below covers the word-wrapped labels, whose
    // height depends on the width.
    const QSize needed = layout()->totalMinimumSize();
    const int w = std::max(kClientWidth, needed.width());
    const int h = std::max({newHeight, needed.height(), layout()->totalMinimumHeightForWidth(w)});
    // A fixed size, so the user cannot resize the dialog.
    setFixedSize(w, h);
    // A second pass places the children within the size just fixed.
    LayOutNow(*this, false);
}

void TQuantityForm::FitMainQuestion()
{
    // Fonts differ between desktops: a long question that would be cut off
    // in its box gets a slightly smaller one; one that even the smallest
    // cannot fit makes the box higher.
    const QString text = StaticTextMainQuestion->text();
    // Before the first layout the label may still be narrow, so the drawn field width is the lower
    // bound.
    const int boxWidth = std::max(kFieldWidth, StaticTextMainQuestion->width());
    const int boxHeight = QuestionBoxHeight();
    const int largest = QuantityFontPixels(font(), kMainQuestionPixels);
    const int smallest = QuantityFontPixels(font(), kSmallestQuestionPixels);
    QFont fitted = PixelFont(font(), largest);
    // Tries the largest size first and goes down. If none fits, the smallest is kept, and the
    // label's height-for-width then makes SetFormHeight give the dialog more height.
    for (int pixels = largest; pixels >= smallest; --pixels) {
        fitted.setPixelSize(pixels);
        // A 100000-pixel-high rectangle leaves the height unlimited, so only the width wraps the
        // text.
        const QRect needed = QFontMetrics(fitted).boundingRect(QRect(0, 0, boxWidth, 100000),
                                                               Qt::AlignHCenter | Qt::TextWordWrap, text);
        if (needed.height() <= boxHeight)
            break;
    }
    StaticTextMainQuestion->setFont(fitted);
}

void TQuantityForm::SetLabelFieldVisible(bool visible)
{
    EditItemLabel->setVisible(visible);
    EditItemLabelCaption->setVisible(visible);
}

void TQuantityForm::Setup(const std::string& caption, const std::string& mainQuestion, const std::string& unitQuestion,
                          const std::string& comments, int defaultUnits, int highestUnits, bool customMode)
{
    mainQuestion_ = mainQuestion;
    // A literal backslash-n in the stored text becomes a line break: mainQuestion_ keeps CR LF,
    // and the label is given LF.
    ReplaceAllAnsi(mainQuestion_, "\\n", "\r\n");

    setWindowTitle(ToQString(caption));
    // A label breaks lines at LF; a lone CR would show as a stray mark.
    QString shown = ToQString(mainQuestion_);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    StaticTextMainQuestion->setText(shown);
    FitMainQuestion();
    QString unitShown = ToQString(unitQuestion);
    unitShown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    StaticTextUnitQuestion->setText(unitShown);

    UpDownQuantity->SetPosition(defaultUnits);
    // -1 leaves the field empty, while the arrows start from the clamped position.
    EditQuantityInput->setText(defaultUnits == -1 ? QString() : QString::number(defaultUnits));

    QString memo = ToQString(comments);
    memo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    MemoComments->setPlainText(memo);

    // A quantity is asked only when more than one unit may be entered.
    const bool quantity = highestUnits > 1;
    EditQuantityInput->setVisible(quantity);
    UpDownQuantity->setVisible(quantity);
    SetLabelFieldVisible(customMode);
    StaticTextPointsLabel->setVisible(customMode);
    // Custom mode replaces the unit question with the label field and the POINTS caption.
    StaticTextUnitQuestion->setVisible(!customMode);
    // Set once the parts it holds are known.
    SetFormHeight(quantity ? FullHeight : FullHeight - (QuantityPartHeight + 5));
}

void TQuantityForm::FormShow()
{
    // isHidden reports an explicit hide made by Setup, independently of whether the dialog itself
    // is shown yet.
    if (!EditItemLabel->isHidden()) {
        EditItemLabel->selectAll();
        EditItemLabel->setFocus();
    } else if (!EditQuantityInput->isHidden()) {
        EditQuantityInput->selectAll();
        EditQuantityInput->setFocus();
    } else {
        MemoComments->setFocus();
    }
}

QuantityResults TQuantityForm::GetResults() const
{
    QuantityResults results;
    // Read from the field's text rather than the arrows' position, so typed text counts.
    results.units = StrToIntSafe(FromQString(EditQuantityInput->text()));
    std::string comments = FromQString(MemoComments->toPlainText());
    // Turns every line break into LF first, so an existing CR LF does not become CR CR LF:
    // "a\r\nb\nc" gives "a\r\nb\r\nc".
    ReplaceAll(comments, "\r\n", "\n");
    ReplaceAll(comments, "\n", "\r\n");
    results.comments = comments;
    results.label = FromQString(EditItemLabel->text());
    return results;
}

void TQuantityForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the available area of the dialog's screen, or of the primary screen when it has
    // none.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormShow();
}

bool TQuantityForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == EditQuantityInput && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            UpDownQuantity->Step(key == Qt::Key_Up ? 1 : -1);
            // Consumed, so the line edit does not also handle the key.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
