/*
 * Ties the draggable markers to the XML settings of the current validation row, in both
 * directions. A mouse move on a marker starts a drag carrying the marker's object name; the event
 * filter on the picture label finds the marker by that name, and the drop moves it, writes its key
 * and stores the XML into the row. Load goes the other way and places or parks the markers from
 * the row's keys. FUsed is the state they share: a marker without it stands parked and is left out
 * of the printed picture.
 */
#include "lab/u_sensor_places.h"

#include "core/rows/u_qor_xml.h"
#include "lab/dm_cv.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>

namespace {

// A format of its own, so that eventFilter can tell a dragged marker from other things dragged
// over the picture.
const char* kMarkerMime = "application/x-tavrin-validation-marker";
const QString kEmptyXml = QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1250\"?><xml></xml>");

// Delphi's named colours of the markers.
const QColor kRed(255, 0, 0), kBlue(0, 0, 255), kBlack(0, 0, 0), kFuchsia(255, 0, 255), kGreen(0, 128, 0),
    kPurple(128, 0, 128), kAqua(0, 255, 255), kLime(0, 255, 0), kYellow(255, 255, 0);

// Qt tries the first family and takes the second when the first is not installed. The size is in
// pixels because the label has to fit a marker whose size is fixed in pixels too.
QFont MarkerFont(const char* family, const char* fallback, bool bold)
{
    QFont f;
    f.setFamilies({QLatin1String(family), QLatin1String(fallback)});
    f.setPixelSize(11);  // 8 points at the screen's 96 dots per inch
    f.setBold(bold);
    return f;
}

