#include "PointsChartView.h"

#include <QApplication>
#include <QChart>
#include <QFontDatabase>
#include <QLineSeries>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRubberBand>
#include <QScatterSeries>
#include <QTextDocument>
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
constexpr int kTitlePixels = 19;
constexpr int kLabelPixels = 11;
constexpr qreal kMarkerSize = 8.0;
// The tip shows for a point within this many pixels of the mouse.
constexpr double kTipRadius = 5.0;
constexpr int kTipMilliseconds = 9000;
// The fewest pixels between two labels of an axis.
constexpr double kBottomLabelSpacing = 80.0;
constexpr double kLeftLabelSpacing = 40.0;
// Before the chart has a size, points are chosen for a plot this wide.
constexpr int kDefaultColumns = 1000;
// A chart that was never shown is printed as if it were this wide.
constexpr qreal kDefaultPrintWidth = 800.0;
constexpr qreal kSmallestPrintWidth = 200.0;

QFont ChartFont(int pixels, bool bold = false)
{
    static const QString family = QFontDatabase::hasFamily(QStringLiteral("Verdana"))
                                      ? QStringLiteral("Verdana")
                                      : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    QFont font(family);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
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

QScatterSeries* NewMarkers(const char* name, const QColor& colour)
{
    auto* markers = new QScatterSeries();
    markers->setObjectName(QString::fromLatin1(name));
    markers->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    markers->setMarkerSize(kMarkerSize);
    markers->setColor(colour);
    markers->setBorderColor(colour);
    return markers;
}

// The label step that keeps labels at least spacing pixels apart; entry
// numbers are whole, so the bottom axis never steps by less than one.
double LabelStep(double span, double pixels, double spacing, double smallestStep)
{
    const int steps = std::max(1, static_cast<int>(pixels / spacing));
    return std::max(smallestStep, AxisLabelStep(span, steps));
}

void SetLabelStep(QValueAxis* axis, double step)
{
    if (axis->tickInterval() != step)
        axis->setTickInterval(step);
    const QString format = QStringLiteral("%.%1f").arg(AxisLabelDecimals(step));
    if (axis->labelFormat() != format)
        axis->setLabelFormat(format);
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

}  // namespace

PointsChartView::PointsChartView(QWidget* parent) : QChartView(new QChart(), parent)
{
    BuildChart();
    setRenderHint(QPainter::Antialiasing, true);
    setRubberBand(QChartView::RectangleRubberBand);
    viewport()->setMouseTracking(true);
}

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
    c->setPlotAreaBackgroundPen(QPen(kAxisLineColour));
    c->setPlotAreaBackgroundVisible(true);
    c->setDropShadowEnabled(false);
    c->setAnimationOptions(QChart::NoAnimation);
    // Amounts as the program writes them: "1,234".
    c->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    c->setLocalizeNumbers(true);

    PointSeries = new QLineSeries();
    PointSeries->setObjectName(QStringLiteral("PointSeries"));
    PointSeries->setPen(QPen(kLineColour, 1.0));
    BlueMarkers = NewMarkers("BlueMarkers", kBlue);
    RedMarkers = NewMarkers("RedMarkers", kRed);
    BottomAxis = NewAxis("BottomAxis");
    LeftAxis = NewAxis("LeftAxis");
    c->addAxis(BottomAxis, Qt::AlignBottom);
    c->addAxis(LeftAxis, Qt::AlignLeft);
    // The markers are drawn over the line.
    for (QXYSeries* series : {static_cast<QXYSeries*>(PointSeries), static_cast<QXYSeries*>(BlueMarkers),
                              static_cast<QXYSeries*>(RedMarkers)}) {
        c->addSeries(series);
        series->attachAxis(BottomAxis);
        series->attachAxis(LeftAxis);
    }
    const ChartPointsT none;
    FullBottom = BottomAxisRange(none);
    FullLeft = LeftAxisRange(none);
    BottomAxis->setRange(FullBottom.minimum, FullBottom.maximum);
    LeftAxis->setRange(FullLeft.minimum, FullLeft.maximum);

    connect(c, &QChart::plotAreaChanged, this, [this] { Redraw(false); });
    connect(BottomAxis, &QValueAxis::rangeChanged, this, [this] { Redraw(false); });
    connect(LeftAxis, &QValueAxis::rangeChanged, this, [this] { Redraw(false); });
    Redraw(true);
}

