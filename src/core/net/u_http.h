#pragma once
// The program's plain HTTP routines, over its one HTTP client
// (u_http_client.h). Success means the peer accepted the request: an HTTP
// status 2xx. Request and answer bodies are never written to files; only
// their sizes are logged.

#include "core/net/u_http_client.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// POSTs a ZIP as multipart/form-data (parts "do"="uploadForm-submit" and the
// file part fieldName/fileName, Content-Type Application/zip), 10 s limit.
bool HttpUploadZipMultipart(const QString& URL, const QString& fieldName, const QString& fileName,
                            const QString& proxyHost, int proxyPort, QStringList& responseLines,
                            const QByteArray& zip);

// GET with a 10 s limit through the proxy (empty host / port 0: direct); the
// body goes into responseLines, one entry per line.
bool HttpGetTextViaProxy(const QString& URL, QStringList& responseLines, const QString& proxyHost,
                         int proxyPort);

// GET of binary content (map tiles): true with the body for a 2xx answer of
// at most maxBytes; direct connection, the given User-Agent and time limit.
bool HttpGetBytes(const QString& URL, QByteArray& body, const QByteArray& userAgent, int timeoutMs = 10000,
                  qint64 maxBytes = 4 * 1024 * 1024);

// GET through the customer's proxy (with its user and password), 5 s limit.
// resultCode and resultText get the HTTP status and its reason phrase (0 and
// the transport's error text when no answer came); responseLines get the body
// whatever the status.
bool HttpGetViaCustomerProxy(const RProxySettings& customer, const QString& URL, int& resultCode,
                             QStringList& responseLines, QString& resultText);

// POSTs bodyText (Latin-1 bytes) as application/x-www-form-urlencoded; the
// answer's body is copied into response on success.
bool HttpPostUrlEncoded(const QString& URL, const QString& bodyText, QByteArray& response,
                        const QString& proxyHost, int proxyPort, int timeoutMs = 10000);

// The multipart form post of the customer web client: every "name=value" line
// becomes a UTF-8 form part; a line "@name=file" becomes the file part
// carrying data as text/plain. 10 s limit; proxy used when host and port are
// not empty.
bool HttpPostTextFileProxy2(const QString& URL, const QStringList& fieldValues,
                            const QString& proxyPort, const QString& proxyHost,
                            QStringList& resultLines, const QByteArray& data);

// Helpers shared with tests and the mail sender.
namespace qorhttp {

// "XXXXXXXX_Synapse_boundary" with 8 random upper-case hex digits.
QString NewMultipartBoundary();

// The multipart body of HttpUploadZipMultipart for the given boundary.
QByteArray BuildZipUploadBody(const QString& boundary, const QString& fieldName,
                              const QString& fileName, const QByteArray& zip);

// Text lines as a string list loads them: CR LF, LF or CR end a line, and a
// final line ending adds no empty line.
QStringList BodyToLines(const QByteArray& body);

// The text without control characters (which could end a header line or an
// address early), trimmed.
QString CleanHeaderValue(const QString& s);

}  // namespace qorhttp