// Shared by both marker classes. The drag starts once the pointer has moved the platform's drag
// distance with the left button down; a negative pressAt means that no press is waiting. The
// payload is the object name, so the names must stay unique among the children of the group box.
void StartDrag(QWidget* w, QPoint& pressAt, QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton) || pressAt.x() < 0)
        return;
    if ((e->position().toPoint() - pressAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before exec, which returns only when the drag is over, so that the same press cannot
    // start a second drag.
    pressAt = QPoint(-1, -1);
    auto* mime = new QMimeData;
    mime->setData(QLatin1String(kMarkerMime), w->objectName().toUtf8());
    auto* drag = new QDrag(w);
    drag->setMimeData(mime);
    drag->setPixmap(w->grab());
    drag->exec(Qt::MoveAction);
}

// "name=left,top": the name, and the two numbers (-1 when not a number).
void SplitPos(const QString& value, QString& name, int& left, int& top)
{
    // "A1=120,80" gives the name A1, left 120 and top 80. A text without "=" is all name, and both
    // numbers become -1.
    const int eq = value.indexOf(u'=');
    name = eq < 0 ? value : value.left(eq);
    const QString rest = eq < 0 ? QString() : value.mid(eq + 1);
    const int comma = rest.indexOf(u',');
    bool ok = false;
    left = (comma < 0 ? rest : rest.left(comma)).trimmed().toInt(&ok);
    if (!ok)
        left = -1;
    // Without a comma ok still holds the result for left, but top is -1 either way.
    top = comma < 0 ? -1 : rest.mid(comma + 1, 32).trimmed().toInt(&ok);
    if (!ok)
        top = -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// TJsShape

TJsShape::TJsShape(QWidget* parent) : QWidget(parent)
{
    // The size comes first, because Draw makes its image as large as the widget.
    setFixedSize(25, 19);
    setCursor(Qt::OpenHandCursor);
    Draw();
}

// Redraws even when the pen is unchanged, unlike SetShape and SetText. The constructor of
// TSensorPlaces relies on this after writing the fields directly.
void TJsShape::SetPen(const QPen& p)
{
    FPen = p;
    Draw();
}

void TJsShape::SetBrush(const QBrush& b)
{
    FBrush = b;
    Draw();
}

void TJsShape::SetShape(TJsShapeType s)
{
    if (s == FShape)
        return;
    FShape = s;
    Draw();
}

void TJsShape::SetText(const QString& t)
{
    if (t == FText)
        return;
    FText = t;
    Draw();
}

QColor TJsShape::LabelColor() const
{
    const QColor c = FBrush.color();
    return c == kYellow || c == kAqua || c == kLime ? Qt::black : Qt::white;
}

// Renders the whole marker anew into FBitMap. paintEvent just copies that image and PrintImage
// burns in the same one, so the screen and the print show the same marker.
void TJsShape::Draw()
{
    FBitMap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    FBitMap.fill(Qt::transparent);
    QPainter p(&FBitMap);
    p.setFont(MarkerFont("Verdana", "DejaVu Sans", true));
    p.setPen(FPen);
    p.setBrush(FBrush);
    const int pw = FPen.width();
    // Moves the outline inwards by half the pen, so that a thick pen is not cut off at the edge: a
    // pen of 3 gives X = Y = 1 and W = 25 - 3 + 1 = 23.
    const int X = pw / 2, Y = pw / 2;
    const int W = pw == 0 ? width() : width() - pw + 1;
    const int H = pw == 0 ? height() : height() - pw + 1;
    const int S = std::min(W, H);
    QRect area(X, Y, W, H);
    // Centres the largest square that fits. With a pen of 1 the side is 19 and the square starts
    // at x = (25 - 19) / 2 = 3.
    if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle)
        area = QRect(X + (W - S) / 2, Y + (H - S) / 2, S, S);
    switch (FShape) {
    case stRectangle:
    case stSquare: {
        // A raised box: top bevel, face and left bevel.
        p.setBrush(FBrush.color().lighter(150));
        // The corners of the three faces are fixed numbers for a 25 × 19 marker and do not follow
        // area, so stRectangle and stSquare look the same.
        p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(4, 4), QPoint(24, 4), QPoint(20, 0)}));
        p.setBrush(FBrush);
        p.drawPolygon(QPolygon({QPoint(4, 4), QPoint(24, 4), QPoint(24, 18), QPoint(4, 18)}));
        p.setBrush(FBrush.color().darker(150));
        p.drawPolygon(QPolygon({QPoint(0, 0), QPoint(4, 4), QPoint(4, 18), QPoint(0, 14)}));
        if (!FText.isEmpty()) {
            p.setPen(LabelColor());
            p.drawText(QRect(6, 5, width() - 6, height() - 5), Qt::AlignLeft | Qt::AlignTop, FText);
        }
        break;
    }
    case stRoundRect:
    case stRoundSquare:
        p.drawRoundedRect(area, S / 4, S / 4);
        break;
    case stEllipse:
    case stCircle:
        p.drawEllipse(area);
        break;
    case stTriangle:
        p.drawPolygon(QPolygon({QPoint(W / 2, 0), QPoint(0, H - 1), QPoint(W, H - 1)}));
        break;
    case stTriangleDown:
        p.drawPolygon(QPolygon({QPoint(W / 2, H - 1), QPoint(0, 0), QPoint(W, 0)}));
        break;
    case stDiamond:
        p.drawPolygon(QPolygon({QPoint((W - 1) / 2, 0), QPoint(0, (H - 1) / 2), QPoint((W - 1) / 2, H - 1), QPoint(W - 1, (H - 1) / 2)}));
        break;
    }
    // The boxes have already drawn their label on the front face, and a diamond carries none.
    if (!FText.isEmpty() && FShape != stDiamond && FShape != stRectangle && FShape != stSquare) {
        p.setFont(MarkerFont("Fixedsys", "DejaVu Sans Mono", false));
        p.setPen(LabelColor());
        p.drawText(QRect(X + 3, Y + 1, width(), height()), Qt::AlignLeft | Qt::AlignTop, FText);
    }
    p.end();
    update();
}

void TJsShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, FBitMap);
}

// A press of any button is noted here; StartDrag itself asks for the left one.
void TJsShape::mousePressEvent(QMouseEvent* e) { FPressAt = e->position().toPoint(); }

void TJsShape::mouseMoveEvent(QMouseEvent* e) { StartDrag(this, FPressAt, e); }

