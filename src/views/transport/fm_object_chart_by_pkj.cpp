/*
 * Turns a typed trip order number into a transport box and a period, which RunObjectChartPKJ hands
 * to its caller. Search does the work: it reads the trip for the box and the route day, then lets
 * the bar-code scans replace the default start and end. The results are kept as text in the
 * read-only edits, and StartTime and StopTime parse that text back, so they are meaningful only
 * after a successful Search. Search clears these edits first, so an empty edID is the sign that no
 * box was found.
 */
#include "views/transport/fm_object_chart_by_pkj.h"

#include "core/base/u_exception.h"
#include "core/rows/u_qor_field_value.h"
#include "views/transport/u_transport_db.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

namespace {

// The scans of one trip order: its start scans, the stops by the trip's two
// stop codes and the end scans that carry the trip order in characters 22
// to 35, in the order the box sent them.
const char* const kTripScans =
    "SELECT akce, send, id FROM ("
    "SELECT 'START' AS akce, m.send, m.id FROM QORD_MESSAGE m WHERE m.message_type > 0 AND m.barcode = :code1 "
    "UNION ALL "
    "SELECT 'ZASTAVKA' AS akce, m.send, m.id FROM QORD_MESSAGE m WHERE m.message_type > 0 AND ("
    "m.barcode IN (SELECT p.arli_ok FROM PELX_PRIKAZ_JIZDY_BACKUP p WHERE p.prikaz_jizdy = :pkj1) OR "
    "m.barcode IN (SELECT p.arli_chyba FROM PELX_PRIKAZ_JIZDY_BACKUP p WHERE p.prikaz_jizdy = :pkj2)) "
    "UNION ALL "
    "SELECT 'KONEC' AS akce, m.send, m.id FROM QORD_MESSAGE m WHERE m.message_type > 0 AND "
    "SUBSTR(m.barcode, 1, 6) = 'ZOL:5:' AND SUBSTR(m.barcode, 22, 14) = :code2"
    ") x ORDER BY id";

}  // namespace

// The customer is used only to get a connection name; the dialog keeps that name and passes it to
// each query.
Tfm_ObjectChartPKJ::Tfm_ObjectChartPKJ(QWidget* parent, TqorCustomer* customer)
    : Tfm_ObjectChartPKJ(parent, transport_db::ServerConnectionName(customer))
{
}

Tfm_ObjectChartPKJ::Tfm_ObjectChartPKJ(QWidget* parent, const QString& connection) : QDialog(parent), FConnection(connection)
{
    ShowPlain = [this](const QString& t) { QMessageBox::information(this, windowTitle(), t); };
    Build();
}

