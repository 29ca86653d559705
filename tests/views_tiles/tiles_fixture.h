/*
 * Writes rows into a test database, loads them into modules and locations, and passes the
 * locations to a view through a simple customer object. A test first adds its rows, then calls
 * LoadModel, and after that changes on-line values with SetState followed by Reload, since
 * SetState alone reaches only the database. Locations owns the loaded locations, and GrCustomer_
 * holds plain pointers to them. The tile environment with its hooks is global, so it is reset both
 * before and after a test.
 */
#pragma once
// A small customer database for the tile tests: one location with objects
// of one or more elements, the model loaded from it, and a customer for the
// view.

#include "core_model/model_fixture.h"

#include "core/model/u_qor_location.h"
#include "views/tiles/u_grcustomer.h"

#include <QLocale>

class TestGrCustomer : public IqorGrCustomer {
public:
    int CustomerId() const override { return Id; }
    int LocationCount() const override { return int(Locations.size()); }
    TqorLocation* GetLocation(int i) const override { return Locations[size_t(i)]; }
    QString ClientSetting(const QString& name) const override { return Settings.value(name); }
    QString CustomerSetting(const QString& name) const override { return CustomerSettings.value(name); }

    int Id = 5;
    std::vector<TqorLocation*> Locations;
    QHash<QString, QString> Settings;
    QHash<QString, QString> CustomerSettings;
};

class TilesFixture : public ModelFixture {
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        // The C locale writes decimals with a point, so expected texts such as "21.5" hold
        // whatever the machine's own language is.
        QLocale::setDefault(QLocale::c());
        TileEnvironment() = TqorTileEnvironment{};
        TileEnvironment().Log = [this](const QString& t, TqorLoggingType) { TileLogLines << t; };
        Now = QDateTime::currentDateTime();
    }
    void TearDown() override
    {
        // The log hook captures this fixture, so the global environment is reset first. Locations
        // and modules go next, before the base class tears down what they were built from.
        TileEnvironment() = TqorTileEnvironment{};
        Locations.clear();
        Modules.clear();
        ModelFixture::TearDown();
    }

    static QString ObjectXml(int x, int y, int w = 145, int h = 145, std::map<QString, QString> extra = {})
    {
        extra[QStringLiteral("pos_x")] = QString::number(x);
        extra[QStringLiteral("pos_y")] = QString::number(y);
        extra[QStringLiteral("pos_width")] = QString::number(w);
        extra[QStringLiteral("pos_height")] = QString::number(h);
        return MakeXml(3, extra);
    }
    // An element panel at (4, 30 + 34 * k), 137 x 30.
    static std::map<QString, QString> PanelAt(int k, int decimals = 1)
    {
        // k = 1 gives y = 64: panels are 30 high, so 4 pixels stay free between two of them.
        return {{QStringLiteral("pos_x"), QStringLiteral("4")},
                {QStringLiteral("pos_y"), QString::number(30 + 34 * k)},
                {QStringLiteral("pos_width"), QStringLiteral("137")},
                {QStringLiteral("pos_height"), QStringLiteral("30")},
                {QStringLiteral("decimal_place"), QString::number(decimals)}};
    }

    void AddLocation(int location_id, const QString& name)
    {
        Exec(QStringLiteral("INSERT INTO Location (location_id, customer_id, name, active, state, xmlcfg) "
                            "VALUES (?, ?, ?, 1, 1, ?)"),
             {location_id, ci.customer_id, name, MakeXml(5, {})});
    }
    // An object with one analog element of the given show type; element id = object id * 10.
    void AddAnalogObject(int object_id, int location_id, int show_type = 1, int state = 1, double value = 4.5,
                         int x = 10, int y = 10)
    {
        AddObject(object_id, QStringLiteral("SN%1").arg(object_id), ObjectXml(x, y), QString(), location_id);
        const int eid = object_id * 10;
        AddElement(eid, 1);
        // 3 sets bits 0 and 1 of active. Tests switch the element off by writing 1, which clears
        // bit 1.
        Exec(QStringLiteral("UPDATE Element SET active = 3 WHERE element_id = ?"), {eid});
        SetOnline(eid, state, value, Now.addSecs(-60));
        AddObjectElement(eid, object_id, eid, 1, show_type, PanelAt(0));
    }
    void SetState(int element_id, int state, double value)
    {
        // A new row must be stamped later than the one before. The first is at Now - 50 s, after
        // the Now - 60 s row of AddAnalogObject, and later calls add a second each.
        Stamp = Stamp.isValid() ? Stamp.addSecs(1) : Now.addSecs(-50);
        SetOnline(element_id, state, value, Stamp);
    }

    // Loads module 1 and the locations.
    void LoadModel(std::initializer_list<int> location_ids)
    {
        Db_->Refresh();
        Modules.push_back(LoadModule(1));
        for (int id : location_ids) {
            Locations.push_back(std::make_unique<TqorLocation>(ci, Db_.get(), Key("customer_id;location_id", id)));
            // The customer gets a raw pointer and does not own the location. Growing the Locations
            // vector moves only the unique_ptrs, so pointers handed out earlier stay valid.
            GrCustomer_.Locations.push_back(Locations.back().get());
        }
    }
    void Reload()
    {
        Db_->Refresh();
        for (const auto& m : Modules)
            for (const auto& e : m->Elements)
                e->LoadData();
        for (const auto& l : Locations)
            l->LoadData();
    }
    TqorObject* Object(int location_index, int i) { return Locations[size_t(location_index)]->Objects().GetItem(i); }

    // Counts pixels of a colour inside a rectangle of an image.
    static int CountColor(const QImage& img, const QRect& r, QRgb c)
    {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (img.valid(x, y) && (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF))
                    ++n;
        return n;
    }

    std::vector<std::unique_ptr<TqorModule>> Modules;
    std::vector<std::unique_ptr<TqorLocation>> Locations;
    TestGrCustomer GrCustomer_;
    QStringList TileLogLines;
    QDateTime Stamp;
};