// Forgets the press, so that a later move cannot start a drag from it, and then passes the button
// on; TSensorPlaces has connected the signal to MarkerMouseUp.
void TJsShape::mouseReleaseEvent(QMouseEvent* e)
{
    FPressAt = QPoint(-1, -1);
    Q_EMIT MouseUp(e->button());
}

// ---------------------------------------------------------------------------
// TSensorShape

TSensorShape::TSensorShape(QWidget* parent, int barva) : QWidget(parent), FBarva(barva)
{
    setFixedSize(14, 23);
    setCursor(Qt::OpenHandCursor);
    Draw();
}

// FBarva 0 gives the red cylinder and any other value the blue one. TSensorPlaces passes the
// logger's index, so logger 0 is red and logger 1 blue.
void TSensorShape::Draw()
{
    FBitMap = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    FBitMap.fill(Qt::transparent);
    QPainter p(&FBitMap);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor body = FBarva == 0 ? QColor(128, 0, 0) : QColor(0, 0, 255);
    const QColor top = FBarva == 0 ? QColor(255, 0, 0) : QColor(166, 202, 240);
    // A standing cylinder: the body (bottom ellipse and sides), then the top.
    QPainterPath bodyPath;
    bodyPath.addRect(QRectF(0, 4, 13, 15));
    bodyPath.addEllipse(QRectF(0, 15, 13, 7));
    // The rectangle and the ellipse overlap between y = 15 and 19. Under the default odd-even rule
    // that overlap would be left as a hole.
    bodyPath.setFillRule(Qt::WindingFill);
    p.fillPath(bodyPath.simplified(), body);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: from 180 over
    // another 180 is the lower half, the visible front edge of the bottom.
    p.drawArc(QRect(0, 15, 13, 7), 180 * 16, 180 * 16);
    p.drawLine(0, 19, 0, 4);
    p.drawLine(13, 19, 13, 4);
    p.setBrush(top);
    p.drawEllipse(QRect(0, 0, 13, 7));
    p.end();
    update();
}

void TSensorShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, FBitMap);
}

void TSensorShape::mousePressEvent(QMouseEvent* e) { FPressAt = e->position().toPoint(); }

void TSensorShape::mouseMoveEvent(QMouseEvent* e) { StartDrag(this, FPressAt, e); }

void TSensorShape::mouseReleaseEvent(QMouseEvent* e)
{
    FPressAt = QPoint(-1, -1);
    Q_EMIT MouseUp(e->button());
}

// ---------------------------------------------------------------------------
// TSensorPlaces

QString TSensorPlaces::SensorLabel(int i) { return QStringLiteral("A") + QString::number(i, 16).toUpper(); }

// Parking places lie right of the picture, which is 410 wide. Markers 0 to 15 stand in the column
// at 420, from y = 20 to 320. The others stand at 450, and their height depends on the way they
// got there: marker 16 parks at y = 40 after loading and at y = 340 after a right click.
QPoint TSensorPlaces::SensorParking(int i, bool rightClick)
{
    if (i < 16)
        return QPoint(420, 20 * i + 20);
    return rightClick ? QPoint(450, 20 * i + 20) : QPoint(450, 20 * i - 280);
}

QPoint TSensorPlaces::LoggerParking(int j, bool rightClick) { return QPoint(420 + (rightClick ? 25 : 30) * j, 5); }

