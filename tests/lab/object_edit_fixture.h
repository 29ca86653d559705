/*
 * Opens the object editor on objects of the demo's first location and reads plans back from the
 * database. SetUpEditor puts the fixture's module into the global MainDataModule, and TearDown
 * restores the former pointer once the editor is gone. Tests queue their answers in Answers before
 * the step that asks.
 */
#pragma once
// The laboratory fixture with an object editor over the demo's first
// location, the superuser logged in for good and messages answered from a
// queue.

#include "lab_fixture.h"

#include "admin/fm_object_edit.h"
#include "core/model/u_qor_location.h"
#include "core/rows/u_qor_xml.h"

#include <QTabWidget>

#include <deque>

class LabObjectEditFixture : public LabFixture {
protected:
    void SetUpEditor(bool keepDemoRecords = false)
    {
        SetUpLab(1, keepDemoRecords);
        if (!InstallationReady())
            return;
        Main->ShowMessage = [this](const QString& t, TMessageDialogType, TMessageButtons, int) {
            Messages << t;
            // With nothing queued a message is answered with mrOk, so a test queues only the
            // answers that matter to it.
            if (Answers.empty())
                return int(mrOk);
            const int a = Answers.front();
            Answers.pop_front();
            return a;
        };
        Main->ActualUser.SuperUser = true;
        Main->ActualUser.Permanent = true;
        Customer()->SetUserID(SuperUserId);
        FPrevMain = MainDataModule;
        MainDataModule = Main.get();
    }
    void TearDown() override
    {
        // The editor was built on Main, so it goes before the base class frees that module.
        FEditor.reset();
        MainDataModule = FPrevMain;
        LabFixture::TearDown();
    }
    TqorLocation* Location() { return Customer()->Locations.GetItem(0); }
    TqorObject* Object(int i = 0) { return Location()->Objects().GetItem(i); }
    TfrmObjectEdit* Open(TqorObject* o)
    {
        // Without this reset the new editor would be built while the old one still lived. Pointers
        // from an earlier Open are invalid afterwards.
        FEditor.reset();
        FEditor = std::make_unique<TfrmObjectEdit>(nullptr, Location(), o, Main.get());
        return FEditor.get();
    }
    void ShowPage(QWidget* page) { FEditor->PageControl->setCurrentWidget(page); }
    template <class T>
    T* Child(const char* name)
    {
        T* w = FEditor->findChild<T*>(QLatin1String(name));
        // This check does not stop the test, so a wrong name still returns null to the caller.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The plan document the database holds for an object now.
    QString StoredPlan(TqorObject* o)
    {
        // The plan is read by SQL, not from the model, so unsaved edits do not show. A missing
        // field and an empty plan both give an empty string.
        TqorXmlRecord x(0, 3);
        x.XmlCfg = Value(QStringLiteral("SELECT xmlcfg FROM Object WHERE customer_id = ? AND object_id = ?"),
                         {o->ci.customer_id, o->Id()})
                       .toString();
        x.LoadData();
        const TqorXMLField* f = x.GetFieldByName(QStringLiteral("plankvk"));
        return f ? f->AsString() : QString();
    }
    void SetPlan(TqorObject* o, const QString& doc)
    {
        o->XmlFields()->GetFieldByName(QStringLiteral("plankvk"))->SetValue(doc);
    }

    std::unique_ptr<TfrmObjectEdit> FEditor;
    std::deque<int> Answers;
    TMainDataModule* FPrevMain = nullptr;
};
