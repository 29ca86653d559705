/*
 * Keeps one label request alive and has the shared printing module draw it into an embedded
 * preview. The constructor hands the request over, and Refresh and Print both go through Prepare,
 * which prepares the module's report and shows it. Since other prints may put their own request
 * into the module, Prepare compares FparamList first and hands this one over again if needed.
 */
#include "printing/u_object_label_preview.h"

#include "core/data/u_param_list.h"
#include "core/model/u_qor_object.h"
#include "printing/dm_print.h"
#include "printing/report/fm_report_preview.h"

TqorObjectLabelPreview::TqorObjectLabelPreview(TdmPrint* print, TqorObject* object, QWidget* parent)
    : FPrint(print), FObject(object), pl(std::make_unique<TqorParamList>())
{
    PrintPages = [](TqorReportPreview& preview) { preview.Print(); };
    FPreview = new TqorReportPreview(parent);
    FPreview->setObjectName(QStringLiteral("frxPreview"));
    FPreview->SetZoom(kZoom);
    pl->Add(mptObjectLabel, FObject);
    // Without a printing module the preview widget still exists but stays empty, as Prepare
    // returns at once.
    if (FPrint)
        FPrint->AddNewTask(pl.get(), false);
    Prepare();
}

TqorObjectLabelPreview::~TqorObjectLabelPreview()
{
    // The printing module keeps no pointer to a request that is gone.
    if (FPrint && FPrint->FparamList == pl.get())
        FPrint->FparamList = nullptr;
}

QWidget* TqorObjectLabelPreview::Widget() const { return FPreview; }

void TqorObjectLabelPreview::Prepare()
{
    if (!FPrint || !FPreview)
        return;
    // Another print since: the module holds that request's template.
    if (FPrint->FparamList != pl.get())
        FPrint->AddNewTask(pl.get(), false);
    FPrint->frxMain.PrepareReport();
    FPreview->SetReport(&FPrint->frxMain);
}

void TqorObjectLabelPreview::Refresh() { Prepare(); }

void TqorObjectLabelPreview::Print()
{
    if (!FPreview)
        return;
    FPreview->SetZoom(1.0);
    Prepare();
    if (PrintPages)
        PrintPages(*FPreview);
    FPreview->SetZoom(kZoom);
    Prepare();
}
