/*
 * Drives an update from the version check to the handover. NewVersionAvailable() fetches and
 * parses the control file into m_control, DownloadUpdate() takes the address and the signature
 * from there, and StartUpdater() passes three paths and a process id to the updater program. The
 * calls belong in that order: the download refuses to run without m_control, the start without the
 * downloaded file. Failures leave a Czech text in m_lastError, and the check and the download also
 * report status codes through OnStatus.
 */
#include "views/update/u_web_update.h"

#include "core/base/u_logging.h"
#include "views/update/u_update_verify.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>

TqorWebUpdate::TqorWebUpdate(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("wu"));
    ApplicationFile = QCoreApplication::applicationFilePath();
#ifdef TAVRIN_VERSION
    LocalVersion = QStringLiteral(TAVRIN_VERSION);
#endif
}

void TqorWebUpdate::SetStatus(int status)
{
    if (OnStatus)
        OnStatus(status);
}

void TqorWebUpdate::Log(const QString& text) const
{
    // The control address carries the customer and workstation numbers.
    static const QRegularExpression url(QStringLiteral("[a-zA-Z][a-zA-Z0-9+.-]*://\\S*"));
    QString line = text;
    // The pattern hides addresses that have a scheme; the second replacement catches a URL setting
    // the pattern does not match, such as one typed without a scheme. It is skipped for an empty
    // URL, because an empty search text would match between all characters.
    line.replace(url, QStringLiteral("<URL>"));
    if (!URL.isEmpty())
        line.replace(URL, QStringLiteral("<URL>"));
    QFile f(QDir(TempDirectory).filePath(LogFileName));
    if (f.open(QIODevice::Append | QIODevice::Text))
        f.write((QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                 QStringLiteral(": ") + line + QLatin1Char('\n'))
                    .toUtf8());
}

TqorUpdateHttpOptions TqorWebUpdate::HttpOptions() const
{
    TqorUpdateHttpOptions o;
    o.CAFile = CAFile;
    o.TimeOut = TimeOut;
    o.ReceiveTimeOut = ReceiveTimeOut;
    return o;
}

bool TqorWebUpdate::NewVersionAvailable(bool interactive)
{
    // Dropped before the fetch, so that after a failed check DownloadUpdate() has no older control
    // data to act on.
    m_control.reset();
    m_lastError.clear();
    QString name = QUrl(URL).fileName();
    if (name.isEmpty())
        name = QStringLiteral("update.inf");
    if (OnFileNameFromURL)
        OnFileNameFromURL(URL, name);
    // The local name never leaves the temporary folder.
    name = QFileInfo(name).fileName();
    const QString path = QDir(TempDirectory).filePath(name);

    const TqorUpdateHttpResult r =
        UpdateHttpGetFile(URL, path, HttpOptions(), {}, TqorUpdateControl::kMaxSize);
    if (!r.Ok) {
        // What failed in plain Czech first; the technical reason after it.
        m_lastError = (r.Connected ? QStringLiteral("Nelze zjistit aktualizace.")
                                   : QStringLiteral("Nelze se připojit k serveru aktualizací. Zkontrolujte připojení "
                                                    "k internetu a zkuste to později."))
                      + QStringLiteral("\nPodrobnosti: ") + r.Error;
        Log(QStringLiteral("Kontrola verze: ") + r.Error);
        SetStatus(r.Connected ? wusControlFileError : wusConnectError);
        return false;
    }
    QFile f(path);
    QByteArray text;
    if (f.open(QIODevice::ReadOnly))
        text = f.readAll();
    QString why;
    m_control = TqorUpdateControl::Parse(text, &why);
    if (!m_control) {
        m_lastError = QStringLiteral("Nelze zjistit aktualizace.\nPodrobnosti: ") + why;
        Log(m_lastError);
        SetStatus(wusControlFileError);
        return false;
    }
    const int cmp = CompareVersions(m_control->Version, LocalVersion);
    Log(QStringLiteral("Verze na serveru %1, místní verze %2").arg(m_control->Version, LocalVersion));
    if (cmp > 0) {
        if (interactive && OnFileVersionCheck)
            OnFileVersionCheck(m_control->Version, LocalVersion);
        SetStatus(wusNewVersion);
        return true;
    }
    SetStatus(cmp == 0 ? wusSameVersion : wusNoNewVersion);
    return false;
}

QString TqorWebUpdate::ResolveDownloadUrl() const
{
    // Dereferences m_control, so the caller must have checked it. A relative address is taken from
    // the control file's folder: app.exe named by inf/update.inf becomes inf/app.exe, while an
    // absolute address stands as it is.
    return QUrl(URL).resolved(QUrl(m_control->Url)).toString();
}

