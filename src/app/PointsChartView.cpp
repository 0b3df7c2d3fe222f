#include "PointsChartView.h"

#include <QApplication>
#include <QChart>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QGraphicsLayout>
#include <QLabel>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRubberBand>
#include <QScreen>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "QtText.h"

namespace {

const char* const kChartTitle = "Points Accumulated Over Time";
const QColor kLineColour(128, 128, 128);
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kGradientTop(234, 234, 234);
const QColor kAxisLineColour(64, 64, 64);
const QColor kGridColour(169, 169, 169);
// Between the chart's edge and what it draws: left, top, right, bottom.
const QMargins kChartMargins(62, 12, 36, 54);
// Font heights in pixels at 96 dots per inch; larger fonts make them larger.
constexpr int kTitlePixels = 19;
constexpr int kLabelPixels = 11;
constexpr qreal kMarkerSize = 8.0;
// Over the line, under anything the chart puts above its series.
constexpr qreal kMarkersZ = 4.5;
constexpr int kTipMilliseconds = 9000;
// Where a tip stands from the mouse, as the desktop's own tips do.
const QPoint kTipOffset(2, 16);
// Labels of the left axis stand at least this many label heights apart;
// those of the bottom axis at least this many widest labels. Close enough
// for three labels or more on the plot of the window's first size.
constexpr double kLeftLabelSpacing = 1.3;
constexpr double kBottomLabelSpacing = 1.6;
// Qt Charts lays every axis label out as a text document with this margin,
// and shares a length among an axis's labels less this padding on either
// side of each: a label larger than its share is drawn cut short, as "...".
// (The lengths it shares are in LabelRoom.)
constexpr qreal kLabelDocumentMargin = 0.5;
constexpr double kLabelPadding = 4.0;
// Before the chart has a size, points are chosen for a plot this wide.
constexpr int kDefaultColumns = 1000;
// Steps that change the labels' widths move the plot's edges, and the room
// the steps were fitted to: they are fitted again at most this often.
constexpr int kLabelFitRounds = 4;

QFont ChartFont(int pixels)
{
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Verdana"))
                                      ? QStringLiteral("Verdana")
                                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pixels * 72.0 / 96.0);
    return font;
}

// Light grey at the top to white at the bottom of whatever it fills.
QBrush GreyToWhite()
{
    QLinearGradient gradient(0.0, 0.0, 0.0, 1.0);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0.0, kGradientTop);
    gradient.setColorAt(1.0, Qt::white);
    return QBrush(gradient);
}

QValueAxis* NewAxis(const char* name)
{
    auto* axis = new QValueAxis();
    axis->setObjectName(QString::fromLatin1(name));
    axis->setLinePenColor(kAxisLineColour);
    axis->setGridLineColor(kGridColour);
    axis->setMinorGridLineVisible(false);
    axis->setLabelsFont(ChartFont(kLabelPixels));
    axis->setLabelsColor(Qt::black);
    axis->setTickInterval(1.0);
    axis->setTickAnchor(0.0);
    axis->setTickType(QValueAxis::TicksDynamic);
    return axis;
}

// The boxes the chart lays an axis's labels out in, in its font and number
// format of the moment.
class AxisLabelBoxes {
public:
    AxisLabelBoxes(const QValueAxis* axis, const QLocale& locale) : Locale(locale)
    {
        Document.setDocumentMargin(kLabelDocumentMargin);
        Document.setDefaultFont(axis->labelsFont());
    }

    QSizeF Of(double value, int decimals)
    {
        Document.setPlainText(Locale.toString(value, 'f', decimals));
        return Document.size();
    }

private:
    QLocale Locale;
    QTextDocument Document;
};

// What a chart keeps free around what it lays out: its margins and those
// of its layout.
QMarginsF ContentsMargins(const QChart& chart)
{
    qreal left = 0.0;
    qreal top = 0.0;
    qreal right = 0.0;
    qreal bottom = 0.0;
    if (const QGraphicsLayout* layout = chart.layout())
        layout->getContentsMargins(&left, &top, &right, &bottom);
    return QMarginsF(chart.margins()) + QMarginsF(left, top, right, bottom);
}

