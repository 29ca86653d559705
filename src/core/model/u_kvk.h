#pragma once
// An object's calibration and validation plan ("KVK" plan): the XML
// document kept in the object's setting `plankvk`, and the record it reads
// into.

#include <QString>
#include <QStringList>

#include <vector>

struct RKVKValidation {
    QString name;
    QString active;
    QString interval;
    QString measuretime;
    QString placement;
    QString sensors;
    QString capacity;
    QString bagtype;
    QString bagcount;
    QString bagsize;
};

struct RKVKCalibration {
    QString name;
    int oeorder = -1;  // element_order_number of the object element
    QString active;    // "True" when active
    QString interval;
    QString units;
    QString service;
    // Calibration points by column number; a blank entry is a blank column.
    // Each text is at most 16 bytes in UTF-8.
    QStringList Point;
};

struct RKVKBTK {
    int qor_active = 0;  // device check ("btk")
    QString qor_interval;
    QString qor_note;
    int tk_active = 0;  // technical check ("function")
    QString tk_interval;
    QString tk_note;
    int rch_active = 0;  // refrigerant check ("cooling")
    QString rch_interval;
    QString rch_note;
    int ca_active = 0;  // cleaning of the cooling unit ("clean")
    QString ca_interval;
    QString ca_note;
};

struct RKVK {
    std::vector<RKVKValidation> validation;
    std::vector<RKVKCalibration> calibration;
    RKVKBTK btk;
};

// Longest calibration point text, in UTF-8 bytes.
inline constexpr int KvkPointMaxBytes = 16;

// Fills aKVK from the plan document. The arrays are appended to (the caller
// empties them); a check group is set only when its container holds an
// entry. An empty text is an empty plan. A text that is not well-formed
// XML leaves the record as it was. Always 0.
int LoadKvkSettings(RKVK& aKVK, const QString& aText);

// The plan as the one-line document that LoadKvkSettings reads back: every
// calibration point keeps its column number, blank points are left out.
QString SaveKvkSettings(const RKVK& aKVK);

// The text cut to at most maxBytes bytes of UTF-8, never inside a character.
QString KvkCutUtf8(const QString& text, int maxBytes = KvkPointMaxBytes);
