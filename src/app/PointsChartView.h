#pragma once

#include <QChartView>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTransform>
#include <vector>

#include "ChartPoints.h"

class QLabel;
class QLineSeries;
class QMouseEvent;
class QPainter;
class QTimer;
class QValueAxis;
class ChartMarkersItem;

// The chart of the running total on the "My Charts" page: a grey line
// through the points, a square marker per point, blue for entries that
// earned points and red for those that cost points, each drawn over the
// earlier ones, and the entry's tip when the mouse rests on a marker. A drag
// from left to right zooms into the rectangle; a drag from right to left or
// a right click shows all again.
//
// A log of decades holds far more points than the chart has pixels: the
// chart keeps every point but draws only what shows (the line a few points
// per pixel column, the markers without those that later markers cover
// completely), chosen anew at every zoom, resize and paint, and the tip is
// looked up among all of them.
class PointsChartView : public QChartView {
    Q_OBJECT
public:
    explicit PointsChartView(QWidget* parent = nullptr);
    ~PointsChartView() override;

    // Shows these points with the axis ranges they give, and all of them:
    // a zoom ends. The tips show amounts with the currency option given.
    // The points that are the same as those shown (all of them, when only
    // points were added or dropped at the end) are not taken in again.
    void SetPoints(const ChartPointsT& points, bool asCurrency);
    // The entries behind the points are about to go: the points stay drawn,
    // but have no tips until the next SetPoints.
    void ForgetEntries();

    // The point whose marker is drawn on top at pos (viewport coordinates),
    // -1 for none.
    int PointIndexAt(const QPoint& pos);
    // Its tip text, one line per part; empty when no point is there.
    QString TipTextAt(const QPoint& pos);
    // The middle of the point's marker, in viewport coordinates.
    QPoint ViewportPositionOf(const ChartPointT& point);
    const std::vector<ChartPointT>& Points() const { return AllPoints; }
    // The markers the screen shows now: indices into Points(), in the order
    // they are drawn.
    std::vector<int> DrawnMarkers();
    // Every marker in view drawn, none left out: the picture is the same,
    // only slower.
    void SetDrawEveryMarker(bool every);
    // The window of the tip, visible while a tip shows.
    QLabel* TipLabel() const { return Tip; }

    // The chart as it shows on the screen, at its on-screen size (a chart
    // never shown: at the size it has).
    QImage ChartImage();
    // Paints the chart into target, e.g. on a printer's page, laid out as a
    // screen of target's size would show it: the fonts keep their size in
    // points, and each axis carries three whole labels or more, stepped for
    // that plot. What the chart shows on the screen, and whether it ever
    // showed, makes no difference beyond the part of the points in view;
    // the chart on the screen is left as it is.
    void PaintChart(QPainter& painter, const QRectF& target);

    QLineSeries* PointSeries = nullptr;
    QValueAxis* BottomAxis = nullptr;
    QValueAxis* LeftAxis = nullptr;

protected:
    bool viewportEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class ChartMarkersItem;

    // The markers on one device: where they land, which are in reach of the
    // plot, and the device pixels they are clipped to (the plot, and half a
    // marker around it while all is shown).
    struct MarkerFrame {
        ChartMarkerGridT grid;
        ChartIndexRangeT range;
        QRect clip;
        bool valid = false;
    };

    void BuildChart();
    // The chart's least size: room for the title, and for three whole labels
    // along each axis, in the fonts of the moment.
    QSizeF LeastChartSize() const;
    void FitLeastSize();
    // Draws the line points the visible range needs; force redraws even
    // when neither the range nor the plot's width changed.
    void Redraw(bool force);
    struct LabelSteps {
        double bottom = 1.0;
        double left = 1.0;
    };
    struct LabelRooms {
        AxisLabelRoomT bottom;
        AxisLabelRoomT left;
    };
    // The room the chart, laid out as it is, gives each axis's labels.
    LabelRooms LabelRoom() const;
    // The steps between the axes' labels over those ranges, each label whole
    // in its share in the fonts of the moment.
    LabelSteps LabelStepsFor(const ChartAxisRangeT& bottom, const ChartAxisRangeT& left) const;
    // The axes' label steps for the plot's size; true when one changed.
    bool FitLabelSteps();
    // Fits the label steps to the chart's layout at once, and again while
    // the layout a change gives moves the plot; true when a step changed.
    bool FitLabelStepsNow();
    // Shows what source shows (its points, the part of them in view, its
    // fonts), laid out at size, or larger in the same shape where the chart
    // needs more, with the label steps fitted to that layout.
    void ShowLaidOutAt(const PointsChartView& source, const QSizeF& size);
    void PlotAreaChanged();
    // Fits the label steps once the chart's layout is done.
    void FitLabelStepsLater();
    // Lays the chart out at once, with the axes' ranges and steps as set.
    void Relayout();
    // Shows that part of the chart; the zoom of the rubber band and back.
    void ShowRange(const ChartAxisRangeT& bottom, const ChartAxisRangeT& left);
    void ShowAll();
    void ShowTip(int index, const QPoint& globalPos);
    void HideTip();
    QString TipTextOf(int index) const;

    MarkerFrame FrameFor(const QTransform& chartToDevice) const;
    // From the chart's coordinates to the screen's device pixels.
    QTransform ScreenTransform() const;
    void PaintMarkers(QPainter& painter) const;

    std::vector<ChartPointT> AllPoints;
    ChartExtremesT Extremes;
    // The axis ranges that show every point.
    ChartAxisRangeT FullBottom;
    ChartAxisRangeT FullLeft;
    bool EntriesKnown = false;
    bool AsCurrency = false;
    bool DrawEveryMarker = false;
    std::vector<int> LineIndices;
    ChartMarkersItem* Markers = nullptr;
    // What the line points drawn were chosen for.
    double DrawnMinimum = 0.0;
    double DrawnMaximum = 0.0;
    int DrawnColumns = 0;
    bool Redrawing = false;
    bool RelayoutPending = false;
    int TipIndex = -1;
    QLabel* Tip = nullptr;
    QTimer* TipTimer = nullptr;
    QPoint PressPosition;
    bool Dragging = false;
};