QString LabelFormat(double step)
{
    return QStringLiteral("%.%1f").arg(AxisLabelDecimals(step));
}

bool SetLabelStep(QValueAxis* axis, double step)
{
    bool changed = false;
    if (axis->tickInterval() != step) {
        axis->setTickInterval(step);
        changed = true;
    }
    const QString format = LabelFormat(step);
    if (axis->labelFormat() != format) {
        axis->setLabelFormat(format);
        changed = true;
    }
    return changed;
}

// The axis makes a label for every step of its range at once: a wide range
// must never meet a small step, not even for a moment.
void SetAxisRange(QValueAxis* axis, const ChartAxisRangeT& range, double step)
{
    if (step > axis->tickInterval())
        SetLabelStep(axis, step);
    axis->setRange(range.minimum, range.maximum);
    SetLabelStep(axis, step);
}

// The lines of text broken where they are wider than width pixels in font.
QString WrapLines(const QString& text, const QFont& font, double width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList wrapped;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine part = layout.createLine(); part.isValid(); part = layout.createLine()) {
            part.setLineWidth(std::max(1.0, width));
            wrapped << line.mid(part.textStart(), part.textLength()).trimmed();
        }
        layout.endLayout();
        if (line.isEmpty())
            wrapped << QString();
    }
    return wrapped.join(QLatin1Char('\n'));
}

// A tip of plain text, one line per line of its text: lines are never
// wrapped, unless one is wider than the screen. It looks like the desktop's
// own tips but is shown and hidden by the chart alone.
class ChartTip : public QLabel {
public:
    explicit ChartTip(QWidget* owner) : QLabel(owner, Qt::ToolTip | Qt::BypassGraphicsProxyWidget)
    {
        setObjectName(QStringLiteral("ChartTip"));
        setTextFormat(Qt::PlainText);
        setForegroundRole(QPalette::ToolTipText);
        setBackgroundRole(QPalette::ToolTipBase);
        setPalette(QToolTip::palette());
        setFont(QToolTip::font());
        ensurePolished();
        setMargin(1 + style()->pixelMetric(QStyle::PM_ToolTipLabelFrameWidth, nullptr, this));
        setFrameStyle(QFrame::NoFrame);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setIndent(1);
        setWindowOpacity(style()->styleHint(QStyle::SH_ToolTipLabel_Opacity, nullptr, this) / 255.0);
    }

    void ShowAt(const QString& text, const QPoint& cursor)
    {
        const QScreen* screen = QGuiApplication::screenAt(cursor);
        if (!screen)
            screen = parentWidget() ? parentWidget()->screen() : nullptr;
        const QRect area = screen ? screen->availableGeometry() : QRect();
        setText(text);
        QSize size = sizeHint();
        if (area.isValid() && size.width() > area.width()) {
            // Between words where it can, within a word that is wider than
            // the screen alone.
            const double frame = size.width() - WidestLine(text);
            setText(WrappedText(text, area.width() - frame));
            size = sizeHint();
        }
        resize(size);
        QPoint at = cursor + kTipOffset;
        if (area.isValid()) {
            if (at.x() + size.width() > area.x() + area.width())
                at.setX(std::max(area.x(), area.x() + area.width() - size.width()));
            if (at.y() + size.height() > area.y() + area.height())
                at.setY(cursor.y() - kTipOffset.y() / 4 - size.height());
            at.setY(std::max(at.y(), area.y()));
        }
        move(at);
        show();
        raise();
    }

private:
    double WidestLine(const QString& text) const
    {
        const QFontMetricsF metrics(font());
        double widest = 0.0;
        for (const QString& line : text.split(QLatin1Char('\n')))
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    }

    QString WrappedText(const QString& text, double width) const { return WrapLines(text, font(), width); }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            QStylePainter painter(this);
            QStyleOptionFrame option;
            option.initFrom(this);
            painter.drawPrimitive(QStyle::PE_PanelTipLabel, option);
        }
        QLabel::paintEvent(event);
    }
};

}  // namespace

