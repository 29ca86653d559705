#pragma once
// "Přehled dokumentů": every document of the current customer.

#include <QDialog>

class TframeObjectDocument;
class TqorCustomer;

class Tfrm_Documents : public QDialog {
    Q_OBJECT
public:
    Tfrm_Documents(QWidget* parent, TqorCustomer* customer);
    TframeObjectDocument* frame = nullptr;
};
