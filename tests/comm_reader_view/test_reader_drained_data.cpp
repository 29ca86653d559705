// What a reader drains from a logger is what the operator then sees: the
// object data window's own read over the drained period returns every page
// with its values, on both engines.
#include "comm_reader/zelk_fixture.h"
#include "core/model/u_qor_object.h"
#include "core/model/u_qor_object_element.h"
#include "views/datawin/u_object_list_data.h"
#include "views/datawin/u_object_list_loader.h"

#include <gtest/gtest.h>

namespace {

class ReaderDrainedData : public TqorZelkTest {};

TEST_P(ReaderDrainedData, TheDataWindowReadsTheDrainedPeriod)
{
    if (!InstallationReady())
        return;
    auto c = Config();
    ASSERT_EQ(c->objects.size(), 1u);
    // Every page is a data row: no save interval holds one back.
    c->objects[0].save_interval_on = 60;
    c->objects[0].save_datalogger = QDateTime();
    Start(c);

    // Pages off the minute, so no row of the installation's own history
    // can stand in for them; values no history holds.
    const QDateTime first = T0().addSecs(-3600 + 17);
    std::vector<QDateTime> times;
    for (int p = 0; p < 6; ++p) {
        times.push_back(first.addSecs(600LL * p));
        PushPage(times.back(), Same(1230 + p));
    }
    SetClock(times.back().addSecs(30));
    EXPECT_EQ(Drain(), msOK);
    ASSERT_EQ(Sim->Device().PageCount(), 0);

    TqorObject* object = Customer()->GetObjectById(1);
    ASSERT_NE(object, nullptr);
    TqorObjectListRequest r;
    r.object_sn = object->FieldStr(QStringLiteral("object_sn"));
    r.customer_id = Ci().customer_id;
    r.object_id = 1;
    for (const auto& oe : object->ObjectElements)
        r.OeIds.push_back(oe->FieldInt(QStringLiteral("objectelement_id")));
    r.From = first.addSecs(-60);
    r.To = times.back().addSecs(60);
    const auto out = LoadObjectList(FDb->GetDDB(Ci())->Database(), r, nullptr);
    ASSERT_TRUE(out && out->Data);
    EXPECT_TRUE(out->Wide);
    const TqorObjectListData& d = *out->Data;
    for (size_t p = 0; p < times.size(); ++p) {
        SCOPED_TRACE(times[p].toString(Qt::ISODate).toStdString());
        int row = -1;
        for (int k = 0; k < d.Count(); ++k)
            if (d.Time(k) == times[p])
                row = k;
        ASSERT_GE(row, 0) << "the drained page is missing from " << out->Table.toStdString();
        // The reduced logger binds object 1's elements in their order.
        int bound = 0;
        for (int e = 0; e < int(r.OeIds.size()); ++e)
            if (c->objects[0].elements[size_t(e)].element_id) {
                ++bound;
                EXPECT_NEAR(d.Value(e, row), (1230 + int(p)) * 0.1, 0.051) << "element " << e;
                EXPECT_EQ(d.State(e, row), 1) << "element " << e;
            }
        EXPECT_GT(bound, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReaderDrainedData, ::testing::Values(false, true), EngineName);

}  // namespace
