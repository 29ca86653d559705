#pragma once
// "Výběr typu dokumentu ": the kind of a new document.

#include "core/base/u_global_constant.h"

#include <QDialog>

class QButtonGroup;

class TfmDocumentTypeSelect : public QDialog {
    Q_OBJECT
public:
    explicit TfmDocumentTypeSelect(QWidget* parent = nullptr);
    // The selected row + 1.
    TDocumentType DocumentType() const;
    QButtonGroup* rgType = nullptr;
};
