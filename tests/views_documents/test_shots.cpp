// Screenshots of the service request form and its protocol (run by hand:
// --gtest_also_run_disabled_tests --gtest_filter=*Shots*).
#include "core/model/u_qor_customer.h"
#include "fixtures/demo_installation.h"
#include "printing/report/u_report.h"
#include "views/documents/fm_documents.h"
#include "views/documents/fm_object_add_request_service.h"
#include "views/documents/fr_object_document.h"
#include "views/documents/u_service_request.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Takes pictures of the service request form, its protocol and the documents window. The form is
// fed directly with a document built in memory, without a frame or a stored row, and then prints
// its protocol to PDF, which an external tool turns into an image. For the documents window a
// request is really added through the frame, so that the list has something to show. Nothing is
// asserted.
class DocumentShots : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_doc_shots"), [](TqorDemoOptions& o) { o.CustomerId = 161; });
    }
    void TearDown() override { TearDownInstallation(); }
};

TEST_P(DocumentShots, DISABLED_FormAndProtocol)
{
    if (!InstallationReady())
        return;
    const QString dir = qEnvironmentVariable("TAVRIN_SHOTS_DIR", QStringLiteral("/tmp"));
    pugi::xml_document xml;
    NewServiceRequestXml(xml);
    TDocumentItem item;
    item.Guid = QStringLiteral("{6b1f3c1e-0c52-4d0e-9a57-2f1d8b0f4a11}");
    item.DocumentType = QStringLiteral("Servis");
    // A pugixml node is only a handle into its document, so xml must outlive item. The form gets a
    // pointer to item and is declared after both, so it is destroyed first.
    item.Xml = ContentElement(xml, item.DocumentType);
    TfmObjectAddRequest_service f(nullptr, Customer());
    f.SetQorObject(Customer()->GetObjectBySn(QStringLiteral("100033")));
    f.SetDocument(&item);
    f.Problem[2]->setChecked(true);
    f.Problem[6]->setChecked(true);
    f.cbData->setChecked(true);
    f.edDetail->setPlainText(QString::fromUtf8("Dveře hlásí otevřeno i při zavřeném boxu.\nGPS poloha stará dva dny."));
    f.show();
    f.grab().save(dir + QStringLiteral("/doc_request.png"));
    f.PrepareProtocol().ExportPdf(dir + QStringLiteral("/doc_protocol.pdf"));
    // Renders one page at 60 dpi with pdftoppm, which must be on the PATH. With -singlefile the
    // name gets no page number, giving doc_protocol.png.
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                                                   QStringLiteral("-singlefile"), dir + QStringLiteral("/doc_protocol.pdf"),
                                                   dir + QStringLiteral("/doc_protocol")});
    Tfrm_Documents d(nullptr, Customer());
    d.frame->ExecForm = [](TfmObjectAddRequest_service& form) {
        form.Problem[1]->setChecked(true);
        form.SaveContent();
        return int(QDialog::Accepted);
    };
    d.frame->SetQorObject(Customer()->GetObjectBySn(QStringLiteral("100034")));
    d.frame->AddDocument(dctService);
    // The object is cleared after adding, so the picture shows the window with no single object
    // chosen.
    d.frame->SetQorObject(nullptr);
    d.show();
    d.grab().save(dir + QStringLiteral("/doc_overview.png"));
}

INSTANTIATE_TEST_SUITE_P(Engines, DocumentShots, ::testing::Values(false));

}  // namespace