// The markers, drawn by the chart itself in one pass in entry order, so that
// a later marker is always drawn over an earlier one whatever their colours.
class ChartMarkersItem : public QGraphicsItem {
public:
    ChartMarkersItem(const PointsChartView& view, QGraphicsItem* parent) : QGraphicsItem(parent), View(view)
    {
        setZValue(kMarkersZ);
        setAcceptedMouseButtons(Qt::NoButton);
    }

    QRectF boundingRect() const override { return Bounds; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override { View.PaintMarkers(*painter); }

    // The plot area changed: the markers reach this far.
    void Fit(const QRectF& plot)
    {
        const QRectF bounds = plot.adjusted(-kMarkerSize, -kMarkerSize, kMarkerSize, kMarkerSize);
        if (bounds != Bounds) {
            prepareGeometryChange();
            Bounds = bounds;
        }
        update();
    }

private:
    const PointsChartView& View;
    QRectF Bounds;
};

PointsChartView::PointsChartView(QWidget* parent) : QChartView(new QChart(), parent)
{
    BuildChart();
    setRenderHint(QPainter::Antialiasing, true);
    setRubberBand(QChartView::RectangleRubberBand);
    viewport()->setMouseTracking(true);
    Tip = new ChartTip(this);
    TipTimer = new QTimer(this);
    TipTimer->setSingleShot(true);
    TipTimer->setInterval(kTipMilliseconds);
    connect(TipTimer, &QTimer::timeout, this, [this] { Tip->hide(); });
}

PointsChartView::~PointsChartView() = default;

void PointsChartView::BuildChart()
{
    QChart* c = chart();
    c->setTitle(QString::fromUtf8(kChartTitle));
    c->setTitleFont(ChartFont(kTitlePixels));
    c->setTitleBrush(QBrush(Qt::black));
    c->legend()->hide();
    c->setMargins(kChartMargins);
    c->setBackgroundRoundness(0);
    c->setBackgroundBrush(GreyToWhite());
    c->setBackgroundPen(Qt::NoPen);
    c->setPlotAreaBackgroundBrush(GreyToWhite());
    // The axes draw the plot's left and bottom edges: a frame would draw
    // them a second time, a fraction of a pixel away.
    c->setPlotAreaBackgroundPen(Qt::NoPen);
    c->setPlotAreaBackgroundVisible(true);
    c->setDropShadowEnabled(false);
    c->setAnimationOptions(QChart::NoAnimation);
    // Amounts as the program writes them: "1,234".
    c->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    c->setLocalizeNumbers(true);

    PointSeries = new QLineSeries();
    PointSeries->setObjectName(QStringLiteral("PointSeries"));
    PointSeries->setPen(QPen(kLineColour, 1.0));
    BottomAxis = NewAxis("BottomAxis");
    LeftAxis = NewAxis("LeftAxis");
    c->addAxis(BottomAxis, Qt::AlignBottom);
    c->addAxis(LeftAxis, Qt::AlignLeft);
    c->addSeries(PointSeries);
    PointSeries->attachAxis(BottomAxis);
    PointSeries->attachAxis(LeftAxis);
    Markers = new ChartMarkersItem(*this, c);

    const ChartPointsT none;
    FullBottom = BottomAxisRange(none);
    FullLeft = LeftAxisRange(none);
    BottomAxis->setRange(FullBottom.minimum, FullBottom.maximum);
    LeftAxis->setRange(FullLeft.minimum, FullLeft.maximum);
    Extremes.Update(AllPoints, 0);

    FitLeastSize();
    connect(c, &QChart::plotAreaChanged, this, [this] { PlotAreaChanged(); });
    connect(BottomAxis, &QValueAxis::rangeChanged, this, [this] { Redraw(false); });
    connect(LeftAxis, &QValueAxis::rangeChanged, this, [this] { Redraw(false); });
    // Labels of another size need other steps, even where the plot stays,
    // and another least size.
    for (QValueAxis* axis : {BottomAxis, LeftAxis})
        connect(axis, &QAbstractAxis::labelsFontChanged, this, [this] {
            FitLeastSize();
            FitLabelStepsLater();
        });
    Redraw(true);
}

void PointsChartView::SetPoints(const ChartPointsT& points, bool asCurrency)
{
    const std::vector<ChartPointT>& incoming = points.points;
    // A point held equal in every part to the incoming one is that point,
    // even where its entry's node went meanwhile and a new one took its
    // place: only what differs is taken in.
    const std::size_t common = std::min(AllPoints.size(), incoming.size());
    const std::size_t same = static_cast<std::size_t>(
        std::mismatch(AllPoints.begin(), AllPoints.begin() + static_cast<std::ptrdiff_t>(common), incoming.begin(),
                      [](const ChartPointT& a, const ChartPointT& b) {
                          return a.x == b.x && a.y == b.y && a.points == b.points && a.entry == b.entry;
                      })
            .first -
        AllPoints.begin());
    AllPoints.resize(same);
    AllPoints.insert(AllPoints.end(), incoming.begin() + static_cast<std::ptrdiff_t>(same), incoming.end());
    Extremes.Update(AllPoints, same);
    EntriesKnown = true;
    AsCurrency = asCurrency;
    HideTip();
    FullBottom = BottomAxisRange(points);
    FullLeft = LeftAxisRange(points);
    // The points are new: drawn anew even where the ranges stay.
    DrawnColumns = 0;
    ShowAll();
}

void PointsChartView::ShowAll()
{
    ShowRange(FullBottom, FullLeft);
}

void PointsChartView::ShowRange(const ChartAxisRangeT& bottom, const ChartAxisRangeT& left)
{
    const LabelSteps steps = LabelStepsFor(bottom, left);
    Redrawing = true;
    SetAxisRange(BottomAxis, bottom, steps.bottom);
    SetAxisRange(LeftAxis, left, steps.left);
    Redrawing = false;
    Redraw(false);
    Relayout();
}

void PointsChartView::Relayout()
{
    // The axes make their labels when the chart is laid out: now, so that
    // no paint shows labels of the last range or step.
    if (QGraphicsLayout* layout = chart()->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

void PointsChartView::FitLeastSize()
{
    // The view takes the chart's least size for its own at every resize;
    // until then, it is given it here.
    const QSizeF least = LeastChartSize();
    chart()->setMinimumSize(least);
    setMinimumSize(least.toSize());
}

QSizeF PointsChartView::LeastChartSize() const
{
    // A plot on which any range of totals, and any range of the numbers of
    // a diary of up to 99,999 entries, shows three whole labels or more.
    // Three labels need a step of at most a third of the range; labels a
    // label's height apart, one of at least the range times that height
    // over the plot's: with steps of 1, 2, 2.5 and 5 times a power of ten,
    // never more than twice the next finer one, a plot six label heights
    // tall always has one. The bottom axis shares only the plot's width,
    // and every label there takes its padding too: seven of them.
    // Around the plot the title and the axes' labels, in the fonts of the
    // moment.
    const QChart* c = chart();
    const QSizeF left = AxisLabelBoxes(LeftAxis, c->locale()).Of(-999999.0, 0);
    const QSizeF bottom = AxisLabelBoxes(BottomAxis, c->locale()).Of(99999.0, 0);
    const double padded = 2.0 * kLabelPadding;
    const QSizeF plot(7.0 * (bottom.width() + padded), 6.0 * left.height());
    QTextDocument title;
    title.setDocumentMargin(kLabelDocumentMargin);
    title.setDefaultFont(c->titleFont());
    title.setPlainText(c->title());
    const QMarginsF margins = ContentsMargins(*c);
    // The title stands in space of about half its height again; the bottom
    // axis's last label reaches half its width past the plot.
    const double width =
        margins.left() + left.width() + padded + plot.width() + bottom.width() / 2.0 + margins.right();
    const double height =
        margins.top() + 1.5 * title.size().height() + plot.height() + bottom.height() + padded + margins.bottom();
    return QSizeF(std::ceil(width), std::ceil(height));
}

PointsChartView::LabelRooms PointsChartView::LabelRoom() const
{
    QRectF plot = chart()->plotArea();
    if (plot.width() < 1.0 || plot.height() < 1.0)
        plot = QRectF(0.0, 0.0, kDefaultColumns, kDefaultColumns / 2.0);
    // The bottom axis's labels share more than the plot's width. The left
    // axis's share the height from the chart's top to the bottom of what it
    // lays out within its margins, the bottom axis's labels included.
    const double contentsBottom = chart()->size().height() - ContentsMargins(*chart()).bottom();
    return {{plot.width(), plot.width(), kLabelPadding},
            {plot.height(), std::max(contentsBottom, plot.bottom()), kLabelPadding}};
}

PointsChartView::LabelSteps PointsChartView::LabelStepsFor(const ChartAxisRangeT& bottom,
                                                           const ChartAxisRangeT& left) const
{
    const LabelRooms room = LabelRoom();
    AxisLabelBoxes bottomBoxes(BottomAxis, chart()->locale());
    AxisLabelBoxes leftBoxes(LeftAxis, chart()->locale());
    // Entry numbers are whole: the bottom axis never steps by less than one.
    return {FittingAxisLabelStep(bottom, room.bottom, kBottomLabelSpacing, 1.0,
                                 [&](double value, int decimals) { return bottomBoxes.Of(value, decimals).width(); }),
            FittingAxisLabelStep(left, room.left, kLeftLabelSpacing, 0.0,
                                 [&](double value, int decimals) { return leftBoxes.Of(value, decimals).height(); })};
}

bool PointsChartView::FitLabelSteps()
{
    const QRectF plot = chart()->plotArea();
    if (plot.width() < 1.0 || plot.height() < 1.0)
        return false;
    const LabelSteps steps = LabelStepsFor({BottomAxis->min(), BottomAxis->max()},
                                           {LeftAxis->min(), LeftAxis->max()});
    const bool bottomChanged = SetLabelStep(BottomAxis, steps.bottom);
    const bool leftChanged = SetLabelStep(LeftAxis, steps.left);
    return bottomChanged || leftChanged;
}

void PointsChartView::PlotAreaChanged()
{
    Markers->Fit(chart()->plotArea());
    Redraw(false);
    FitLabelStepsLater();
}

void PointsChartView::FitLabelStepsLater()
{
    // The chart is laying itself out: a label step changed now would show
    // only at its next layout, so the steps are fitted once it is done, and
    // a step that changed lays the chart out again.
    if (RelayoutPending)
        return;
    RelayoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            RelayoutPending = false;
            if (FitLabelSteps())
                Relayout();
        },
        Qt::QueuedConnection);
}

void PointsChartView::ForgetEntries()
{
    EntriesKnown = false;
    HideTip();
}

void PointsChartView::Redraw(bool force)
{
    if (Redrawing)
        return;
    Redrawing = true;
    const QRectF plot = chart()->plotArea();
    const int columns = plot.width() >= 1.0 ? static_cast<int>(std::lround(plot.width())) : kDefaultColumns;
    const double minimum = BottomAxis->min();
    const double maximum = BottomAxis->max();
    if (force || columns != DrawnColumns || minimum != DrawnMinimum || maximum != DrawnMaximum) {
        DrawnColumns = columns;
        DrawnMinimum = minimum;
        DrawnMaximum = maximum;
        SampleChartLine(AllPoints, Extremes, minimum, maximum, columns, LineIndices);
        QList<QPointF> line;
        line.reserve(static_cast<qsizetype>(LineIndices.size()));
        for (const int i : LineIndices)
            line.append(QPointF(AllPoints[static_cast<std::size_t>(i)].x, AllPoints[static_cast<std::size_t>(i)].y));
        PointSeries->replace(line);
    }
    Markers->update();
    Redrawing = false;
}

PointsChartView::MarkerFrame PointsChartView::FrameFor(const QTransform& chartToDevice) const
{
    MarkerFrame frame;
    const QRectF plot = chart()->plotArea();
    const double xSpan = BottomAxis->max() - BottomAxis->min();
    const double ySpan = LeftAxis->max() - LeftAxis->min();
    // Scaled and moved, never turned: the screen and the printed page.
    if (plot.width() < 1.0 || plot.height() < 1.0 || !(xSpan > 0.0) || !(ySpan > 0.0) ||
        chartToDevice.type() > QTransform::TxScale || !(chartToDevice.m11() > 0.0) || !(chartToDevice.m22() > 0.0))
        return frame;
    const double kx = plot.width() / xSpan;
    const double ky = plot.height() / ySpan;
    ChartMarkerGridT& grid = frame.grid;
    grid.xScale = chartToDevice.m11() * kx;
    grid.xOffset = chartToDevice.m11() * (plot.left() - BottomAxis->min() * kx) + chartToDevice.dx();
    grid.yScale = -chartToDevice.m22() * ky;
    grid.yOffset = chartToDevice.m22() * (plot.bottom() + LeftAxis->min() * ky) + chartToDevice.dy();
    grid.size = std::max(1, static_cast<int>(std::lround(kMarkerSize * chartToDevice.m11())));
    // Showing all, a marker whose middle lies on the plot shows whole, over
    // the axes too (a total of 0 lies on the bottom axis); zoomed in, the
    // markers are cut at the plot's edges, as the line is.
    const bool all = BottomAxis->min() == FullBottom.minimum && BottomAxis->max() == FullBottom.maximum &&
                     LeftAxis->min() == FullLeft.minimum && LeftAxis->max() == FullLeft.maximum;
    const double half = all ? grid.size / 2 : 0;
    const QRectF device = chartToDevice.mapRect(plot).adjusted(-half, -half, half, half);
    frame.clip = QRect(QPoint(static_cast<int>(std::lround(device.left())), static_cast<int>(std::lround(device.top()))),
                       QPoint(static_cast<int>(std::lround(device.right())) - 1,
                              static_cast<int>(std::lround(device.bottom())) - 1));
    // A marker just outside the range still reaches into the plot.
    const double reach = grid.size / grid.xScale;
    frame.range = ChartPointsBetween(AllPoints, BottomAxis->min() - reach, BottomAxis->max() + reach);
    frame.valid = true;
    return frame;
}

QTransform PointsChartView::ScreenTransform() const
{
    const qreal ratio = viewport()->devicePixelRatioF();
    return Markers->sceneTransform() * viewportTransform() * QTransform::fromScale(ratio, ratio);
}

void PointsChartView::PaintMarkers(QPainter& painter) const
{
    const MarkerFrame frame = FrameFor(painter.deviceTransform());
    if (!frame.valid || frame.range.first >= frame.range.end)
        return;
    std::vector<int> drawn;
    if (DrawEveryMarker) {
        for (int i = frame.range.first; i < frame.range.end; ++i)
            drawn.push_back(i);
    } else {
        VisibleChartMarkers(AllPoints, Extremes, frame.grid, frame.range.first, frame.range.end, drawn);
    }
    painter.save();
    // In whole device pixels: markers at one pixel cover each other exactly.
    // What stays after a reset is the device's own scale (a screen of more
    // pixels than its size says), undone too.
    painter.resetTransform();
    painter.setWorldTransform(painter.deviceTransform().inverted());
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(frame.clip, Qt::IntersectClip);
    const int size = frame.grid.size;
    for (const int i : drawn) {
        const ChartPointT& point = AllPoints[static_cast<std::size_t>(i)];
        const long long left = frame.grid.Start(frame.grid.Column(point.x));
        const long long top = frame.grid.Start(frame.grid.Row(point.y));
        // Far outside the device: clipped away in any case.
        if (left < frame.clip.left() - size || left > frame.clip.right() || top < frame.clip.top() - size ||
            top > frame.clip.bottom())
            continue;
        painter.fillRect(QRect(static_cast<int>(left), static_cast<int>(top), size, size),
                         ChartPointColour(point.points) == ChartPointColourT::Red ? kRed : kBlue);
    }
    painter.restore();
}

std::vector<int> PointsChartView::DrawnMarkers()
{
    std::vector<int> drawn;
    const MarkerFrame frame = FrameFor(ScreenTransform());
    if (!frame.valid)
        return drawn;
    if (DrawEveryMarker) {
        for (int i = frame.range.first; i < frame.range.end; ++i)
            drawn.push_back(i);
    } else {
        VisibleChartMarkers(AllPoints, Extremes, frame.grid, frame.range.first, frame.range.end, drawn);
    }
    return drawn;
}

void PointsChartView::SetDrawEveryMarker(bool every)
{
    DrawEveryMarker = every;
    Markers->update();
}

int PointsChartView::PointIndexAt(const QPoint& pos)
{
    if (!EntriesKnown || AllPoints.empty())
        return -1;
    const MarkerFrame frame = FrameFor(ScreenTransform());
    if (!frame.valid)
        return -1;
    // The device pixel under the middle of the mouse's pixel.
    const qreal ratio = viewport()->devicePixelRatioF();
    const QPoint pixel(static_cast<int>(std::floor((pos.x() + 0.5) * ratio)),
                       static_cast<int>(std::floor((pos.y() + 0.5) * ratio)));
    if (!frame.clip.contains(pixel))
        return -1;
    return TopChartMarkerAt(AllPoints, frame.grid, frame.range.first, frame.range.end, pixel.x(), pixel.y());
}

QString PointsChartView::TipTextAt(const QPoint& pos)
{
    return TipTextOf(PointIndexAt(pos));
}

QString PointsChartView::TipTextOf(int index) const
{
    if (index < 0 || static_cast<std::size_t>(index) >= AllPoints.size())
        return QString();
    const ChartPointT& point = AllPoints[static_cast<std::size_t>(index)];
    return ToQString(ChartTipText(point.entry, point.points, AsCurrency));
}

QPoint PointsChartView::ViewportPositionOf(const ChartPointT& point)
{
    const MarkerFrame frame = FrameFor(ScreenTransform());
    if (!frame.valid)
        return QPoint();
    const qreal ratio = viewport()->devicePixelRatioF();
    return QPoint(static_cast<int>(std::floor(static_cast<double>(frame.grid.Column(point.x)) / ratio)),
                  static_cast<int>(std::floor(static_cast<double>(frame.grid.Row(point.y)) / ratio)));
}

void PointsChartView::ShowTip(int index, const QPoint& globalPos)
{
    if (index == TipIndex)
        return;
    TipIndex = index;
    const QString text = TipTextOf(index);
    if (text.isEmpty()) {
        Tip->hide();
        TipTimer->stop();
        return;
    }
    static_cast<ChartTip*>(Tip)->ShowAt(text, globalPos);
    TipTimer->start();
}

void PointsChartView::HideTip()
{
    TipIndex = -1;
    TipTimer->stop();
    Tip->hide();
}

bool PointsChartView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ToolTip:
        // The chart shows its tips itself; the scene would hide them.
        event->accept();
        return true;
    case QEvent::Wheel:
        HideTip();
        break;
    default:
        break;
    }
    return QChartView::viewportEvent(event);
}

