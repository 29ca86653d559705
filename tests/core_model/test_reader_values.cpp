// Values a logger reader thread hands to the main thread: whatever the main
// thread reads while the reader writes belongs to one write.

#include "core/model/u_qor_datalogger.h"
#include "core/model/u_qor_element.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

constexpr int kWrites = 100000;

RCustomerInfo Customer()
{
    RCustomerInfo ci;
    ci.customer_id = 7;
    ci.client_id = 1;
    return ci;
}

// Runs write(i) for every i on a thread of its own while check() runs on
// this one until the writer is done; returns how many reads failed check().
template <class Write, class Check>
int TornReads(Write write, Check check)
{
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 1; i <= kWrites; ++i)
            write(i);
        done.store(true);
    });
    int torn = 0;
    while (!done.load())
        torn += check() ? 0 : 1;
    writer.join();
    torn += check() ? 0 : 1;
    return torn;
}

}  // namespace

TEST(ReaderValues, ElementValueAndStateAreReadAsWrittenTogether)
{
    TqorElement e(Customer(), nullptr, RRecordKey{QStringLiteral("customer_id;element_id"), {7, 1}}, crmCreate);
    // Each write pairs a value with a state derived from it.
    EXPECT_EQ(TornReads([&](int i) { e.SetHW(i, i % 7); },
                        [&] {
                            const RHwReading r = e.HW();
                            return int(r.Value) % 7 == r.State;
                        }),
              0);
    EXPECT_EQ(e.HW().Value, kWrites);
    e.SetHW_Prev(2.5, 3);
    e.SetHW_State(1);
    e.SetHW_StatePrev(4);
    EXPECT_EQ(e.HW().Value, kWrites) << "a state reset keeps the value";
    EXPECT_EQ(e.HW().State, 1);
    EXPECT_EQ(e.HW_Prev().Value, 2.5);
    EXPECT_EQ(e.HW_Prev().State, 4);
}

TEST(ReaderValues, LoggerGpsAndCustomerAreReadWhole)
{
    TqorDatalogger d(Customer(), nullptr, RRecordKey{QStringLiteral("customer_id;datalogger_id"), {7, 1}}, crmCreate);
    EXPECT_EQ(d.HW_ci().customer_id, 7) << "the reader starts with the logger's customer";
    const int torn = TornReads(
        [&](int i) {
            RGpsInfo g;
            g.GPSActive = true;
            g.Current.Latitude = i;
            g.Current.Longitude = -i;
            g.Previous.Latitude = i - 1;
            d.SetGPSInfo(g);
            RCustomerInfo ci = Customer();
            ci.client_id = i + 1;
            ci.database_name = QString::number(i + 1);
            d.SetHW_ci(ci);
        },
        [&] {
            const RGpsInfo g = d.GPSInfo();
            const RCustomerInfo ci = d.HW_ci();
            const bool gpsWhole = !g.GPSActive
                || (g.Current.Longitude == -g.Current.Latitude && g.Previous.Latitude == g.Current.Latitude - 1);
            const bool ciWhole = ci.client_id == 1 ? ci.database_name.isEmpty()
                                                   : ci.database_name == QString::number(ci.client_id);
            return gpsWhole && ciWhole;
        });
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(d.GPSInfo().Current.Latitude, kWrites);
}