TSensorPlaces::TSensorPlaces(QWidget* aOwner, QLabel* aDestination, TdmCV* dm)
    : QObject(aOwner), FDestination(aDestination), FDm(dm)
{
    setObjectName(QStringLiteral("FSensorPlaces"));
    const QColor fills1[] = {kRed, kBlue, kBlack, kFuchsia, kGreen, kPurple, kAqua, kLime};
    const QColor fills2[] = {kRed, kBlue, kBlack, kYellow, kGreen, kPurple, kAqua, kLime};
    for (int i = 0; i < kSensors; ++i) {
        auto* s = new TJsShape(aOwner);
        s->setObjectName(QStringLiteral("shSensor%1").arg(i));
        s->setProperty("tag", i);
        s->FText = SensorLabel(i);
        // Colours repeat after eight markers, and the pen style and the shape tell the groups
        // apart. The two palettes differ in their fourth colour: marker 3 is fuchsia, markers 11
        // and 19 are yellow.
        s->FBrush = QBrush(i < 8 ? fills1[i] : fills2[i % 8]);
        s->FPen = QPen(Qt::black, 1, i < 8 ? Qt::SolidLine : i < 16 ? Qt::DotLine : Qt::DashLine);
        s->SetShape(i < 16 ? stRectangle : stRoundRect);
        // Needed although FPen is already set: SetShape returns without drawing for the first
        // sixteen, whose shape is the default one, and FText and FBrush were written without a
        // redraw.
        s->SetPen(s->FPen);  // draws
        // Creation parks the second eight higher than loading does.
        s->move(i < 16 ? QPoint(420, 20 * i + 20) : QPoint(450, 20 * i - 300));
        connect(s, &TJsShape::MouseUp, this, [this, s](Qt::MouseButton b) { MarkerMouseUp(s, b); });
        FShapes[size_t(i)] = s;
    }
    for (int j = 0; j < kLoggers; ++j) {
        auto* l = new TSensorShape(aOwner, j);
        l->setObjectName(QStringLiteral("shLogger%1").arg(j));
        l->move(LoggerParking(j, false));
        connect(l, &TSensorShape::MouseUp, this, [this, l](Qt::MouseButton b) { MarkerMouseUp(l, b); });
        FSensorShape[size_t(j)] = l;
    }
    if (FDestination) {
        // Qt sends drag events only to a widget that accepts drops; the filter then receives them
        // here, so the label needs no class of its own.
        FDestination->setAcceptDrops(true);
        FDestination->installEventFilter(this);
        FDestination->setGeometry(kPictureLeft, kPictureTop, kPictureWidth, kPictureHeight);
        // Keeps the picture's corner in the label's corner. If a small picture were centred, the
        // markers would print beside the spot where they were dropped.
        FDestination->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
}

// Leaves the key in the settings alone; a caller that wants the place forgotten must empty the key
// too.
void TSensorPlaces::ParkSensor(int i, bool rightClick)
{
    FShapes[size_t(i)]->move(SensorParking(i, rightClick));
    FShapes[size_t(i)]->FUsed = false;
}

void TSensorPlaces::ParkLogger(int j, bool rightClick)
{
    FSensorShape[size_t(j)]->move(LoggerParking(j, rightClick));
    FSensorShape[size_t(j)]->FUsed = false;
}

// Places a marker only when the label in the text is its own: "A3=50,60" moves marker 3 and parks
// any other. An empty text therefore parks as well. The settings are not written here.
void TSensorPlaces::SetSensorPos(int aIdx, const QString& aSensorPos)
{
    if (aIdx < 0 || aIdx >= kSensors)
        return;
    QString name;
    int left = -1, top = -1;
    SplitPos(aSensorPos, name, left, top);
    TJsShape* s = FShapes[size_t(aIdx)];
    if (name != s->FText) {
        ParkSensor(aIdx, false);
        return;
    }
    s->move(left, top);
    s->FUsed = true;
}

// A parked marker still takes up its line, because ApplyPreset finds the marker by the line's
// number.
QString TSensorPlaces::GetSensorPos() const
{
    QString out;
    for (int i = 0; i < kSensors; ++i)
        out += SensorKeyValue(i) + QStringLiteral("\r\n");
    return out;
}

QString TSensorPlaces::SensorKeyValue(int i) const
{
    const TJsShape* s = FShapes[size_t(i)];
    return s->FUsed ? QStringLiteral("%1=%2,%3").arg(s->FText).arg(s->x()).arg(s->y()) : QString();
}

// The name before "=" is ignored. A left or top of 0 or less parks the logger, and so does an
// empty text, which SplitPos reads as -1 and -1.
void TSensorPlaces::SetQORPos(int aIdx, const QString& aSensorPos)
{
    if (aIdx < 0 || aIdx >= kLoggers)
        return;
    QString name;
    int left = -1, top = -1;
    SplitPos(aSensorPos, name, left, top);
    if (left <= 0 || top <= 0) {
        ParkLogger(aIdx, false);
        return;
    }
    FSensorShape[size_t(aIdx)]->move(left, top);
    FSensorShape[size_t(aIdx)]->FUsed = true;
}

void TSensorPlaces::AllNotUsed()
{
    for (int i = 0; i < kSensors; ++i) {
        ParkSensor(i, false);
        // Changes FValXmlCfg alone; the row keeps the old places until StoreSettings runs. The
        // loggers are not touched.
        SetKey(QStringLiteral("img1sensor%1").arg(i), QString());
    }
}

// SetSensorPos compares this label, so a place stored under another prefix no longer matches and
// its marker is parked at the next Load.
void TSensorPlaces::UpdateSensorName(const QString& sName)
{
    for (int i = 0; i < kSensors; ++i)
        FShapes[size_t(i)]->SetText(sName + QString::number(i, 16).toUpper());
}

// Does nothing when the data module is gone or the settings have no field of that name.
void TSensorPlaces::SetKey(const QString& key, const QString& value)
{
    if (!FDm)
        return;
    if (TqorXMLField* f = FDm->FValXmlCfg->FieldByName(key))
        f->SetText(value);
}

void TSensorPlaces::Load()
{
    if (!FDm)
        return;
    TqorDataSet* v = FDm->tbCvValidation;
    // Without an open dataset and a current row the picture and the settings count as empty, which
    // parks all the markers.
    const bool has = v->Active() && v->RecNo() >= 0;
    FPicture = has ? QImage::fromData(v->FieldByName(QStringLiteral("image1")).AsBytes()) : QImage();
    if (FDestination) {
        if (FPicture.isNull())
            FDestination->clear();
        else
            FDestination->setPixmap(QPixmap::fromImage(FPicture));
    }
    const QString xml = has ? v->FieldByName(QStringLiteral("xmlcfg")).AsString().trimmed() : QString();
    // The settings must be replaced and read before the loops below ask for their fields.
    FDm->FValXmlCfg->XmlCfg = xml.isEmpty() ? kEmptyXml : xml;
    FDm->FValXmlCfg->LoadData();
    for (int i = 0; i < kSensors; ++i) {
        // A missing key is passed on as an empty text, so a marker placed for the previous row is
        // parked and does not linger on this picture.
        const TqorXMLField* f = FDm->FValXmlCfg->FieldByName(QStringLiteral("img1sensor%1").arg(i));
        SetSensorPos(i, f ? f->AsString() : QString());
    }
    for (int j = 0; j < kLoggers; ++j) {
        const TqorXMLField* f = FDm->FValXmlCfg->FieldByName(QStringLiteral("qor%1").arg(j));
        SetQORPos(j, f ? f->AsString() : QString());
    }
}

void TSensorPlaces::StoreSettings()
{
    if (!FDm)
        return;
    TqorDataSet* v = FDm->tbCvValidation;
    if (!v->Active() || v->RecNo() < 0)
        return;
    // The handler is taken out while the row is written, so a change raised by Edit or SetAsString
    // does not reach it. The guard puts it back on leaving, unless the data module has gone.
    auto event = std::move(FDm->FOnValidationChangeEvent);
    FDm->FOnValidationChangeEvent = nullptr;
    const auto restore = qScopeGuard([&] {
        if (FDm)
            FDm->FOnValidationChangeEvent = std::move(event);
    });
    if (FDm->FValXmlCfg->XmlCfg.trimmed().isEmpty())
        FDm->FValXmlCfg->XmlCfg = kEmptyXml;
    FDm->FValXmlCfg->SaveData();
    v->Edit();
    v->FieldByName(QStringLiteral("xmlcfg")).SetAsString(FDm->FValXmlCfg->XmlCfg);
}

void TSensorPlaces::ApplyPreset(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Line i belongs to marker i. QStringList::value gives an empty text past the end, so a short
    // preset parks the remaining markers.
    const QStringList lines = t.split(u'\n');
    for (int i = 0; i < kSensors; ++i)
        SetSensorPos(i, lines.value(i));
    // A marker the preset does not place stays parked with an empty key, so
    // it never reaches the printed picture.
    for (int i = 0; i < kSensors; ++i)
        SetKey(QStringLiteral("img1sensor%1").arg(i), SensorKeyValue(i));
    StoreSettings();
}

void TSensorPlaces::DestinationDragDrop(QWidget* marker, const QPoint& pos)
{
    if (!marker || !FDestination)
        return;
    // The drop counts from the label but the markers are children of the group box, so the label's
    // position is added. A drop at (50, 60) is stored as (50, 88), and PrintImage takes the 28 off
    // again.
    const QPoint at = pos + FDestination->pos();
    for (int i = 0; i < kSensors; ++i)
        if (FShapes[size_t(i)] == marker) {
            marker->move(at);
            // Must be set before SensorKeyValue, which returns an empty text for an unused marker.
            FShapes[size_t(i)]->FUsed = true;
            SetKey(QStringLiteral("img1sensor%1").arg(i), SensorKeyValue(i));
        }
    for (int j = 0; j < kLoggers; ++j)
        if (FSensorShape[size_t(j)] == marker) {
            marker->move(at);
            FSensorShape[size_t(j)]->FUsed = true;
            // A logger has no label, so its value begins with "=", as SetQORPos can read it.
            SetKey(QStringLiteral("qor%1").arg(j), QStringLiteral("=%1,%2").arg(at.x()).arg(at.y()));
        }
    StoreSettings();
}

void TSensorPlaces::MarkerMouseUp(QWidget* marker, Qt::MouseButton button)
{
    if (!FDm)
        return;
    TqorDataSet* v = FDm->tbCvValidation;
    if (v->Active() && v->RecNo() >= 0)
        v->Edit();
    if (button != Qt::RightButton)
        return;
    for (int i = 0; i < kSensors; ++i)
        if (FShapes[size_t(i)] == marker) {
            ParkSensor(i, true);
            // Parking alone would not last: with the key still filled, the next Load would put the
            // marker back on the picture.
            SetKey(QStringLiteral("img1sensor%1").arg(i), QString());
        }
    for (int j = 0; j < kLoggers; ++j)
        if (FSensorShape[size_t(j)] == marker) {
            ParkLogger(j, true);
            SetKey(QStringLiteral("qor%1").arg(j), QString());
        }
    StoreSettings();
}

QImage TSensorPlaces::PrintImage() const
{
    // Paints on a copy, so FPicture stays free of markers and the print can be repeated. A row
    // without a picture prints its markers on a white area of the label's size.
    QImage out = FPicture.isNull() ? QImage(kPictureWidth, kPictureHeight, QImage::Format_RGB32)
                                   : FPicture.convertToFormat(QImage::Format_RGB32);
    if (FPicture.isNull())
        out.fill(Qt::white);
    QPainter p(&out);
    // The places count from the group box, so the 28 above the label are subtracted: (50, 88)
    // prints at (50, 60).
    for (const TJsShape* s : FShapes)
        if (s->FUsed)
            p.drawImage(s->x(), s->y() - 28, s->BitMap());
    for (const TSensorShape* l : FSensorShape)
        if (l->FUsed)
            p.drawImage(l->x() - 10, l->y() - 18, l->BitMap());
    return out;
}

bool TSensorPlaces::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FDestination) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast serves both. Both
            // need accepting, or Qt would not go on to deliver the drop.
            auto* e = static_cast<QDropEvent*>(event);
            if (e->mimeData()->hasFormat(QLatin1String(kMarkerMime))) {
                e->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(event);
            const QString name = QString::fromUtf8(e->mimeData()->data(QLatin1String(kMarkerMime)));
            QWidget* owner = qobject_cast<QWidget*>(parent());
            // The parent is the group box in which the constructor made the markers. If no child
            // has the name, the event goes on to the default handling.
            QWidget* marker = owner ? owner->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly) : nullptr;
            if (marker) {
                DestinationDragDrop(marker, e->position().toPoint());
                e->acceptProposedAction();
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
