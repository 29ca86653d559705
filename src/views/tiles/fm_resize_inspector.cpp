/*
 * Lists the tiles of one tab, shows the place of the tile being edited and changes many tiles at
 * once. FillObjects ties each list item to its tile, and TileOf is the way back that sizing,
 * sorting and layout use. UpdatePos writes the table from outside during a drag, while the width
 * and height cells also serve as input for the two size buttons. Sorting changes the list order
 * alone; AutoLayout then places the tiles in that order. The changes go to the tiles and their
 * objects, and nothing is saved here.
 */
#include "views/tiles/fm_resize_inspector.h"

#include "core/data/dm_main.h"
#include "views/tiles/u_grcustomer.h"
#include "views/tiles/u_grobject.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The values are row numbers of vlePos and have to keep the order of the captions in the
// constructor.
enum TPosRow { prTop, prLeft, prWidth, prHeight, prGrid };

}  // namespace

TfmResizeInspector::TfmResizeInspector(TMainDataModule* dm, QWidget* parent) : QDialog(parent), FDm(dm)
{
    setObjectName(QStringLiteral("fmResizeInspector"));
    setWindowTitle(QString::fromUtf8("Seznam a pozice objektů"));
    setModal(false);
    vlePos = new QTableWidget(5, 2, this);
    vlePos->setObjectName(QStringLiteral("vlePos"));
    vlePos->horizontalHeader()->hide();
    vlePos->verticalHeader()->hide();
    vlePos->horizontalHeader()->setStretchLastSection(true);
    const char* keys[] = {"Shora", "Zleva", "Šířka", "Výška", "V mřížce"};
    for (int r = 0; r < 5; ++r) {
        auto* k = new QTableWidgetItem(QString::fromUtf8(keys[r]));
        // Without the editable flag the caption column is fixed; the value cells keep the default
        // flags and can be typed into.
        k->setFlags(Qt::ItemIsEnabled);
        vlePos->setItem(r, 0, k);
        vlePos->setItem(r, 1, new QTableWidgetItem());
    }
    vlePos->setFixedHeight(5 * vlePos->rowHeight(0) + 4);
    btnSetWidth = new QPushButton(QStringLiteral("Nastavit"), this);
    btnSetWidth->setObjectName(QStringLiteral("btnSetWidth"));
    btnSetHeight = new QPushButton(QStringLiteral("Nastavit"), this);
    btnSetHeight->setObjectName(QStringLiteral("btnSetHeight"));
    clbObjects = new QListWidget(this);
    clbObjects->setObjectName(QStringLiteral("clbObjects"));
    cbSort = new QComboBox(this);
    cbSort->setObjectName(QStringLiteral("cbSort"));
    cbSort->addItems({QString::fromUtf8("Číslo"), QStringLiteral("SN"), QString::fromUtf8("Název")});
    // Starting without a choice makes the first pick a change of index, even for the first entry,
    // and that change is what runs Sort.
    cbSort->setCurrentIndex(-1);
    Button3 = new QPushButton(QString::fromUtf8("Automatické rozmístění objektů"), this);
    Button3->setObjectName(QStringLiteral("Button3"));

    auto* g = new QGridLayout(this);
    // The table spans four grid rows and the buttons stand in rows 2 and 3, level with the width
    // and height lines.
    g->addWidget(vlePos, 0, 0, 4, 1);
    g->addWidget(btnSetWidth, 2, 1);
    g->addWidget(btnSetHeight, 3, 1);
    g->addWidget(new QLabel(QString::fromUtf8("Seznam objetků"), this), 4, 0, 1, 2);
    g->addWidget(clbObjects, 5, 0, 1, 2);
    g->addWidget(new QLabel(QString::fromUtf8("Seřadit dle:"), this), 6, 0, 1, 2);
    g->addWidget(cbSort, 7, 0, 1, 2);
    g->addWidget(Button3, 8, 0, 1, 2);

    connect(btnSetWidth, &QPushButton::clicked, this, [this] {
        if (Confirm(QString::fromUtf8("U všech zvolených objeků bude nastavena požadovaná šířka  \r\n\r\nPřejete si pokračovat ?")))
            SetCheckedWidth();
    });
    connect(btnSetHeight, &QPushButton::clicked, this, [this] {
        if (Confirm(QString::fromUtf8("U všech zvolených objeků bude nastavena požadovaná výška  \r\n\r\nPřejete si pokračovat ?")))
            SetCheckedHeight();
    });
    connect(cbSort, &QComboBox::currentIndexChanged, this, [this] { Sort(); });
    connect(Button3, &QPushButton::clicked, this, [this] {
        if (Confirm(QString::fromUtf8("Všechny objekty na zvolené lokalitě budou seřazeny dle zvolené položky \r\nz levého "
                                      "horního roho obrazovky směrem doprava dolů.\r\n\r\nObjekty budou umístěny vedle sebe "
                                      "do aktuální šířky okna lokality. \r\n\r\nPřejete si pokračovat ?"))
            && FGrLocation)
            AutoLayout(FGrLocation->width());
        // This refresh stands outside the question, so the tiles are redrawn after a No as well.
        if (FGrLocation)
            for (TqorGrObject* t : FGrLocation->GrObjects())
                t->ObjectRefresh();
    });
}

