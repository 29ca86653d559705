/*
 * Adds the control-room settings to the object editor: alarm and crash texts with their show flags
 * and reporting modes, a note and a copy of the room number. Register offers Make to the editor as
 * the factory for its page. The constructor builds the widgets, then LoadData fills them from the
 * editor's object and EditModeChanged enables them. MemoChange tints a memo whose text differs
 * from the stored one, and SaveStep copies the widgets back into the object's fields. The object
 * belongs to the editor and is asked for anew each time, as it may be null.
 */
#include "admin/fr_object_central.h"

#include "comm/editors/fm_hw_pickers.h"
#include "core/model/u_qor_object.h"
#include "core/rows/u_qor_db.h"
#include "core/rows/u_qor_xml.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The combo index is stored as the mode number, so the order must stay and must match the same
// table in the control-room window.
const char* const kModes[] = {"Nehlásit", "Hlásit po předání", "Hlásit vždy"};

}  // namespace

TfrObjectCentral::TfrObjectCentral(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box) : FEditor(editor)
{
    QWidget* owner = box ? static_cast<QWidget*>(box) : page;
    auto* central = new QGroupBox(QString::fromUtf8("Centrála"), owner);
    central->setObjectName(QStringLiteral("gbCentrala"));
    auto* g = new QGridLayout(central);

    // Builds one event group and returns it, filling the member pointers passed by reference.
    // Alarm and crash share it, so a change here affects both.
    auto eventBox = [central](const char* name, const QString& caption, QCheckBox*& show, QComboBox*& mode,
                              QPushButton*& pick, QPlainTextEdit*& memo, const char* showName,
                              const char* modeName, const char* pickName, const char* memoName) {
        auto* gb = new QGroupBox(caption, central);
        gb->setObjectName(QLatin1String(name));
        auto* l = new QVBoxLayout(gb);
        auto* top = new QHBoxLayout;
        show = new QCheckBox(QStringLiteral("Zobrazit"), gb);
        show->setObjectName(QLatin1String(showName));
        mode = new QComboBox(gb);
        mode->setObjectName(QLatin1String(modeName));
        for (const char* m : kModes)
            mode->addItem(QString::fromUtf8(m));
        pick = new QPushButton(QStringLiteral("Vybrat text"), gb);
        pick->setObjectName(QLatin1String(pickName));
        pick->setAutoDefault(false);
        top->addWidget(show);
        top->addWidget(mode, 1);
        top->addWidget(pick);
        l->addLayout(top);
        memo = new QPlainTextEdit(gb);
        memo->setObjectName(QLatin1String(memoName));
        // Tab moves to the next control instead of writing a tab character into the text.
        memo->setTabChangesFocus(true);
        memo->setMinimumHeight(70);
        l->addWidget(memo, 1);
        return gb;
    };
    // The layout has four columns: each event group spans two, and the row below uses all four for
    // two label and field pairs.
    g->addWidget(eventBox("gbAlarm", QStringLiteral(" Alarm "), cbShowAlarm, cbAlarmMode, aShowAlarmText, mAlarm,
                          "cbShowAlarm", "cbAlarmMode", "aShowAlarmText", "mAlarm"),
                 0, 0, 1, 2);
    g->addWidget(eventBox("gbCrash", QString::fromUtf8(" Havárie "), cbShowCrash, cbCrashMode, aShowCrashText, mCrash,
                          "cbShowCrash", "cbCrashMode", "aShowCrashText", "mCrash"),
                 0, 2, 1, 2);
    auto* lNote = new QLabel(QString::fromUtf8("Poznámka pro velín:"), central);
    lNote->setObjectName(QStringLiteral("lVelinNote"));
    teVelinNote = new QLineEdit(central);
    teVelinNote->setObjectName(QStringLiteral("teVelinNote"));
    auto* lPlace = new QLabel(QString::fromUtf8("Číslo místnosti"), central);
    lPlace->setObjectName(QStringLiteral("lPlaceNumber2"));
    ePlaceNumber2 = new QLineEdit(central);
    ePlaceNumber2->setObjectName(QStringLiteral("ePlaceNumber2"));
    ePlaceNumber2->setMaxLength(8);
    // Display only: SaveStep never writes the room number.
    ePlaceNumber2->setReadOnly(true);
    ePlaceNumber2->setMaximumWidth(120);
    g->addWidget(lNote, 1, 0);
    g->addWidget(teVelinNote, 1, 1);
    g->addWidget(lPlace, 1, 2, Qt::AlignRight);
    g->addWidget(ePlaceNumber2, 1, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    if (box && box->layout()) {
        // The cast expects the box to have a QVBoxLayout; another layout class would break it.
        auto* l = static_cast<QVBoxLayout*>(box->layout());
        // The new group goes just above the object tile. Without a tile, or when the layout does
        // not hold it directly, indexOf gives -1 and the group goes to the top.
        const int at = editor.gbCentralTile ? l->indexOf(editor.gbCentralTile) : -1;
        l->insertWidget(at >= 0 ? at : 0, central);
    }
    if (editor.gbCentralTile)
        editor.gbCentralTile->setTitle(QStringLiteral(" Objekt "));

    // A memo keeps to its column's length.
    for (QPlainTextEdit* memo : {mAlarm, mCrash}) {
        // Runs on typing and on a picked text alike. An overlong text loses its end, even when the
        // insertion was in the middle. The blocker stops setPlainText from calling this handler
        // again, and MemoChange comes last so that it compares the shortened text.
        connect(memo, &QPlainTextEdit::textChanged, this, [this, memo] {
            const QString t = memo->toPlainText();
            if (t.size() > MaxTextLength) {
                const QSignalBlocker block(memo);
                memo->setPlainText(t.left(MaxTextLength));
                memo->moveCursor(QTextCursor::End);
            }
            MemoChange(memo);
        });
    }
    connect(aShowAlarmText, &QPushButton::clicked, this, &TfrObjectCentral::aShowAlarmTextExecute);
    connect(aShowCrashText, &QPushButton::clicked, this, &TfrObjectCentral::aShowCrashTextExecute);
    // The room number is edited on the first page; this one follows it.
    if (editor.ePlaceNumber)
        connect(editor.ePlaceNumber, &QLineEdit::textChanged, ePlaceNumber2, &QLineEdit::setText);
    // Both calls need all the widgets, so they stay at the end of the constructor.
    LoadData();
    EditModeChanged(editor.EditMode());
}

std::unique_ptr<IqorObjectEditPage> TfrObjectCentral::Make(TfrmObjectEdit& editor, QWidget* page, QGroupBox* box)
{
    return std::make_unique<TfrObjectCentral>(editor, page, box);
}

void TfrObjectCentral::Register() { TfrmObjectEdit::RegisterPage(QStringLiteral("tsCentral"), &Make); }

// A missing object, record or column gives an empty string, just like an empty value; callers
// cannot tell these apart.
QString TfrObjectCentral::Stored(const char* column) const
{
    const TqorObject* o = FEditor.Object();
    const TqorField* f = o && o->qorRecord ? o->qorRecord->GetFieldByName(QLatin1String(column)) : nullptr;
    return f ? f->AsString() : QString();
}

void TfrObjectCentral::LoadData()
{
    // Without an object the widgets keep what they show.
    TqorObject* o = FEditor.Object();
    if (!o)
        return;
    // A missing column and a null both count as unchecked.
    auto flag = [o](const char* column) {
        const TqorField* f = o->qorRecord ? o->qorRecord->GetFieldByName(QLatin1String(column)) : nullptr;
        return f && !f->IsNull() && f->AsBoolean();
    };
    // A mode the combo cannot show falls back to the first item: a stored 7 is displayed as 0,
    // "Nehlásit".
    auto mode = [o](const char* column) {
        const int m = o->FieldInt(QLatin1String(column));
        return m >= 0 && m < 3 ? m : 0;
    };
    // With the signals blocked the length limit does not run, so loading never shortens a stored
    // text. The tint is not updated either, hence the two MemoChange calls at the end.
    const QSignalBlocker b1(mAlarm), b2(mCrash);
    cbShowAlarm->setChecked(flag("text_alarm_show"));
    mAlarm->setPlainText(Stored("text_alarm"));
    cbAlarmMode->setCurrentIndex(mode("central_alarm_mode"));
    cbShowCrash->setChecked(flag("text_crash_show"));
    mCrash->setPlainText(Stored("text_crash"));
    cbCrashMode->setCurrentIndex(mode("central_crash_mode"));
    // The note is kept among the object's XML fields, not in a record column, so Stored cannot
    // read it.
    const TqorXMLField* note = o->XmlFields() ? o->XmlFields()->GetFieldByName(QStringLiteral("velin_note")) : nullptr;
    teVelinNote->setText(note ? note->AsString() : QString());
    ePlaceNumber2->setText(Stored("place_number"));
    MemoChange(mAlarm);
    MemoChange(mCrash);
}

void TfrObjectCentral::MemoChange(QPlainTextEdit* memo)
{
    // Compares with the stored value rather than remembering that something was typed, so retyping
    // the original text removes the mark.
    const bool changed = memo->toPlainText() != Stored(memo == mAlarm ? "text_alarm" : "text_crash");
    memo->setProperty("escChanged", changed);
    // A default palette sets no colours of its own, so an unchanged memo returns to the inherited
    // look.
    QPalette pal;
    if (changed)
        pal.setColor(QPalette::Base, QColor(255, 250, 190));
    memo->setPalette(pal);
}

void TfrObjectCentral::EditModeChanged(bool editing)
{
    for (QWidget* w : std::initializer_list<QWidget*>{cbShowAlarm, mAlarm, cbAlarmMode, aShowAlarmText, cbShowCrash,
                                                      mCrash, cbCrashMode, aShowCrashText, teVelinNote})
        w->setEnabled(editing);
    // Stays disabled even while editing, because its text only follows the field on the first
    // page.
    ePlaceNumber2->setEnabled(false);
    if (!editing) {
        // After a save the stored values are the memos' own.
        MemoChange(mAlarm);
        MemoChange(mCrash);
    }
}

// Cancelling leaves the memo alone. An accepted text replaces the whole content and, through
// textChanged, gets the same length limit and tint as typing.
void TfrObjectCentral::PickText(QPlainTextEdit* memo)
{
    TfrmAlarmText picker(&FEditor);
    if (picker.exec() != QDialog::Accepted)
        return;
    memo->setPlainText(picker.FocusedText());
}

void TfrObjectCentral::aShowAlarmTextExecute() { PickText(mAlarm); }
void TfrObjectCentral::aShowCrashTextExecute() { PickText(mCrash); }

void TfrObjectCentral::SaveStep(int step)
{
    // The editor calls this with various step numbers; the page does its whole save in step 9 and
    // ignores the others.
    if (step != 9)
        return;
    TqorObject* o = FEditor.Object();
    if (!o || !o->qorRecord)
        return;
    // Only what differs is set, so the journal names only real changes.
    auto set = [o](const char* column, const QVariant& value) {
        // A column the record does not have is skipped silently.
        TqorField* f = o->qorRecord->GetFieldByName(QLatin1String(column));
        if (!f)
            return;
        // The type of the value picks the comparison: bool, int, or text for everything else. For
        // bool and int a null field counts as different, so an unchecked box over a null stores an
        // explicit false, while a stored 2 with the third item selected is left untouched.
        const bool same = value.typeId() == QMetaType::Bool ? (!f->IsNull() && f->AsBoolean() == value.toBool())
                          : value.typeId() == QMetaType::Int ? (!f->IsNull() && f->AsInteger() == value.toInt())
                                                             : f->AsString() == value.toString();
        if (!same)
            f->SetValue(value);
    };
    set("text_alarm_show", cbShowAlarm->isChecked());
    set("text_alarm", mAlarm->toPlainText());
    set("central_alarm_mode", cbAlarmMode->currentIndex());
    set("text_crash_show", cbShowCrash->isChecked());
    set("text_crash", mCrash->toPlainText());
    set("central_crash_mode", cbCrashMode->currentIndex());
    // Written only when the XML field exists and its text differs, the same rule as for the
    // columns above.
    if (TqorXMLField* note = o->XmlFields() ? o->XmlFields()->GetFieldByName(QStringLiteral("velin_note")) : nullptr)
        if (note->AsString() != teVelinNote->text())
            note->SetValue(teVelinNote->text());
}
