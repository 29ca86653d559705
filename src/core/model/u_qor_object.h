#pragma once
// An object (a monitored place) with its object elements, tile settings
// and recorded data.

#include "core/model/u_kvk.h"
#include "core/model/u_qor_base_object.h"
#include "core/model/u_qor_location_base.h"
#include "core/model/u_qor_object_element.h"
#include "core/model/u_qor_owned_list.h"
#include "core/model/u_qor_rect.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <memory>

class QObject;
class TqorDataSet;
class TqorElement;
class TqorObjectData;

struct TFontDef {
    QString FontName;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;
    int FontSize = 0;
    // Colours in $00BBGGRR order; clNone means unset.
    static constexpr quint32 clNone = 0x1FFFFFFF;
    quint32 FontColor = clNone;
    quint32 BackGround = clNone;
    bool operator==(const TFontDef&) const = default;
};

// Colours of an element panel, $00BBGGRR.
struct TColorScheme {
    quint32 forecolor = 0x000000;
    quint32 backgroundcolor = 0xCFCFCF;
};

class TqorObject : public TqorBaseObject {
public:
    TqorObject(const RCustomerInfo& CustomerInfo, IqorModelDb* DbMain, const RRecordKey& pRecordKey,
               TqorCreateRecordMode aCreateMode = crmDefault);
    ~TqorObject() override;

    void LoadData();
    int GetNewTimeId(const QDateTime& timeClient = QDateTime()) override;
    int GetQORState() const { return FieldInt(QStringLiteral("state")); }
    void SetQORState(int aQorState, int aStateFlag, int aInterval) override;
    int GetOnLineState() const;
    TColorScheme GetColorScheme(const TqorObjectElement* aOE, int cOEState) const;
    void ClearElementStartDelay();
    bool IsTransportBox() const;

    static QString FontToString(const TFontDef& aFontDef);
    static TFontDef StringToFont(const QString& aFontDef);
    static TRect StringToPostition(const QString& APosition);

    const TRect& Position() const { return FPosition; }
    // Writes the rectangle into the settings only.
    void WritePosition(const TRect& r);
    bool SetPosition(const TRect& aPos);
    int GrMoveTOXy(int x, int y, bool force);
    void GrSetWidth(int w);
    void GrSetHeight(int h);
    QString GetElementTypeForPosition() const;
    bool SetElementPositionByElementTypes(const QString& aXML);

    const TFontDef& Gui_Header() const { return FGui_Header; }
    void SetGui_Header(const TFontDef& f);
    const TFontDef& Gui_Element() const { return FGui_Element; }
    void SetGui_Element(const TFontDef& f);

    std::unique_ptr<TqorObjectElement> CreateObjectElement();
    // Stores a new object element and adds it to ObjectElements: 0, or -1
    // when the database write failed (the object element is then freed).
    int AddObjectElement(std::unique_ptr<TqorObjectElement> aObjectElement, TqorObjectElement** aStored = nullptr);
    int GetElementOrderNumber() const;
    int ObjectElementMoveUp(TqorObjectElement* aObjectElement);
    int ObjectElementMoveDown(TqorObjectElement* aObjectElement);
    int MoveObjectTo(TqorLocationBase* aLocation);
    void CreateJournal(int JournalType, int MessageType, const QString& MessageShort, const QString& MessageLog);
    // The same entry in the name of a given user (the one a rights check
    // granted), not of whoever is logged in when it is written.
    void CreateJournal(int JournalType, int MessageType, const QString& MessageShort, const QString& MessageLog,
                       const QVariant& userId);
    QString GetUserObjectName() const;
    QString UserObjectName() const { return GetUserObjectName(); }

    // Recorded data, statistics and service readings (u_qor_object_data.cpp).
    // A period that is reversed or longer than 366 days raises EqorError
    // "Zadali jste neplatný datumový interval!"; a table outside the
    // recorded-data tables raises EqorError; database errors pass through.
    std::unique_ptr<TqorObjectData> GetObjectData(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                  const QString& aTableName, int sqlVer,
                                                  bool pRequestLive = false);
    std::unique_ptr<TqorDataSet> GetObjectDataAVG(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                  const QString& aTableName, int sqlVer = 4);
    std::unique_ptr<TqorDataSet> GetObjectServiceData(const QDateTime& aFromDate, const QDateTime& aToDate,
                                                      const QList<int>& IDVAr);
    QString GetGpsInfo();
    // Notification texts: 3 SMS, 4 HTML e-mail body.
    QString GetValuesFormat(int aFormat) const;
    QString GetEmailSubject(const QString& aState) const;
    // The next spoken announcement as a clip sequence, or empty.
    QString GetAudio();

    TqorLocationBase* Location() const { return FLocation; }
    void SetLocation(TqorLocationBase* l) { FLocation = l; }
    int OldState() const { return FOldState; }
    void SetOldState(int v) { FOldState = v; }
    int gui_object_mode() const { return Fgui_object_mode; }
    void Setgui_object_mode(int v) { Fgui_object_mode = v; }

    QString LastSqlStatement;
    QObject* GrObject = nullptr;  // the tile showing the object; not owned
    QDateTime LastReadTime;       // kept by the event queue
    // Kept by a logger reader thread.
    std::atomic<int> DLR_PrevHapState{0};
    std::atomic<qint64> LastDataloggerTime{0};  // ms since the epoch
    std::atomic<qint64> LastHapChangeTime{0};
    std::atomic<int> LastHapInfoCounter{0};
    std::atomic<int> EmailReason{0};
    std::atomic<qint64> LastZurnalEventTime{0};
    std::atomic<int> LastZurnalEventUser{0};
    std::atomic<int> LastZurnalEventIdx{0};
    void* TagO = nullptr;   // free references for printing; not owned
    void* TagOJ = nullptr;

    std::unique_ptr<TqorRecord> OnLine;
    TqorObjectElements ObjectElements;
    RKVK GVkvk;

private:
    void ReadSettings();
    int SaveOrderNumber(TqorObjectElement* oe, int number);
    // The object's state and the spoken number of the object and of its
    // customer, taken again only when the row's values may have changed
    // (a reload, an edit).
    void UpdateAudioTokens();

    struct RAudioTokens {
        bool Built = false;
        quint64 Stamp = 0;      // the row's value stamp they were taken at
        int State = 0;
        QString NumberText;     // the `number` they were built from
        QString Number;
        QString Customer;
    };
    RAudioTokens FAudio;

    TRect FPosition;
    TFontDef FGui_Header;
    TFontDef FGui_Element;
    TqorLocationBase* FLocation = nullptr;  // not owned
    int FOldState = 0;
    int Fgui_object_mode = -1;
};

class TqorObjects : public TqorOwnedList<TqorObject> {
public:
    TqorObject* GetObjectBySn(const QString& aObject_sn) const;
    TqorElement* GetElementById(int pId) const;
    TqorObject* GetObjectWithElementId(int pId) const;
};
