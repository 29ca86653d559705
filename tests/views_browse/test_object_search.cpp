// The object search over the demo installation: what each check box adds,
// the fields searched always, case folding of plain letters only, one search
// per change of the text, and the double click that marks the tile.
#include "core/model/u_qor_customer.h"
#include "fixtures/demo_installation.h"
#include "views/browse/fm_object_search.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A few objects get names and numbers that the tests can look for, then the dialog is built over
// the customer. A search takes two steps, setting the text and a tick of the timer, and the tests
// make the tick by calling the handler themselves. Results are read back from the dialog's table,
// and the object marked by a double click is caught in Flashed.
class ObjectSearch : public TqorDemoInstallationTest {
protected:
    void SetUp() override
    {
        SetUpInstallation(QStringLiteral("tavrin_search"));
        if (!InstallationReady())
            return;
        // The values are set in the model before the dialog is built. Each goes to another object
        // and another field, so a hit tells which field was searched.
        Set("100006", "name", QStringLiteral("Mrazák Čerpací stanice"));
        Set("100007", "socket_number", QStringLiteral("ZQ-11"));
        Set("100008", "place_number", QStringLiteral("PQ-22"));
        Dlg = std::make_unique<TfmObjectSearch>(Customer());
        // A tick of the running timer could search between two steps of a test, for instance while
        // the check boxes are being set.
        Dlg->Timer1->stop();  // the tests tick by hand
        Dlg->FlashObject = [this](TqorObject* o) { Flashed = o; };
    }
    void TearDown() override
    {
        // The dialog was given the customer, so it is destroyed before the installation that owns
        // the data.
        Dlg.reset();
        TearDownInstallation();
    }
    void Set(const char* sn, const char* field, const QString& v)
    {
        TqorObject* o = Customer()->GetObjectBySn(QLatin1String(sn));
        ASSERT_NE(o, nullptr);
        o->qorRecord->FieldByName(QLatin1String(field))->SetAsString(v);
    }
    // Setting the text does not search by itself; the tick after it does. Column 2 holds the
    // object's serial number, and the rows come in the order the table shows them.
    QStringList Found(const QString& text)
    {
        Dlg->edText->setText(text);
        Dlg->Timer1Timer();
        QStringList sns;
        for (int r = 0; r < Dlg->ngObj->rowCount(); ++r)
            sns << Dlg->ngObj->item(r, 2)->text();
        return sns;
    }
    // The argument id belongs to the box cbSerialNumber, which switches the search by the object's
    // ID. The serial number SN... is searched whatever the boxes say.
    void Checks(bool number, bool name, bool nameLong, bool id, bool tech)
    {
        Dlg->cbNumber->setChecked(number);
        Dlg->cbName->setChecked(name);
        Dlg->cbNameLong->setChecked(nameLong);
        Dlg->cbSerialNumber->setChecked(id);
        Dlg->cbTech->setChecked(tech);
    }

    std::unique_ptr<TfmObjectSearch> Dlg;
    TqorObject* Flashed = nullptr;
};

TEST_P(ObjectSearch, StartsWithItsComponentsAndDefaults)
{
    EXPECT_EQ(Dlg->windowTitle(), QStringLiteral("Vyhledání objektu"));
    for (const char* n : {"edText", "cbNumber", "cbName", "cbNameLong", "cbSerialNumber", "cbTech", "ngObj", "Timer1"})
        EXPECT_NE(Dlg->findChild<QObject*>(QLatin1String(n)), nullptr) << n;
    EXPECT_TRUE(Dlg->cbNumber->isChecked() && Dlg->cbName->isChecked() && Dlg->cbNameLong->isChecked()
                && Dlg->cbSerialNumber->isChecked());
    EXPECT_FALSE(Dlg->cbTech->isChecked());
    EXPECT_EQ(Dlg->Timer1->interval(), 100);
    EXPECT_EQ(Dlg->ngObj->columnCount(), 4);
    EXPECT_TRUE(Dlg->ngObj->isSortingEnabled());
}