void PointsChartView::mousePressEvent(QMouseEvent* event)
{
    HideTip();
    PressPosition = event->position().toPoint();
    Dragging = event->button() == Qt::LeftButton;
    QChartView::mousePressEvent(event);
}

void PointsChartView::mouseMoveEvent(QMouseEvent* event)
{
    QChartView::mouseMoveEvent(event);
    if (event->buttons() == Qt::NoButton)
        ShowTip(PointIndexAt(event->position().toPoint()), event->globalPosition().toPoint());
}

void PointsChartView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        ShowAll();
        event->accept();
        return;
    }
    QRubberBand* band = findChild<QRubberBand*>();
    const bool dragged = event->button() == Qt::LeftButton && Dragging && band && band->isVisible();
    Dragging = false;
    if (!dragged) {
        QChartView::mouseReleaseEvent(event);
        return;
    }
    // The chart's own zoom would change the axes before their label steps:
    // the rubber band's rectangle is shown here instead.
    band->hide();
    event->accept();
    const QPoint release = event->position().toPoint();
    if (release.x() < PressPosition.x()) {
        ShowAll();
        return;
    }
    const QRect rect = QRect(PressPosition, release).normalized();
    if (rect.width() < 2 || rect.height() < 2)
        return;
    const QPointF topLeft = chart()->mapToValue(chart()->mapFromScene(mapToScene(rect.topLeft())), PointSeries);
    const QPointF bottomRight =
        chart()->mapToValue(chart()->mapFromScene(mapToScene(rect.bottomRight())), PointSeries);
    ShowRange({topLeft.x(), bottomRight.x()}, {bottomRight.y(), topLeft.y()});
}

