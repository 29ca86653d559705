/*
 * Runs a modal chooser for stored laboratory measurements. Settings read from the XML
 * configuration file select a PostgreSQL server, and the port depends on the address its domain
 * resolves to. Refresh and ShowAll both go through Run, which connects on first use, opens the
 * query in qData and feeds the grid; the grid's current row then moves the qData record, and
 * MeasuredData reads from that record. A caller therefore has to read MeasuredData while the
 * dialog still exists, because the data set and the connection go with it.
 */
#include "lab/fm_cvlab_getdata.h"

#include "core/app/u_main.h"
#include "core/base/u_config_file.h"
#include "core/util/qor_utils.h"
#include "lab/u_validation_data.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTableView>
#include <QVBoxLayout>

#include <pugixml.hpp>

// The file is loaded again on each call, so an edited setting counts from the next lookup. Names
// match without regard to case and the first match wins. An element that is present but empty
// gives an empty string, not def.
QString LabConfigValue(const QString& name, const QString& def)
{
    if (!TavrinApp || !TavrinApp->ConfigFile())
        return def;
    pugi::xml_document doc;
    if (!doc.load_file(QFile::encodeName(TavrinApp->ConfigFile()->FileName()).constData()))
        return def;
    const QByteArray key = name.toUtf8();
    for (pugi::xml_node n : doc.child("xml").child("application").children())
        if (qstricmp(n.name(), key.constData()) == 0)
            return QString::fromUtf8(n.attribute("value").value()).trimmed();
    return def;
}

RLabDbSettings CvLabDbSettings()
{
    RLabDbSettings s;
    s.Host = LabConfigValue(QStringLiteral("CvLabHost"));
    // Host has to be read before this line, as it is the default for Domain.
    s.Domain = LabConfigValue(QStringLiteral("CvLabDomain"), s.Host);
    s.Database = LabConfigValue(QStringLiteral("CvLabDatabase"), QStringLiteral("qor"));
    s.User = LabConfigValue(QStringLiteral("CvLabUser"), QStringLiteral("zorvik_admin"));
    s.Password = LabConfigValue(QStringLiteral("CvLabPassword"));
    // toInt gives 0 for text that is not a number; the default applies just when the element is
    // absent.
    s.LocalPort = LabConfigValue(QStringLiteral("CvLabLocalPort"), QStringLiteral("5432")).toInt();
    s.RemotePort = LabConfigValue(QStringLiteral("CvLabRemotePort"), QStringLiteral("60019")).toInt();
    return s;
}

