#pragma once

#include <QChartView>
#include <QImage>
#include <QPoint>
#include <QString>
#include <vector>

#include "ChartPoints.h"

class QLineSeries;
class QMouseEvent;
class QPainter;
class QScatterSeries;
class QValueAxis;

// The chart of the running total on the "My Charts" page: a grey line
// through the points, a square marker per point, blue for entries that
// earned points and red for those that cost points, and the entry's tip when
// the mouse rests on a point. A drag from left to right zooms into the
// rectangle; a drag from right to left or a right click shows all again.
//
// A log of decades holds far more points than the chart has pixels: the
// chart keeps every point but draws only those that make a visible
// difference (a few per pixel column, chosen anew at every zoom and resize),
// and the tip is looked up among all of them.
class PointsChartView : public QChartView {
    Q_OBJECT
public:
    explicit PointsChartView(QWidget* parent = nullptr);

    // Shows these points with the axis ranges they give, and all of them:
    // a zoom ends. The tips show amounts with the currency option given.
    void SetPoints(const ChartPointsT& points, bool asCurrency);
    // The entries behind the points are about to go: the points stay drawn,
    // but have no tips until the next SetPoints.
    void ForgetEntries();

    // The point whose tip shows at pos (viewport coordinates), -1 for none.
    int PointIndexAt(const QPoint& pos);
    // Its tip text, one line per part; empty when no point is there.
    QString TipTextAt(const QPoint& pos);
    // Where the point is drawn, in viewport coordinates.
    QPoint ViewportPositionOf(const ChartPointT& point);
    const std::vector<ChartPointT>& Points() const { return AllPoints; }

    // The chart as it shows on the screen, at its on-screen size.
    QImage ChartImage();
    // Paints the chart into target, laid out for target's shape, e.g. on a
    // printer's page.
    void PaintChart(QPainter& painter, const QRectF& target);

    QLineSeries* PointSeries = nullptr;
    QScatterSeries* BlueMarkers = nullptr;
    QScatterSeries* RedMarkers = nullptr;
    QValueAxis* BottomAxis = nullptr;
    QValueAxis* LeftAxis = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void BuildChart();
    // Draws the points the visible range needs and fits the axes' label
    // steps to the plot's size; force redraws even when neither changed.
    void Redraw(bool force);
    // Shows that part of the chart; the zoom of the rubber band and back.
    void ShowRange(const ChartAxisRangeT& bottom, const ChartAxisRangeT& left);
    void ShowAll();
    void ShowTip(int index, const QPoint& globalPos);
    QString TipTextOf(int index) const;

    std::vector<ChartPointT> AllPoints;
    // The axis ranges that show every point.
    ChartAxisRangeT FullBottom;
    ChartAxisRangeT FullLeft;
    bool EntriesKnown = false;
    bool AsCurrency = false;
    ChartSampleT Sample;
    // What the points drawn were chosen for.
    double DrawnMinimum = 0.0;
    double DrawnMaximum = 0.0;
    int DrawnColumns = 0;
    bool Redrawing = false;
    int TipIndex = -1;
    QPoint PressPosition;
    bool Dragging = false;
};
