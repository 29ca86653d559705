#pragma once
// The live preview of one object's label inside another window (the object
// editor's label page): the request is made once, the preview is prepared
// again after every change of what the label carries, and printing shows
// the label at real size while it prints.

#include "printing/report/fm_report_preview.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class TdmPrint;
class TqorObject;
class TqorParamList;

class TqorObjectLabelPreview {
public:
    static constexpr double kZoom = 0.79;

    // Builds the label (one object label, the object, no value) and shows it
    // in a preview made in parent at zoom 0.79. Failures of the printing
    // module pass through as exceptions.
    TqorObjectLabelPreview(TdmPrint* print, TqorObject* object, QWidget* parent);
    ~TqorObjectLabelPreview();

    QWidget* Widget() const;
    TqorReportPreview* Preview() const { return FPreview; }
    // Prepares the label again (the object's settings changed).
    void Refresh();
    // Zoom 1.0, prepare, print, show; then zoom 0.79 and prepare again.
    void Print();

    // Prints the shown pages (default: the printer dialog of the preview).
    std::function<void(TqorReportPreview&)> PrintPages;

private:
    void Prepare();

    QPointer<TdmPrint> FPrint;
    TqorObject* FObject = nullptr;  // not owned
    std::unique_ptr<TqorParamList> pl;
    QPointer<TqorReportPreview> FPreview;
};