// Without a data module or a message handler the answer counts as No, and No is also the default
// button, so nothing is changed without a clear Yes.
bool TfmResizeInspector::Confirm(const QString& text)
{
    return FDm && FDm->ShowMessage
           && FDm->ShowMessage(text, mdtConfirmation, TMessageButtons{mbtYes, mbtNo}, mbtNo) == mrYes;
}

// A tile without an object gets no item, so the row numbers of the list can differ from the tile
// indexes of the tab.
void TfmResizeInspector::FillObjects(TGrLocation* agrLocation)
{
    FGrLocation = agrLocation;
    clbObjects->clear();
    if (!agrLocation)
        return;
    for (TqorGrObject* t : agrLocation->GrObjects()) {
        const TqorObject* o = t->qorObject();
        if (!o)
            continue;
        auto* it = new QListWidgetItem(QStringLiteral("%1|%2-%3").arg(o->FieldStr(QStringLiteral("object_sn")),
                                                                      o->FieldStr(QStringLiteral("number")),
                                                                      o->FieldStr(QStringLiteral("name"))),
                                       clbObjects);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        // Items start unchecked, so the size buttons do nothing until the user ticks some tiles.
        it->setCheckState(Qt::Unchecked);
        // Stored as QObject*, the type that TileOf asks the variant for before it casts back to a
        // tile.
        it->setData(Qt::UserRole, QVariant::fromValue(static_cast<QObject*>(t)));
    }
}

TqorGrObject* TfmResizeInspector::TileOf(int item) const
{
    const QListWidgetItem* it = clbObjects->item(item);
    // The item holds the tile; a tile freed since reads as none.
    return it ? qobject_cast<TqorGrObject*>(it->data(Qt::UserRole).value<QObject*>()) : nullptr;
}

// With null the selection is cleared and the table keeps its last numbers.
void TfmResizeInspector::SetObject(TqorGrObject* aGrObject)
{
    clbObjects->clearSelection();
    for (int i = 0; i < clbObjects->count(); ++i)
        if (TileOf(i) == aGrObject) {
            clbObjects->item(i)->setSelected(true);
            clbObjects->setCurrentRow(i);
        }
    if (aGrObject)
        UpdatePos(aGrObject->x(), aGrObject->y(), aGrObject->width(), aGrObject->height());
}