void Tfm_ObjectChartPKJ::Build()
{
    setObjectName(QStringLiteral("fm_ObjectChartPKJ"));
    setWindowTitle(QString::fromUtf8("Zobrazení naměřených dat dle PKJ"));
    auto* grid = new QGridLayout(this);
    // Builds one label and edit pair in the given grid row. The dialog is the parent of both
    // widgets and so deletes them.
    auto edit = [&](int row, const char* label, const char* name, bool readOnly) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(readOnly);
        auto* l = new QLabel(QString::fromUtf8(label), this);
        l->setBuddy(e);
        grid->addWidget(l, row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    edPKJ = edit(0, "Zadejte PKJ:", "edPKJ", false);
    XFButton3 = new QPushButton(QStringLiteral("Vyhledat"), this);
    XFButton3->setObjectName(QStringLiteral("XFButton3"));
    // An auto-default button would take over the Enter key from OK while it has the focus, so this
    // one and XFButton2 switch that off.
    XFButton3->setAutoDefault(false);
    grid->addWidget(XFButton3, 0, 2);
    edID = edit(1, "ID:", "edID", true);
    edStart = edit(2, "Datum od:", "edStart", true);
    edStop = edit(3, "Datum do:", "edStop", true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    XFButton2 = new QPushButton(QString::fromUtf8("Zpět"), this);
    XFButton2->setObjectName(QStringLiteral("XFButton2"));
    XFButton2->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(XFButton2);
    grid->addLayout(buttons, 4, 0, 1, 3);
    setMinimumWidth(420);

    connect(XFButton3, &QPushButton::clicked, this, [this] { Search(); });
    connect(edPKJ, &QLineEdit::editingFinished, this, [this] {
        // Leaving the edit searches once per text (Enter and the focus loss
        // that follows both report it).
        if (edPKJ->text() != FLastSearched)
            Search();
    });
    connect(btnOK, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(XFButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void Tfm_ObjectChartPKJ::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // The focus is set from the event loop, after the show has been handled. With edPKJ as the
    // context object, the call is dropped if the edit is gone by then.
    QTimer::singleShot(0, edPKJ, [this] { edPKJ->setFocus(); });
}

void Tfm_ObjectChartPKJ::Search()
{
    // Noted before anything can fail: a message box takes the focus from the edit, which can
    // report editingFinished again, and the equal text then stops a second search.
    FLastSearched = edPKJ->text();
    edID->clear();
    edStart->clear();
    edStop->clear();
    const QString digits = transport_db::DigitsOf(edPKJ->text());
    // Without digits there is nothing to look up; the search ends without a message and the result
    // edits stay empty.
    if (digits.isEmpty())
        return;
    qint64 pkj = 0;
    std::unique_ptr<TqorDataSet> trip;
    if (transport_db::TripOrderOf(digits, pkj)) {
        try {
            trip = transport_db::Open(FConnection,
                                      QStringLiteral("SELECT datum_trasy, object_sn FROM PELX_PRIKAZ_JIZDY_BACKUP WHERE "
                                                     "prikaz_jizdy = :pkj ORDER BY id"),
                                      {{QStringLiteral("pkj"), pkj}});
        } catch (const EqorError& e) {
            ShowPlain(e.Message());
            return;
        }
    }
    // A number beyond 64 bits names no trip either.
    if (!trip || trip->IsEmpty()) {
        edPKJ->setFocus();
        ShowPlain(QString::fromUtf8("Neplatné číslo PKJ "));
        return;
    }
    // If the trip has several rows, the one with the lowest id supplies both the day and the box.
    trip->First();
    const QDateTime route = QorVarToDateTime(trip->FieldByName(QStringLiteral("datum_trasy")).Value());
    // Default period for a trip without start or end scans: the whole route day. A route dated
    // 5.3. gives 5.3. 0:00 to 6.3. 0:00.
    QDateTime start(route.date(), QTime(0, 0));
    QDateTime stop = start.addDays(1);
    const QString box = trip->FieldByName(QStringLiteral("object_sn")).AsString();

    // Qt stacks override cursors, so this one must be restored once on either way out, and before
    // the error message opens.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const QString code = QStringLiteral("PKJ:") + QString::number(pkj);
        // Each place in the statement has a parameter name of its own, so the number and the code
        // are both bound twice.
        auto scans = transport_db::Open(FConnection, QString::fromLatin1(kTripScans),
                                        {{QStringLiteral("code1"), code},
                                         {QStringLiteral("pkj1"), pkj},
                                         {QStringLiteral("pkj2"), pkj},
                                         {QStringLiteral("code2"), code}});
        for (scans->First(); !scans->Eof(); scans->Next()) {
            // Text literals of different lengths in one UNION column may come back padded with
            // blanks: START could arrive with three more to match the eight letters of ZASTAVKA,
            // and the comparison below would fail.
            const QString akce = scans->FieldByName(QStringLiteral("akce")).AsString().trimmed();
            const QDateTime send = QorVarToDateTime(scans->FieldByName(QStringLiteral("send")).Value());
            // Scans come in id order and each match overwrites the one before, so the last START
            // and the last KONEC decide. If only one kind exists, the other end keeps its default.
            if (akce == QStringLiteral("START"))
                start = send;
            else if (akce == QStringLiteral("KONEC"))
                stop = send;
        }
    } catch (const EqorError& e) {
        QApplication::restoreOverrideCursor();
        ShowPlain(QString::fromUtf8("Zprávy boxu nelze načíst: ") + e.Message());
        return;
    }
    edStart->setText(QorDateTimeToText(start));
    edStop->setText(QorDateTimeToText(stop));
    edID->setText(box);
    QApplication::restoreOverrideCursor();
    btnOK->setFocus();
}

void Tfm_ObjectChartPKJ::OkClick()
{
    // Covers a number that was typed but has no result yet. The dialog is accepted even if this
    // search finds nothing; RunObjectChartPKJ then returns an empty serial.
    if (!edPKJ->text().isEmpty() && edID->text().trimmed().isEmpty())
        Search();
    accept();
}

QDateTime Tfm_ObjectChartPKJ::StartTime() const
{
    const auto t = QorTextToDateTime(edStart->text());
    if (!t)
        throw EConvertError(QString::fromUtf8("'%1' není platné datum a čas").arg(edStart->text()));
    return *t;
}

QDateTime Tfm_ObjectChartPKJ::StopTime() const
{
    const auto t = QorTextToDateTime(edStop->text());
    if (!t)
        throw EConvertError(QString::fromUtf8("'%1' není platné datum a čas").arg(edStop->text()));
    return *t;
}

// Returns false on cancel and leaves all three references untouched. On OK with an empty serial it
// returns true, but from and to keep their old values, so the caller must test the serial first.
// An EConvertError from the two time methods passes through.
bool RunObjectChartPKJ(QWidget* parent, TqorCustomer* customer, QString& serial, QDateTime& from, QDateTime& to)
{
    Tfm_ObjectChartPKJ dlg(parent, customer);
    if (dlg.exec() != QDialog::Accepted)
        return false;
    serial = dlg.edID->text().trimmed();
    if (serial.isEmpty())
        return true;  // the caller reports the missing box
    from = dlg.StartTime();
    to = dlg.StopTime();
    return true;
}