namespace {

QPushButton* Button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace

TfmCVLAB_GetData::TfmCVLAB_GetData(QWidget* parent, RLabDbSettings settings)
    : QDialog(parent), FSettings(std::move(settings))
{
    setObjectName(QStringLiteral("fmCVLAB_GetData"));
    setWindowTitle(QString::fromUtf8("Výběr naměřených dat"));
    resize(900, 560);
    // The object's address in hexadecimal keeps the connection names of two dialogs open at once
    // apart, so closing one leaves the other's connection alone.
    FConnectionName = QStringLiteral("cvlab_getdata_%1").arg(quintptr(this), 0, 16);
    Resolve = [](const QString& host) { return HostNameToIp(host); };
    ShowMessage = [this](const QString& t) { QMessageBox::warning(this, windowTitle(), t); };

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ID:"), this));
    edId = new QLineEdit(QStringLiteral("000000"), this);
    edId->setObjectName(QStringLiteral("edId"));
    edId->setMaximumWidth(100);
    top->addWidget(edId);
    QPushButton* b = Button(this, "btnRefresh", "Aktualizovat");
    connect(b, &QPushButton::clicked, this, &TfmCVLAB_GetData::Refresh);
    top->addWidget(b);
    b = Button(this, "btnShowAll", "Zobrazit vše");
    connect(b, &QPushButton::clicked, this, &TfmCVLAB_GetData::ShowAll);
    top->addWidget(b);
    top->addStretch();
    root->addLayout(top);

    qData = new TqorDataSet(this);
    qData->setObjectName(QStringLiteral("qData"));
    grData = new QTableView(this);
    grData->setObjectName(QStringLiteral("grData"));
    grData->setSelectionBehavior(QAbstractItemView::SelectRows);
    grData->setSelectionMode(QAbstractItemView::SingleSelection);
    grData->verticalHeader()->hide();
    FModel = new TqorDataSetModel(qData, this);
    grData->setModel(FModel);
    // Has to follow setModel, which gives the view a new selection model. The view row serves
    // directly as the record number; an invalid index leaves the record where it is and just
    // refreshes the text.
    connect(grData->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& cur) {
        if (cur.isValid())
            qData->SetRecNo(cur.row());
        ShowCurrent();
    });
    root->addWidget(grData, 2);
    memData = new QPlainTextEdit(this);
    memData->setObjectName(QStringLiteral("memData"));
    memData->setLineWrapMode(QPlainTextEdit::NoWrap);
    memData->setReadOnly(true);
    memData->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    root->addWidget(memData, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    b = Button(this, "btnSelect", "Vybrat");
    connect(b, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(b);
    b = Button(this, "btnCancel", "Zrušit");
    connect(b, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(b);
    b = Button(this, "btnProcessed", "Zpracováno");
    bottom->addWidget(b);  // no action
    root->addLayout(bottom);
}

TfmCVLAB_GetData::~TfmCVLAB_GetData()
{
    // The data set goes first, because removeDatabase expects no query to be using the connection
    // any more. For the same reason the handles below are temporaries that end with their
    // statement.
    delete qData;
    qData = nullptr;
    if (QSqlDatabase::contains(FConnectionName)) {
        QSqlDatabase::database(FConnectionName, false).close();
        QSqlDatabase::removeDatabase(FConnectionName);
    }
}

// Returns true at once while the connection is open. A failed attempt leaves the connection
// registered but closed, and the next call fills it in again instead of adding a second one under
// the same name.
bool TfmCVLAB_GetData::Connect()
{
    if (QSqlDatabase::contains(FConnectionName) && QSqlDatabase::database(FConnectionName, false).isOpen())
        return true;
    // Without an address the client would try a local socket and answer in
    // its own words: say what is missing instead.
    if (FSettings.Host.trimmed().isEmpty()) {
        if (ShowMessage)
            ShowMessage(QString::fromUtf8("Databáze laboratoře není nastavena: v konfiguraci chybí adresa jejího serveru "
                                          "(CvLabHost)."));
        return false;
    }
    // The resolved address serves the choice of port alone; the connection itself goes to Host.
    // With a Domain that resolves into the 192 network the local port is meant, otherwise the
    // remote one.
    const QString ip = Resolve ? Resolve(FSettings.Domain.isEmpty() ? FSettings.Host : FSettings.Domain)
                               : QStringLiteral("0.0.0.0");
    FPort = CvLabPortFor(ip, FSettings.LocalPort, FSettings.RemotePort);
    QSqlDatabase db = QSqlDatabase::contains(FConnectionName) ? QSqlDatabase::database(FConnectionName, false)
                                                               : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), FConnectionName);
    db.setHostName(FSettings.Host);
    db.setPort(FPort);
    db.setDatabaseName(FSettings.Database);
    db.setUserName(FSettings.User);
    db.setPassword(FSettings.Password);
    // open() blocks the window, so an unreachable server holds it for about ten seconds per
    // address tried, not for the system's own timeout.
    db.setConnectOptions(QStringLiteral("connect_timeout=10"));
    if (!db.open()) {
        if (ShowMessage)
            ShowMessage(QString::fromUtf8("Spojení s databází laboratoře selhalo: ") + db.lastError().text());
        return false;
    }
    qData->SetConnectionName(FConnectionName);
    return true;
}

void TfmCVLAB_GetData::Run(const QString& sql, const TqorParams& params)
{
    // Connect has already told the user what failed.
    if (!Connect())
        return;
    try {
        qData->SetSql(sql);
        qData->SetParams(params);
        qData->Open();
    } catch (const EqorError& e) {
        if (ShowMessage)
            ShowMessage(e.Message());
        return;
    }
    const char* columns[][2] = {{"object_sn", "ID"},
                                {"measured_at", "Měřeno"},
                                {"inserted_at", "Uloženo"},
                                {"description", "Popis"},
                                {"processed_at", "Zpracováno"}};
    // The queries select all columns, so everything is hidden first and just the listed ones come
    // back. The long measured_data stays out of the grid and appears in the text box.
    for (int c = 0; c < qData->FieldCount(); ++c)
        grData->setColumnHidden(c, true);
    for (const auto& col : columns) {
        qData->SetFieldDescription(QLatin1String(col[0]), QString::fromUtf8(col[1]));
        const int i = qData->FieldIndex(QLatin1String(col[0]));
        if (i >= 0)
            grData->setColumnHidden(i, false);
    }
    // The captions changed after the data set was opened, so the view has to be told to read its
    // header again. The max keeps the last section from becoming -1 when there are no fields.
    FModel->headerDataChanged(Qt::Horizontal, 0, std::max(0, qData->FieldCount() - 1));
    grData->resizeColumnsToContents();
    if (qData->RecordCount() > 0)
        grData->selectRow(0);
    qData->First();
    // Called directly because selectRow signals nothing when the current row stays the same or the
    // result is empty; the text of the previous query would otherwise remain.
    ShowCurrent();
}

void TfmCVLAB_GetData::ShowCurrent()
{
    memData->setPlainText(MeasuredData());
}

QString TfmCVLAB_GetData::MeasuredData() const
{
    // Without an open data set, a current record or the column the answer is an empty string,
    // which a caller can't tell from an empty measurement.
    if (!qData->Active() || qData->RecNo() < 0 || qData->FieldIndex(QStringLiteral("measured_data")) < 0)
        return QString();
    return qData->FieldByName(QStringLiteral("measured_data")).AsString();
}

void TfmCVLAB_GetData::Init(const QString& aObjectSn)
{
    FObject_sn = aObjectSn;
    edId->setText(aObjectSn);
    // Refresh takes the number from the edit box, not from FObject_sn, so the box has to be filled
    // first. A number the user types later is searched for while FObject_sn keeps the one given
    // here.
    Refresh();
}

void TfmCVLAB_GetData::Refresh()
{
    Run(QStringLiteral("SELECT * FROM cv_object_data_measured WHERE object_sn = :id ORDER BY inserted_at DESC"),
        {{QStringLiteral("id"), edId->text()}});
}

void TfmCVLAB_GetData::ShowAll()
{
    Run(QStringLiteral("SELECT * FROM cv_object_data_measured ORDER BY inserted_at, object_sn DESC"), {});
}