TEST_P(ObjectSearch, WhatIsFound)
{
    struct Case {
        const char* text;
        bool number, name, nameLong, id, tech;
        QStringList found;
    };
    const QStringList none;
    const Case cases[] = {
        // Lower case finds upper case; a letter with a diacritic mark only itself.
        {"mrazák Č", true, true, true, true, false, {QStringLiteral("100006")}},
        {"mrazák č", true, true, true, true, false, none},
        {"MRAZÁK", true, true, true, true, false, none},
        // The short name only with "Název krátký".
        {"mrazák Č", true, false, true, true, false, none},
        // Serial, socket and place numbers whatever the boxes say.
        {"sn000009", false, false, false, false, false, {QStringLiteral("100009")}},
        {"zq-11", false, false, false, false, false, {QStringLiteral("100007")}},
        {"pq-22", false, false, false, false, false, {QStringLiteral("100008")}},
        // A module's serial number only with "Servis".
        {"m000012", true, true, true, true, false, none},
        {"m000012", false, false, false, false, true, {QStringLiteral("100012")}},
        // The object's ID with "ID".
        {"100013", false, false, false, true, false, {QStringLiteral("100013")}},
        {"100013", false, false, false, false, false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.tech ? " +Servis" : ""));
        Checks(c.number, c.name, c.nameLong, c.id, c.tech);
        // A tick searches only when the text has changed. Cases with the same text follow each
        // other, such as "100013" with and without the ID box, and without this empty search the
        // second would still show the row found by the first.
        Found(QString());
        EXPECT_EQ(Found(QString::fromUtf8(c.text)), c.found);
    }
}

TEST_P(ObjectSearch, OneCharacterSearchesAndAnEmptyTextEmpties)
{
    // Other objects may contain a Q as well, so the two known ones are looked for in the result
    // instead of comparing the whole list.
    const QStringList one = Found(QStringLiteral("Q"));
    EXPECT_TRUE(one.contains(QStringLiteral("100007")) && one.contains(QStringLiteral("100008")));
    const int r = 0;
    // The location shown is compared with that of the object behind the same row, so the check
    // holds however the table is sorted.
    TqorObject* o = Dlg->RowObject(r);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Dlg->ngObj->item(r, 3)->text(), o->Location()->LocationName());
    EXPECT_TRUE(Found(QString()).isEmpty());
}

TEST_P(ObjectSearch, ACheckBoxAloneDoesNotSearchAgain)
{
    ASSERT_EQ(Found(QStringLiteral("mrazák Č")), QStringList{QStringLiteral("100006")});
    // The hit came from the short name, so a new search without this box would find nothing. The
    // row that stays therefore proves that no search took place.
    Dlg->cbName->setChecked(false);
    Dlg->Timer1Timer();
    EXPECT_EQ(Dlg->ngObj->rowCount(), 1) << "the text did not change";
    // The longer text still fits "Mrazák Čerpací stanice", but it is a change, so the tick
    // searches and now respects the cleared box.
    Dlg->edText->setText(QStringLiteral("mrazák Če"));
    Dlg->Timer1Timer();
    EXPECT_EQ(Dlg->ngObj->rowCount(), 0);
}

TEST_P(ObjectSearch, ADoubleClickMarksTheTileAndTheDialogStays)
{
    Found(QStringLiteral("pq-22"));
    // A widget that was never shown is not visible, so without this the last check could not tell
    // whether the double click closed the dialog.
    Dlg->show();
    // Column 1 of row 0, the row that "pq-22" has found.
    Dlg->ngObjCellDblClick(1, 0);
    EXPECT_EQ(Flashed, Customer()->GetObjectBySn(QStringLiteral("100008")));
    EXPECT_TRUE(Dlg->isVisible());
}

// The tests here do not read the parameter themselves, so both engines have to give the same
// results.
INSTANTIATE_TEST_SUITE_P(Engines, ObjectSearch, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PostgreSQL" : "SQLite"; });

}  // namespace
