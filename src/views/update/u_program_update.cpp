/*
 * Connects the update component with the main window. The constructor wires the component's
 * callbacks to the status panel and the message hook, and Configure() gives it the address, key
 * and folder, which has to happen before a check. StartupCheck() asks for a newer version and, if
 * the offer is due, goes on to aProgramUpdateExecute(), which can also be called directly. That
 * method runs the wizard and acts on its result code: it saves a postponement, or starts the
 * updater and ends the program.
 */
#include "views/update/u_program_update.h"

#include "core/base/u_logging.h"
#include "views/update/fm_update_wizard.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <pugixml.hpp>

namespace {

// Expects elements such as <UpdateServer value="..."/>. The element name is matched without regard
// to case and the first match wins. A missing value attribute gives the default, but an empty one
// gives an empty text.
QString ReadKey(const pugi::xml_node& app, const char* name, const QString& def)
{
    for (pugi::xml_node n : app.children())
        if (QString::fromUtf8(n.name()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            const pugi::xml_attribute a = n.attribute("value");
            return a ? QString::fromUtf8(a.value()).trimmed() : def;
        }
    return def;
}

}  // namespace

TqorUpdateSettings TqorUpdateSettings::ReadFromConfigFile(const QString& fileName)
{
    TqorUpdateSettings s;
    pugi::xml_document doc;
    // A file that is missing or not well-formed leaves the defaults in force, without an error.
    if (!doc.load_file(QFile::encodeName(fileName).constData()))
        return s;
    // Unlike the keys, these two names are case-sensitive. If either is absent, the node is null,
    // has no children, and each key falls back to its default.
    const pugi::xml_node app = doc.child("xml").child("application");
    s.UpdateServer = ReadKey(app, "UpdateServer", s.UpdateServer);
    s.DevelopmentServer = ReadKey(app, "UpdateDevServer", s.DevelopmentServer);
    s.PublicKey = ReadKey(app, "UpdatePublicKey", s.PublicKey);
    s.CAFile = ReadKey(app, "UpdateCAFile", s.CAFile);
    return s;
}

// Customer 12 and client 3 give the path /zorvik/update/TAVRIN/12/3. UpdateHttpGetFile() accepts
// the plain http form only for a loopback host, so DevelopmentServer has to be one.
QString UpdateControlAddress(const TqorUpdateSettings& settings, int customerId, int clientId,
                             bool development)
{
    const QString path = QString::asprintf("/zorvik/update/TAVRIN/%d/%d", customerId, clientId);
    return development ? QStringLiteral("http://") + settings.DevelopmentServer + path
                       : QStringLiteral("https://") + settings.UpdateServer + path;
}

QString wuStatusText(int status)
{
    switch (status) {
    case 0:
    case 4:
        return QStringLiteral("Máte aktuální verzi programu");
    case 1:
        return QStringLiteral("Nelze se připojit k serveru");
    case 2:
        return QStringLiteral("Nelze zjistit aktualizace");
    case 5:
        return QStringLiteral("Je k dispozici nová verze");
    // A null string, which the OnStatus handler tests with isNull() to leave the panel alone.
    default:
        return {};
    }
}

// The match is case-sensitive: the control address contains "TAVRIN", while the default download
// path ends in "Tavrin.ex1" and leaves fileName unchanged.
void wuFileNameFromURL(const QString& url, QString& fileName)
{
    if (url.contains(QLatin1String("TAVRIN")))
        fileName = QStringLiteral("qorupdcf.inf");
}

QString wuFileVersionCheckText(const QString& newVersion, const QString& localVersion)
{
    return newVersion + QStringLiteral(" --- ") + localVersion;
}

// 30.12.1899 is day 0, so 1.1.1900 is day 2.
int UpdateDayNumber(const QDate& date) { return static_cast<int>(QDate(1899, 12, 30).daysTo(date)); }

// The offer is due from the start of the stored day itself: with postponed 45000, day 44999 is too
// early and day 45000 is not.
bool UpdateOfferDue(const QDateTime& now, int postponed)
{
    // now = day number + fraction of the day, postponed is a whole day number.
    return UpdateDayNumber(now.date()) >= postponed;
}

// A postponement by a week on day 45000 gives 45007. Closing the wizard gives no value, so the
// stored day stays and the offer returns at the next start.
std::optional<int> PostponedAfterWizard(int wizardResult, const QDate& today)
{
    if (wizardResult == wrPostpone7Days)
        return UpdateDayNumber(today) + 7;
    if (wizardResult == wrPostpone3Days)
        return UpdateDayNumber(today) + 3;
    return std::nullopt;
}

// The component is a child of this object and is destroyed with it, so the callbacks may capture
// this.
TqorProgramUpdate::TqorProgramUpdate(QObject* parent) : QObject(parent), m_wu(new TqorWebUpdate(this))
{
    UpdaterPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tavrin-updater"));
    m_wu->OnFileNameFromURL = &wuFileNameFromURL;
    m_wu->OnStatus = [this](int status) {
        const QString text = wuStatusText(status);
        if (!text.isNull())
            Status(text);
    };
    m_wu->OnFileVersionCheck = [this](const QString& newVersion, const QString& localVersion) {
        const QString text = wuFileVersionCheckText(newVersion, localVersion);
        if (ShowMessage)
            ShowMessage(text);
        else
            QMessageBox::information(nullptr, QString(), text);
    };
    RunWizard = [this](QWidget* parent) {
        TqorWebUpdateWizard wizard(m_wu, parent);
        return wizard.exec();
    };
}

void TqorProgramUpdate::Configure(const TqorUpdateSettings& settings, int customerId, int clientId,
                                  bool development, const QString& workDir)
{
    m_wu->URL = UpdateControlAddress(settings, customerId, clientId, development);
    m_wu->PublicKey = settings.PublicKey;
    m_wu->CAFile = settings.CAFile;
    m_wu->TempDirectory = workDir.isEmpty() ? QCoreApplication::applicationDirPath() : workDir;
}

void TqorProgramUpdate::Status(const QString& text)
{
    if (SetStatusText)
        SetStatusText(text);
}

void TqorProgramUpdate::StartupCheck(const QStringList& args, QWidget* parent)
{
    Status(QStringLiteral("Detekce nové verze..."));
    // Lets the status text appear before the check blocks the thread.
    QCoreApplication::processEvents();
    // Only the first argument counts, and a lower-case "x" does not switch the check off.
    if (!args.isEmpty() && args.first() == QLatin1String("X")) {
        Status(QStringLiteral("Detekce nové verze zakázána"));
        return;
    }
    if (!m_wu->NewVersionAvailable())
        return;
    Status(QStringLiteral("Je k dispozici nová verze"));
    // Without the hook the value is 0, which makes the offer due at once.
    const int postponed = GetPostponed ? GetPostponed() : 0;
    if (UpdateOfferDue(QDateTime::currentDateTime(), postponed))
        aProgramUpdateExecute(parent);
}

int TqorProgramUpdate::aProgramUpdateExecute(QWidget* parent)
{
    const int result = RunWizard(parent);
    if (const auto postponed = PostponedAfterWizard(result, QDate::currentDate())) {
        try {
            if (SavePostponed)
                SavePostponed(*postponed);
        } catch (...) {
            // A failed save only means the offer comes again at the next start.
        }
        return result;
    }
    if (result == wrUpdateReady) {
        // The program ends only once the updater has started; otherwise it keeps running and the
        // user sees the reason.
        if (m_wu->StartUpdater(UpdaterPath)) {
            if (Quit)
                Quit();
        } else {
            AppLog(m_wu->LastError(), ltError);
            QMessageBox::warning(parent, QStringLiteral("Aktualizace programu Tavrin"), m_wu->LastError());
        }
    }
    return result;
}