void PointsChartView::SetPoints(const ChartPointsT& points, bool asCurrency)
{
    AllPoints = points.points;
    EntriesKnown = true;
    AsCurrency = asCurrency;
    TipIndex = -1;
    QToolTip::hideText();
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
    const QRectF plot = chart()->plotArea();
    const double width = plot.width() >= 1.0 ? plot.width() : kDefaultColumns;
    const double height = plot.height() >= 1.0 ? plot.height() : kDefaultColumns / 2.0;
    Redrawing = true;
    SetAxisRange(BottomAxis, bottom, LabelStep(bottom.maximum - bottom.minimum, width, kBottomLabelSpacing, 1.0));
    SetAxisRange(LeftAxis, left, LabelStep(left.maximum - left.minimum, height, kLeftLabelSpacing, 0.0));
    Redrawing = false;
    Redraw(false);
}

void PointsChartView::ForgetEntries()
{
    EntriesKnown = false;
    TipIndex = -1;
    QToolTip::hideText();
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
        SampleChartPoints(AllPoints, minimum, maximum, columns, Sample);
        QList<QPointF> line;
        line.reserve(static_cast<qsizetype>(Sample.line.size()));
        for (const int i : Sample.line)
            line.append(QPointF(AllPoints[i].x, AllPoints[i].y));
        QList<QPointF> blue;
        QList<QPointF> red;
        for (const int i : Sample.markers) {
            const ChartPointT& p = AllPoints[i];
            (ChartPointColour(p.points) == ChartPointColourT::Red ? red : blue).append(QPointF(p.x, p.y));
        }
        PointSeries->replace(line);
        BlueMarkers->replace(blue);
        RedMarkers->replace(red);
    }
    SetLabelStep(BottomAxis, LabelStep(maximum - minimum, plot.width() >= 1.0 ? plot.width() : kDefaultColumns,
                                       kBottomLabelSpacing, 1.0));
    SetLabelStep(LeftAxis, LabelStep(LeftAxis->max() - LeftAxis->min(),
                                     plot.height() >= 1.0 ? plot.height() : kDefaultColumns / 2.0, kLeftLabelSpacing, 0.0));
    Redrawing = false;
}

int PointsChartView::PointIndexAt(const QPoint& pos)
{
    if (!EntriesKnown || AllPoints.empty())
        return -1;
    const QRectF plot = chart()->plotArea();
    const QPointF scenePos = mapToScene(pos);
    const QPointF chartPos = chart()->mapFromScene(scenePos);
    if (plot.width() < 1.0 || plot.height() < 1.0 ||
        !plot.adjusted(-kTipRadius, -kTipRadius, kTipRadius, kTipRadius).contains(chartPos))
        return -1;
    const QPointF value = chart()->mapToValue(chartPos, PointSeries);
    const double xPerPixel = (BottomAxis->max() - BottomAxis->min()) / plot.width();
    const double yPerPixel = (LeftAxis->max() - LeftAxis->min()) / plot.height();
    return NearestChartPoint(AllPoints, value.x(), value.y(), xPerPixel, yPerPixel, kTipRadius);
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
    const QPointF chartPos = chart()->mapToPosition(QPointF(point.x, point.y), PointSeries);
    return mapFromScene(chart()->mapToScene(chartPos));
}

void PointsChartView::ShowTip(int index, const QPoint& globalPos)
{
    if (index == TipIndex)
        return;
    TipIndex = index;
    if (index < 0) {
        QToolTip::hideText();
        return;
    }
    const QString text = TipTextOf(index);
    // As plain text, line by line: a label that looks like markup stays text.
    QToolTip::showText(globalPos, Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap), viewport(), QRect(),
                       kTipMilliseconds);
}

void PointsChartView::mousePressEvent(QMouseEvent* event)
{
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

void PointsChartView::leaveEvent(QEvent* event)
{
    ShowTip(-1, QPoint());
    QChartView::leaveEvent(event);
}

QImage PointsChartView::ChartImage()
{
    return grab().toImage();
}

void PointsChartView::PaintChart(QPainter& painter, const QRectF& target)
{
    if (target.width() <= 0.0 || target.height() <= 0.0)
        return;
    QChart* c = chart();
    const QRectF shown = c->geometry();
    const qreal width = shown.width() >= kSmallestPrintWidth ? shown.width() : kDefaultPrintWidth;
    const QRectF layout(0.0, 0.0, width, width * target.height() / target.width());
    c->setGeometry(layout);
    scene()->render(&painter, target, c->mapRectToScene(QRectF(QPointF(0.0, 0.0), layout.size())),
                    Qt::IgnoreAspectRatio);
    c->setGeometry(shown);
}
