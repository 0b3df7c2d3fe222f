#include "QuantityEntryFormUnit.h"

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QToolButton>
#include <charconv>

#include "Hnodes.h"
#include "NodeKeys.h"
#include "Nxutils_mini.h"
#include "QtText.h"

TQuantityForm* QuantityForm = nullptr;

namespace {

constexpr int kClientWidth = 368;
constexpr int kClientHeight = 371;
constexpr int kButtonPanelHeight = 41;
constexpr int kFieldLeft = 24;
constexpr int kFieldWidth = 320;
constexpr int kMainQuestionPixels = 13;
constexpr int kSmallestQuestionPixels = 9;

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
    const std::string bytes = text.trimmed().toStdString();
    if (bytes.empty())
        return false;
    const char* first = bytes.data();
    const char* last = first + bytes.size();
    if (*first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

}  // namespace

// ---- the item's texts ---------------------------------------------------------

QuantityPrompt PrepareQuantityPrompt(const HNodeT* item)
{
    auto get = [item](const char* key, const char* fallback) {
        return item ? item->properties.GetString(key, fallback) : std::string(fallback);
    };

    QuantityPrompt prompt;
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
    if (prompt.mainQuestion.empty())
        prompt.mainQuestion = get(nodekey::kDescription, "");
    prompt.unitQuestion = get(nodekey::kUnitsQuestion, "");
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
    int current = position_;
    if (associate_) {
        int typed = 0;
        if (ParseWholeNumber(associate_->text(), typed))
            current = Clamp(typed);
    }
    const long long next = static_cast<long long>(current) + delta;
    SetPosition(next > Max ? Max : (next < Min ? Min : static_cast<int>(next)));
    if (associate_) {
        associate_->setText(QString::number(position_));
        associate_->selectAll();
    }
}

void TUpDown::resizeEvent(QResizeEvent* event)
{
    const int half = height() / 2;
    ButtonUp->setGeometry(0, 0, width(), half);
    ButtonDown->setGeometry(0, half, width(), height() - half);
    QWidget::resizeEvent(event);
}

// ---- TQuantityForm ------------------------------------------------------------

TQuantityForm::TQuantityForm(QWidget* owner) : QDialog(owner)
{
    setObjectName("QuantityForm");
    setWindowTitle(QStringLiteral("Please Confirm.."));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(11);
    setFont(tahoma);

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    ButtonOk = new QPushButton(QStringLiteral("&Ok"), Panel1);
    ButtonOk->setObjectName("ButtonOk");
    ButtonOk->setDefault(true);
    ButtonOk->setGeometry(104, 8, 75, 25);
    ButtonCancel = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonCancel->setAutoDefault(false);
    ButtonCancel->setGeometry(189, 8, 75, 25);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    PanelBorder = new QFrame(this);
    PanelBorder->setObjectName("PanelBorder");
    PanelBorder->setFrameShape(QFrame::StyledPanel);

    StaticTextMainQuestion = new QLabel(PanelBorder);
    StaticTextMainQuestion->setObjectName("StaticTextMainQuestion");
    StaticTextMainQuestion->setTextFormat(Qt::PlainText);
    StaticTextMainQuestion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StaticTextMainQuestion->setWordWrap(true);
    StaticTextMainQuestion->setFont(PixelFont(tahoma, kMainQuestionPixels));
    StaticTextMainQuestion->setGeometry(kFieldLeft, 19, kFieldWidth, 75);

    EditItemLabelCaption = new QLabel(QStringLiteral("Entry Label"), PanelBorder);
    EditItemLabelCaption->setObjectName("EditItemLabelCaption");
    EditItemLabelCaption->setGeometry(kFieldLeft, 95, kFieldWidth, 14);
    EditItemLabel = new QLineEdit(PanelBorder);
    EditItemLabel->setObjectName("EditItemLabel");
    EditItemLabel->setGeometry(kFieldLeft, 110, kFieldWidth, 21);
    EditItemLabelCaption->setBuddy(EditItemLabel);

    StaticTextUnitQuestion = new QLabel(PanelBorder);
    StaticTextUnitQuestion->setObjectName("StaticTextUnitQuestion");
    StaticTextUnitQuestion->setTextFormat(Qt::PlainText);
    StaticTextUnitQuestion->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    StaticTextUnitQuestion->setWordWrap(true);
    StaticTextUnitQuestion->setFont(PixelFont(tahoma, 19));
    StaticTextUnitQuestion->setGeometry(kFieldLeft, 117, kFieldWidth, 54);

    StaticTextPointsLabel = new QLabel(QStringLiteral("POINTS"), PanelBorder);
    StaticTextPointsLabel->setObjectName("StaticTextPointsLabel");
    StaticTextPointsLabel->setAlignment(Qt::AlignCenter);
    StaticTextPointsLabel->setFont(PixelFont(tahoma, 19));
    StaticTextPointsLabel->setGeometry(kFieldLeft, 144, kFieldWidth, 25);

    constexpr int kQuantityWidth = 94;
    constexpr int kUpDownWidth = 17;
    const int quantityLeft = (kClientWidth - kQuantityWidth - kUpDownWidth) / 2;
    EditQuantityInput = new QLineEdit(QStringLiteral("1"), PanelBorder);
    EditQuantityInput->setObjectName("EditQuantityInput");
    EditQuantityInput->setFont(PixelFont(tahoma, 32));
    EditQuantityInput->setGeometry(quantityLeft, 172, kQuantityWidth, 47);
    EditQuantityInput->installEventFilter(this);
    UpDownQuantity = new TUpDown(PanelBorder);
    UpDownQuantity->setObjectName("UpDownQuantity");
    UpDownQuantity->setGeometry(quantityLeft + kQuantityWidth, 172, kUpDownWidth, 47);
    UpDownQuantity->SetAssociate(EditQuantityInput);
    UpDownQuantity->SetPosition(1);

    LabelComments = new QLabel(QStringLiteral("Your Optional Comments:"), PanelBorder);
    LabelComments->setObjectName("LabelComments");
    MemoComments = new QPlainTextEdit(PanelBorder);
    MemoComments->setObjectName("MemoComments");
    LabelComments->setBuddy(MemoComments);

    SetFormHeight(kClientHeight);
    FullHeight = height();
    QuantityPartHeight = EditQuantityInput->height();
}

TQuantityForm::~TQuantityForm() = default;

void TQuantityForm::SetFormHeight(int newHeight)
{
    setFixedSize(kClientWidth, newHeight);
    // A hidden dialog gets its resize event only when shown; the layout must
    // be right before that.
    PlaceAtBottom();
}

void TQuantityForm::PlaceAtBottom()
{
    // The comments hang from the bottom edge, so they move up with it when
    // the quantity field is left out.
    const int w = width();
    const int panelHeight = height() - kButtonPanelHeight;
    Panel1->setGeometry(0, panelHeight, w, kButtonPanelHeight);
    PanelBorder->setGeometry(0, 0, w, panelHeight);
    MemoComments->setGeometry(kFieldLeft, panelHeight - 72, kFieldWidth, 52);
    LabelComments->setGeometry(kFieldLeft, panelHeight - 90, kFieldWidth, 16);
}

void TQuantityForm::resizeEvent(QResizeEvent* event)
{
    PlaceAtBottom();
    QDialog::resizeEvent(event);
}

void TQuantityForm::FitMainQuestion()
{
    // Fonts differ between desktops: a long question that would be cut off
    // at the designed size gets a slightly smaller one.
    const QRect box = StaticTextMainQuestion->geometry();
    const QString text = StaticTextMainQuestion->text();
    QFont fitted = PixelFont(font(), kMainQuestionPixels);
    for (int pixels = kMainQuestionPixels; pixels >= kSmallestQuestionPixels; --pixels) {
        fitted.setPixelSize(pixels);
        const QRect needed = QFontMetrics(fitted).boundingRect(QRect(0, 0, box.width(), 100000),
                                                               Qt::AlignHCenter | Qt::TextWordWrap, text);
        if (needed.height() <= box.height())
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
    EditQuantityInput->setText(defaultUnits == -1 ? QString() : QString::number(defaultUnits));

    QString memo = ToQString(comments);
    memo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    MemoComments->setPlainText(memo);

    if (highestUnits > 1) {
        StaticTextUnitQuestion->setVisible(false);
        EditQuantityInput->setVisible(true);
        UpDownQuantity->setVisible(true);
        SetFormHeight(FullHeight);
    } else {
        StaticTextUnitQuestion->setVisible(true);
        EditQuantityInput->setVisible(false);
        UpDownQuantity->setVisible(false);
        SetFormHeight(FullHeight - (QuantityPartHeight + 5));
    }

    if (customMode) {
        SetLabelFieldVisible(true);
        StaticTextPointsLabel->setVisible(true);
        StaticTextUnitQuestion->setVisible(false);
    } else {
        SetLabelFieldVisible(false);
        StaticTextPointsLabel->setVisible(false);
        StaticTextUnitQuestion->setVisible(true);
    }
}

void TQuantityForm::FormShow()
{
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
    results.units = StrToIntSafe(FromQString(EditQuantityInput->text()));
    std::string comments = FromQString(MemoComments->toPlainText());
    ReplaceAll(comments, "\r\n", "\n");
    ReplaceAll(comments, "\n", "\r\n");
    results.comments = comments;
    results.label = FromQString(EditItemLabel->text());
    return results;
}

void TQuantityForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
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
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