static QString SiblingWithSuffix(const QString& app, const char* suffix)
{
    const QFileInfo fi(app);
    // completeBaseName() cuts just the last suffix: tavrin.2.exe gives tavrin.2.ex1.
    return fi.absoluteDir().filePath(fi.completeBaseName() + QLatin1String(suffix));
}

QString TqorWebUpdate::DownloadedFile() const { return SiblingWithSuffix(ApplicationFile, ".ex1"); }
QString TqorWebUpdate::BackupFile() const { return SiblingWithSuffix(ApplicationFile, ".ex_"); }

bool TqorWebUpdate::DownloadUpdate()
{
    m_lastError.clear();
    if (!m_control) {
        m_lastError = QStringLiteral("Není známa nová verze programu.");
        return false;
    }
    const QString target = DownloadedFile();
    const QString part = target + QStringLiteral(".part");
    // Removed first for two reasons: a failed download must not leave an older file for
    // StartUpdater() to find, and QFile::rename() below does not overwrite an existing file.
    QFile::remove(target);
    SetStatus(wusDownloading);
    Log(QStringLiteral("Stahování verze %1").arg(m_control->Version));
    // The body goes to the .part name, so the final name appears after the signature check and not
    // during the transfer.
    const TqorUpdateHttpResult r = UpdateHttpGetFile(ResolveDownloadUrl(), part, HttpOptions(), OnProgress);
    if (!r.Ok) {
        m_lastError = QStringLiteral("Stažení nové verze se nezdařilo, soubor byl smazán.\nPodrobnosti: ") + r.Error;
        Log(m_lastError);
        AppLog(m_lastError, ltError);
        SetStatus(wusDownloadError);
        return false;
    }
    QString why;
    if (!VerifyFileEd25519(part, m_control->Signature, PublicKey, &why)) {
        QFile::remove(part);
        m_lastError = QStringLiteral("Stažený soubor nemá platný podpis, aktualizace byla odmítnuta "
                                     "a soubor smazán.\nPodrobnosti: ") + why;
        Log(m_lastError);
        AppLog(m_lastError, ltError);
        SetStatus(wusSignatureError);
        return false;
    }
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        m_lastError = QStringLiteral("Stažený soubor nelze uložit jako %1.").arg(target);
        Log(m_lastError);
        SetStatus(wusDownloadError);
        return false;
    }
    // On Unix a newly created file normally lacks the execute bits; they are added to the
    // permissions it already has.
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner |
                                      QFileDevice::ExeUser | QFileDevice::ExeGroup | QFileDevice::ExeOther);
    Log(QStringLiteral("Verze %1 stažena a ověřena").arg(m_control->Version));
    AppLog(QStringLiteral("Nová verze programu %1 stažena a ověřena").arg(m_control->Version), ltState);
    SetStatus(wusDownloaded);
    return true;
}

QString TqorWebUpdate::UpdaterCommandLine(qint64 pid) const
{
    return QStringLiteral("U*%1*%2*%3*%4")
        .arg(QFileInfo(ApplicationFile).absoluteFilePath(), BackupFile(), DownloadedFile())
        .arg(pid);
}

bool TqorWebUpdate::StartUpdater(const QString& updaterPath, qint64 pid)
{
    m_lastError.clear();
    if (!QFileInfo(DownloadedFile()).isFile()) {
        m_lastError = QStringLiteral("Stažená verze programu neexistuje.");
        return false;
    }
    // "*" separates the fields of the updater's argument.
    for (const QString& p : {ApplicationFile, BackupFile(), DownloadedFile()})
        if (p.contains(QLatin1Char('*'))) {
            m_lastError = QStringLiteral("Cesta k programu obsahuje znak \"*\", aktualizaci nelze předat.");
            return false;
        }
    // A negative pid is treated like 0.
    const QString line = UpdaterCommandLine(pid > 0 ? pid : QCoreApplication::applicationPid());
    // The line is passed as one list item, so spaces in the paths do not split it. Being detached,
    // the updater can outlive this program, whose file it has to replace.
    if (!QProcess::startDetached(updaterPath, {line})) {
        m_lastError = QStringLiteral("Nelze spustit aktualizační program %1.").arg(updaterPath);
        Log(m_lastError);
        AppLog(m_lastError, ltError);
        return false;
    }
    Log(QStringLiteral("Aktualizační program spuštěn"));
    return true;
}
