#pragma once
// Customer rules of printing, in one table: every customer-specific choice
// of the print kinds and the print and export dialog is a row here.

#include <QString>

struct TqorPrintRules {
    // Object data prints in English on the storage-log page.
    static bool EnglishStorageLog(int customer_id) { return customer_id == 147; }
    // Product, firm and protocol words of that page.
    static QString StorageLogProduct(int) { return QStringLiteral(" TAVRIN"); }
    static QString StorageLogFirm(int) { return QStringLiteral("TAVRIN monitoring - protocol No. 1"); }
    // Labels of kinds 4 and 6 always use the compact label template.
    static bool CompactLabels(int customer_id) { return customer_id == 70; }
    // The "Validace/Kalibrace" tab of the print and export dialog (besides the superuser).
    static bool ValidationTab(int customer_id) { return customer_id == 900; }
    // Box serial the box service chart opens with, and the message source
    // the overview of box messages filters by (the box customer's own).
    static QString BoxServiceToolObject() { return QStringLiteral("161"); }
    static QString BoxMessageSource() { return QStringLiteral("161000"); }
    // Author and subject of exported PDFs.
    static QString PdfAuthor() { return QStringLiteral("Tavrin s.r.o."); }
    static QString PdfSubject() { return QStringLiteral("Tavrin"); }
};