void PointsChartView::keyPressEvent(QKeyEvent* event)
{
    HideTip();
    QChartView::keyPressEvent(event);
}

void PointsChartView::leaveEvent(QEvent* event)
{
    HideTip();
    QChartView::leaveEvent(event);
}

void PointsChartView::hideEvent(QHideEvent* event)
{
    HideTip();
    QChartView::hideEvent(event);
}

void PointsChartView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        HideTip();
    QChartView::changeEvent(event);
}

QImage PointsChartView::ChartImage()
{
    // A chart that was never shown is laid out for its size as it is
    // grabbed; its label steps are fitted to that at once, not at the next
    // turn of the event loop, so that the picture shows them.
    QImage image = grab().toImage();
    if (FitLabelStepsNow())
        image = grab().toImage();
    return image;
}

bool PointsChartView::FitLabelStepsNow()
{
    bool changed = false;
    for (int round = 0; round < kLabelFitRounds && FitLabelSteps(); ++round) {
        Relayout();
        changed = true;
    }
    return changed;
}

void PointsChartView::ShowLaidOutAt(const PointsChartView& source, const QSizeF& size)
{
    AllPoints = source.AllPoints;
    Extremes = source.Extremes;
    FullBottom = source.FullBottom;
    FullLeft = source.FullLeft;
    DrawEveryMarker = source.DrawEveryMarker;
    chart()->setTitleFont(source.chart()->titleFont());
    BottomAxis->setLabelsFont(source.BottomAxis->labelsFont());
    LeftAxis->setLabelsFont(source.LeftAxis->labelsFont());
    FitLeastSize();
    // Where the chart needs more room than that for its title and three
    // whole labels an axis, it is laid out larger, in the same shape.
    const QSizeF least = chart()->minimumSize();
    const double grow = std::max({1.0, least.width() / size.width(), least.height() / size.height()});
    chart()->setGeometry(QRectF(QPointF(0.0, 0.0), size * grow));
    DrawnColumns = 0;
    ShowRange({source.BottomAxis->min(), source.BottomAxis->max()}, {source.LeftAxis->min(), source.LeftAxis->max()});
    FitLabelStepsNow();
}

void PointsChartView::PaintChart(QPainter& painter, const QRectF& target)
{
    const QPaintDevice* device = painter.device();
    const QRectF pixels = painter.deviceTransform().mapRect(target);
    if (!device || device->logicalDpiX() <= 0 || device->logicalDpiY() <= 0 || !(pixels.width() > 0.0) ||
        !(pixels.height() > 0.0))
        return;
    // The chart as a screen of the target's size would show it: the fonts
    // keep their size in points and each axis's label steps fit that plot,
    // whatever this chart was last laid out for, or never was. A chart of
    // its own is laid out so; this one, on the screen, stays as it is.
    const QSizeF size(pixels.width() * logicalDpiX() / device->logicalDpiX(),
                      pixels.height() * logicalDpiY() / device->logicalDpiY());
    PointsChartView printed;
    printed.ShowLaidOutAt(*this, size);
    QChart* c = printed.chart();
    printed.scene()->render(&painter, target, c->mapRectToScene(QRectF(QPointF(0.0, 0.0), c->size())),
                            Qt::IgnoreAspectRatio);
}
