#pragma once
// The sensor markers of a validation picture: 24 numbered sensor markers
// (TJsShape) and 2 logger markers (TSensorShape) dragged onto the picture of
// the validated space. Their places live in the XML settings of the current
// validation row (keys img1sensor0 … img1sensor23, qor0, qor1, as
// "label=left,top" in pixels of the picture's group box) and are burnt into
// the picture of the printed protocol.
//
// The picture stands at a fixed place in its group box (kPictureLeft,
// kPictureTop), so stored places keep their meaning: the print copies a
// sensor marker to (left, top − 28) of the picture.

#include <QBrush>
#include <QImage>
#include <QObject>
#include <QPen>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QLabel;
class TdmCV;

enum TJsShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle, stTriangle, stTriangleDown, stDiamond };

// A numbered sensor marker, 25 × 19.
class TJsShape : public QWidget {
    Q_OBJECT
public:
    explicit TJsShape(QWidget* parent);
    void SetPen(const QPen& p);
    void SetBrush(const QBrush& b);
    void SetShape(TJsShapeType s);
    void SetText(const QString& t);
    const QPen& Pen() const { return FPen; }
    const QBrush& Brush() const { return FBrush; }
    TJsShapeType Shape() const { return FShape; }
    const QString& Text() const { return FText; }
    // The marker as drawn (also what the print copies).
    const QImage& BitMap() const { return FBitMap; }
    // The label's colour on this fill: black on yellow, aqua and lime.
    QColor LabelColor() const;

    QPen FPen;
    QBrush FBrush;
    TJsShapeType FShape = stRectangle;
    QString FText;
    bool FUsed = false;
    QImage FBitMap;

Q_SIGNALS:
    void MouseUp(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Draw();
    QPoint FPressAt{-1, -1};
};

// A logger marker: a standing cylinder, 14 × 23, transparent around.
class TSensorShape : public QWidget {
    Q_OBJECT
public:
    TSensorShape(QWidget* parent, int barva);
    const QImage& BitMap() const { return FBitMap; }

    QString FText;
    bool FUsed = false;
    QImage FBitMap;
    int FBarva = 0;

Q_SIGNALS:
    void MouseUp(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void Draw();
    QPoint FPressAt{-1, -1};
};

class TSensorPlaces : public QObject {
    Q_OBJECT
public:
    static constexpr int kSensors = 24;
    static constexpr int kLoggers = 2;
    static constexpr int kPictureLeft = 0;
    static constexpr int kPictureTop = 28;
    static constexpr int kPictureWidth = 410;
    static constexpr int kPictureHeight = 300;

    // Builds the markers in aOwner (the picture's group box) and makes the
    // picture accept drops; dm holds the settings and the validation row.
    TSensorPlaces(QWidget* aOwner, QLabel* aDestination, TdmCV* dm);

    void SetSensorPos(int aIdx, const QString& aSensorPos);
    // 24 lines "label=left,top" (CR LF each); an empty line for a parked marker.
    QString GetSensorPos() const;
    void SetQORPos(int aIdx, const QString& aSensorPos);
    // Parks every sensor marker and empties its key.
    void AllNotUsed();
    void UpdateSensorName(const QString& sName);

    // ---- what the validation tab asks --------------------------------------------
    // The current row's picture and places ("Aktualizovat obrazek", and on
    // every validation change).
    void Load();
    // A preset's text applied: used markers get their keys, the others are
    // parked with empty keys; the settings are stored.
    void ApplyPreset(const QString& text);
    // The settings written into the row's xmlcfg (the row stays in edit mode).
    void StoreSettings();
    // A drop of a marker at pos of the picture.
    void DestinationDragDrop(QWidget* marker, const QPoint& pos);
    // A mouse button released over a marker: the row into edit mode; the
    // right button parks it and empties its key.
    void MarkerMouseUp(QWidget* marker, Qt::MouseButton button);
    // The picture with every placed marker burnt in.
    QImage PrintImage() const;

    std::array<TJsShape*, kSensors> FShapes{};
    std::array<TSensorShape*, kLoggers> FSensorShape{};
    QPointer<QLabel> FDestination;
    int FLeftOffset = kPictureLeft;
    int FTopOffset = kPictureTop;
    // The picture as loaded (the row's image1).
    QImage FPicture;

    static QPoint SensorParking(int i, bool rightClick);
    static QPoint LoggerParking(int j, bool rightClick);
    static QString SensorLabel(int i);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ParkSensor(int i, bool rightClick);
    void ParkLogger(int j, bool rightClick);
    void SetKey(const QString& key, const QString& value);
    QString SensorKeyValue(int i) const;
    QPointer<TdmCV> FDm;
};