void TfmResizeInspector::UpdatePos(int aX, int aY, int aWidth, int aHeight)
{
    vlePos->item(prTop, 1)->setText(QString::number(aY));
    vlePos->item(prLeft, 1)->setText(QString::number(aX));
    vlePos->item(prWidth, 1)->setText(QString::number(aWidth));
    vlePos->item(prHeight, 1)->setText(QString::number(aHeight));
}

// Anything that is no integer, "120 px" for example, gives -1, which the callers reject together
// with zero and negative sizes.
int TfmResizeInspector::Value(int row) const
{
    bool ok = false;
    const int v = vlePos->item(row, 1)->text().trimmed().toInt(&ok);
    return ok ? v : -1;
}

// The width is read once, before the loop. The widget and its object are both set so that they
// agree, and each tile keeps its own height.
void TfmResizeInspector::SetCheckedWidth()
{
    const int w = Value(prWidth);
    if (w <= 0)
        return;
    for (int i = 0; i < clbObjects->count(); ++i)
        if (TqorGrObject* t = TileOf(i); t && clbObjects->item(i)->checkState() == Qt::Checked) {
            t->resize(w, t->height());
            if (TqorObject* o = t->qorObject())
                o->GrSetWidth(w);
            t->ObjectRefresh();
        }
}

void TfmResizeInspector::SetCheckedHeight()
{
    const int h = Value(prHeight);
    if (h <= 0)
        return;
    for (int i = 0; i < clbObjects->count(); ++i)
        if (TqorGrObject* t = TileOf(i); t && clbObjects->item(i)->checkState() == Qt::Checked) {
            t->resize(t->width(), h);
            if (TqorObject* o = t->qorObject())
                o->GrSetHeight(h);
            t->ObjectRefresh();
        }
}

// Compares each position with the ones behind it and exchanges items that are out of order. The
// keys "2", "10", "1" end as "1", "10", "2", because text is compared, not numbers.
void TfmResizeInspector::Sort()
{
    const char* fields[] = {"number", "object_sn", "name"};
    const int k = cbSort->currentIndex();
    if (k < 0 || k > 2)
        return;
    auto key = [this, field = QString::fromLatin1(fields[k])](int i) {
        const TqorGrObject* t = TileOf(i);
        return t && t->qorObject() ? t->qorObject()->FieldStr(field) : QString();
    };
    // Ordinal comparison of the key texts: numbers sort as text.
    const int n = clbObjects->count();
    for (int i = 0; i < n; ++i)
        for (int j = n - 1; j >= i; --j)
            if (QString::compare(key(i), key(j), Qt::CaseSensitive) > 0) {
                // The item further down is taken first so that i stays valid, and put back first
                // at i so that j is right again. With A B C D, i = 1 and j = 3: A B C, A C, A D C,
                // A D C B. The items themselves move, so check marks and tiles go with them.
                QListWidgetItem* a = clbObjects->takeItem(j);
                QListWidgetItem* b = clbObjects->takeItem(i);
                clbObjects->insertItem(i, a);
                clbObjects->insertItem(j, b);
            }
}

// Places every listed tile, checked or not, from left to right with gaps of 5. In a width of 300,
// tiles of 120 × 80 go to x 0 and 125; the third would end at 370, so it starts a new row at y 85.
void TfmResizeInspector::AutoLayout(int tabWidth)
{
    int x = 0, y = 0, r = 0;
    for (int i = 0; i < clbObjects->count(); ++i) {
        TqorGrObject* t = TileOf(i);
        if (!t)
            continue;
        // A tile wider than the tab still gets a place, at x 0 in a row of its own.
        if (tabWidth < t->width() + x) {
            y = r + 5;
            x = 0;
        }
        if (TqorObject* o = t->qorObject())
            o->GrMoveTOXy(x, y, false);
        t->move(x, y);
        // The lowest edge reached so far, not the height of the last tile, sets the next row, so a
        // tall tile is not overlapped from below.
        r = std::max(r, y + t->height());
        x += t->width() + 5;
    }
}
