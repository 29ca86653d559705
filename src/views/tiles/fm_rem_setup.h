#pragma once
// "Výběr možnosti": the options of an element panel's remote set-up text
// (fields "D=", "M=", "E=" and "V=value=text" separated by ";"). The choice
// is kept here; nothing in the program sends it to the logger yet.

#include <QDialog>
#include <QString>

#include <vector>

class QButtonGroup;
class QGroupBox;
class QVBoxLayout;

struct RRemSetup {
    quint32 id = 0;      // the option's position from 0
    QString text;        // shown to the user
    quint8 bytes = 2;    // 1 for a value part of exactly 3 characters
    quint16 value = 0;
};

class TfmRemSetupSelection : public QDialog {
    Q_OBJECT
public:
    explicit TfmRemSetupSelection(QWidget* parent = nullptr);

    // Reads the text and fills the options; false when a value part is no
    // integer (then the picker is not to be shown).
    bool InitRemSetup(const QString& remsetup);
    // The chosen option; null without one.
    const RRemSetup* Chosen() const;

    QString FRemSetup;
    int FDatalogger = -1;
    int FModul = -1;
    int FElement = -1;
    std::vector<RRemSetup> ARemSetup;
    QGroupBox* rgText = nullptr;

private:
    QButtonGroup* FGroup = nullptr;
    QVBoxLayout* FItems = nullptr;
};
